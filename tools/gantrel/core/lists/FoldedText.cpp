#include "FoldedText.h"

#include <locale.h>
#include <wctype.h>

namespace gantrel {

namespace {

// A byte that is not well-formed UTF-8 reads as a code point of its own, above Unicode's, so that
// it folds to itself and matches only the same byte.
constexpr char32_t kStrayByte = 0x110000;

// The C library's locale of Unicode case tables, made once; null when the library has none
// (ASCII letters are then folded alone).
locale_t UnicodeCaseLocale() {
  static const locale_t locale = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
      if (locale_t made = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr))) return made;
    return static_cast<locale_t>(nullptr);
  }();
  return locale;
}

// The code point that starts at `at`, and `at` moved past it.
char32_t NextCodePoint(std::string_view text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  size_t length = 0;
  char32_t c = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
    least = 0x10000;
  }
  if (length == 0 || text.size() - at < length) {
    ++at;
    return kStrayByte + lead;
  }
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) {
      ++at;
      return kStrayByte + lead;
    }
    c = (c << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and code points past Unicode's are not UTF-8.
  if (c < least || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    ++at;
    return kStrayByte + lead;
  }
  at += length;
  return c;
}

}  // namespace

char32_t FoldedText::FoldCodePoint(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  if (c > 0x10FFFF) return c;
  const locale_t locale = UnicodeCaseLocale();
  if (!locale) return c;
  // Upper case first, then lower: the letters with two lower forms (the Greek final sigma) and
  // the title-case letters meet their partners.
  const auto upper = towupper_l(static_cast<wint_t>(c), locale);
  return static_cast<char32_t>(towlower_l(upper, locale));
}

std::u32string FoldedText::Fold(std::string_view utf8) {
  std::u32string folded;
  folded.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) folded.push_back(FoldCodePoint(NextCodePoint(utf8, at)));
  return folded;
}

bool FoldedText::StartsWith(std::string_view utf8, std::u32string_view folded) {
  size_t at = 0;
  for (const char32_t wanted : folded) {
    if (at >= utf8.size()) return false;
    if (FoldCodePoint(NextCodePoint(utf8, at)) != wanted) return false;
  }
  return true;
}

}  // namespace gantrel
