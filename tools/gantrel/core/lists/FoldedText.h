#pragma once
// Names compared as Unicode text without regard to case: UTF-8 read code point by code point,
// each folded to one case through the C library's Unicode case tables (those of its built-in
// UTF-8 locale, whatever the process's own locale or code page). A letter of any script folds
// to itself or its partner, so "Я" finds "ясли" and "É" finds "école", and no two letters that
// differ compare alike. A byte that is not well-formed UTF-8 stands for itself, apart from every
// letter.
#include <string>
#include <string_view>

namespace gantrel {

class FoldedText {
 public:
  // The folded code points of a UTF-8 text.
  static std::u32string Fold(std::string_view utf8);
  // Whether the UTF-8 text starts with the folded text (as Fold gives it), read only as far as
  // the folded text goes.
  static bool StartsWith(std::string_view utf8, std::u32string_view folded);
  // One code point folded.
  static char32_t FoldCodePoint(char32_t c);
};

}  // namespace gantrel
