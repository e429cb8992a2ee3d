#include "brov/CaseTables.h"

namespace Brov {

namespace {

// Windows-1252, the default code page, until the platform's code-page layer provides the
// current page's tables.
constexpr CaseTables MakeWindows1252() {
  CaseTables t{};
  for (int c = 0; c < 256; ++c) t.lower[c] = t.upper[c] = static_cast<unsigned char>(c);
  auto pair = [&t](int upper, int lower) {
    t.lower[upper] = static_cast<unsigned char>(lower);
    t.upper[lower] = static_cast<unsigned char>(upper);
  };
  for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 0x20);
  for (int c = 0xC0; c <= 0xDE; ++c)
    if (c != 0xD7) pair(c, c + 0x20);  // 0xD7 and 0xF7 are the multiplication and division signs
  pair(0x8A, 0x9A);  // S caron
  pair(0x8C, 0x9C);  // OE ligature
  pair(0x8E, 0x9E);  // Z caron
  pair(0x9F, 0xFF);  // Y diaeresis
  return t;
}

constexpr CaseTables kWindows1252 = MakeWindows1252();

}  // namespace

const CaseTables& CurrentCaseTables() { return kWindows1252; }

int CompareTextIgnoreCase(const char* a, const char* b) {
  const CaseTables& t = CurrentCaseTables();
  const auto* x = reinterpret_cast<const unsigned char*>(a ? a : "");
  const auto* y = reinterpret_cast<const unsigned char*>(b ? b : "");
  for (;; ++x, ++y) {
    const int cx = t.lower[*x];
    const int cy = t.lower[*y];
    if (cx != cy || cx == 0) return cx - cy;
  }
}

}  // namespace Brov
