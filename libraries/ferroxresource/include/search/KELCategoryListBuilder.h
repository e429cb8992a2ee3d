#pragma once
// KELCategoryListBuilder: a code list that codes are appended to, each only when the list does not
// hold it yet, as KELAppendCategoryList does. The codes the list holds are kept in a keyed set
// beside its text, so that each code costs one look-up: a list merged from the words of a long
// asset name, or from a configuration's many region tags, costs its length and not its square.
//
// What "held" means is KELCategoryListHasCode's, exactly: only the codes before the list's first
// '|' are held (an empty list, or one starting with '|', holds the empty code); a code offered
// with leading '-' characters is held when, after them, it is not (an odd number of them) or is
// (an even number); a code that is only '-' characters is held when it ends the offered list or
// meets its '|' and has an odd number, else asks for the empty code. Codes compare byte for byte.
#include <string>
#include <string_view>
#include <unordered_set>

#include "brov/base/KeyedHash.h"
#include "brov/base/String.h"

class KELCategoryListBuilder {
 public:
  // Starts from the list as it stands; a null list is empty.
  explicit KELCategoryListBuilder(const char* list);

  // Appends each code of the list that is not held (the list is read up to its first '|'; empty
  // codes are skipped), each after a ';' unless the text is empty.
  void Append(const char* list);

  const std::string& Text() const { return m_text; }
  Brov::String ToString() const { return Brov::String(m_text.data(), static_cast<int>(m_text.size())); }

 private:
  // Whether the code, which runs from code to end in a text whose code ends at end, is held.
  bool Holds(const char* code, const char* end) const;

  std::string m_text;
  // The codes before the text's first '|'. Codes appended after a '|' are not held.
  std::unordered_set<std::string, Brov::KeyedStdHash, std::equal_to<>> m_held;
  bool m_open = true;  // the text has no '|': appended codes are held
};
