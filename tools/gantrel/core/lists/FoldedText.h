#pragma once
// Names compared as Unicode text without regard to case, as Unicode's caseless match of
// canonically equivalent texts defines it: UTF-8 read as code points, normalised, folded in full
// (Unicode's default case folding, with no language's tailoring) and composed again (NFC), all
// through ICU. So "Я" finds "ясли", "É" finds "école" (precomposed or written as "E" and a
// combining accent), "ss" finds "Straße", and "ı" (dotless i) finds only itself, never "i" or
// "I". A byte that is not well-formed UTF-8 stands for itself, apart from every letter.
#include <string>
#include <string_view>

namespace gantrel {

class FoldedText {
 public:
  // The folded code points of a UTF-8 text.
  static std::u32string Fold(std::string_view utf8);
  // Whether the UTF-8 text, folded, starts with the folded text (as Fold gives it). Folding may
  // change a text's length ("ß" becomes "ss"), so the text is folded a part at a time, each part
  // one code point and the combining marks that follow it, only as far as the folded text goes
  // and no further than its first part that differs: a list of hundreds of thousands of names in
  // any script is searched at about the cost of plain ASCII names.
  static bool StartsWith(std::string_view utf8, std::u32string_view folded);
  // The same of a text that ends at its zero byte, read no further than the comparison needs (a
  // name is not measured first).
  static bool StartsWith(const char* utf8, std::u32string_view folded);
};

}  // namespace gantrel
