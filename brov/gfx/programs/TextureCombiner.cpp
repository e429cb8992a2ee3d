#include "brov/TextureCombiner.h"

#include <cstring>

namespace Brov {

namespace {

// Skips blanks, line ends and "#" or "//" comment lines.
const char* SkipSpace(const char* p) {
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    if (*p == '#' || (p[0] == '/' && p[1] == '/')) {
      while (*p && *p != '\n') ++p;
      continue;
    }
    return p;
  }
}

// A version keyword and a number with a decimal point open the text.
bool HasVersionLine(const char* p) {
  p = SkipSpace(p);
  static const char* const kSpellings[] = {"version", "Version", "VERSION"};
  size_t n = 0;
  for (const char* word : kSpellings)
    if (std::strncmp(p, word, std::strlen(word)) == 0) n = std::strlen(word);
  if (n == 0) return false;
  p += n;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '-') ++p;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  if (p == digits || *p != '.') return false;
  ++p;
  return *p >= '0' && *p <= '9';
}

bool BracesBalance(const char* p) {
  long depth = 0;
  for (; *p; ++p) {
    if (*p == '{') ++depth;
    if (*p == '}' && --depth < 0) return false;
  }
  return depth == 0;
}

}  // namespace

bool TextureCombiner::Compile(const PString& name, const char* text, uint32_t /*options*/) {
  compiled_ = canCompile_ && text && HasVersionLine(text) && BracesBalance(text);
  if (!compiled_) return false;
  name_ = name;
  text_ = text;
  return true;
}

bool TextureCombiner::SetConstantRegister(uint32_t index, const float values[4]) {
  if (index >= kConstantRegisters || !values) return false;
  std::memcpy(constants_[index], values, sizeof constants_[index]);
  ++constantSets_;
  return true;
}

}  // namespace Brov
