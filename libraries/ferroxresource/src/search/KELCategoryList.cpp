/*
 * Tests lists of codes separated by ';' against expressions, and makes such lists from other lists
 * or plain text. In an expression '|' parts alternatives, ';' joins codes that must all pass, and
 * each leading '-' turns a code's test round. A '|' in the tested list ends it.
 */
#include "search/KELCategoryList.h"

#include <string>

#include "search/KELCategoryListBuilder.h"

namespace {

bool IsCategoryCodeEnd(char c) { return c == 0 || c == ';' || c == '|'; }

bool IsKeywordSeparator(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case '\'':
    case '"':
    case ',':
    case '(':
    case ')':
    case '_':
    case '|':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool KELCategoryListHasCode(const char* list, const char* term) {
  bool negate = false;
  while (*term == '-') {
    negate = !negate;
    ++term;
  }
  if (!list || *term == 0 || *term == '|') return negate;
  const char* l = list;
  for (;;) {
    const char* t = term;
    while (!IsCategoryCodeEnd(*t) && *l == *t) {
      ++l;
      ++t;
    }
    // Both codes must end together, so "AB" does not match the start of "ABC".
    if (IsCategoryCodeEnd(*t) && IsCategoryCodeEnd(*l)) return !negate;
    while (!IsCategoryCodeEnd(*l)) ++l;
    if (*l != ';') return negate;
    ++l;
  }
}

// With "A;-B|C", the list "A" passes on the first alternative; "A;B" fails at -B, skips to C and
// fails there too. An expression without codes matches every list.
bool KELCategoryListMatches(const char* list, const char* expression) {
  const char* p = expression ? expression : "";
  for (;;) {
    bool result = true;
    for (;;) {
      while (*p == ';') ++p;
      if (*p == 0 || *p == '|') break;
      if (!KELCategoryListHasCode(list, p)) {
        result = false;
        break;
      }
      while (!IsCategoryCodeEnd(*p)) ++p;
    }
    while (*p && *p != '|') ++p;
    if (*p == '|') ++p;
    // A closing '|' adds no empty alternative: "A|" gives the result of A alone.
    if (*p == 0) return result;
    if (result) return true;
  }
}

void KELAppendCategoryList(const Brov::String& listA, const Brov::String& listB, Brov::String& o_list) {
  KELCategoryListBuilder list(listA.Text());
  list.Append(listB.Text());
  // Written last, so o_list may be the same object as listA or listB.
  o_list = list.ToString();
}

void KELTextToKeywordList(const Brov::String& text, Brov::String& keywords) {
  std::string out;
  bool atSeparator = true;
  for (const char* p = text.Text(); *p; ++p) {
    const char c = *p;
    if (IsKeywordSeparator(c)) {
      // A run of separators gives one ';', and none at the start: "Red Car (old)" becomes
      // "red;car;old;", its last ';' coming from the bracket.
      if (!atSeparator) {
        out += ';';
        atSeparator = true;
      }
      continue;
    }
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    atSeparator = false;
  }
  keywords = Brov::String(out.data(), static_cast<int>(out.size()));
}

Brov::String KELFirstCategoryCode(const char* list) {
  if (!list) return Brov::String();
  const char* end = list;
  while (*end && *end != ';' && *end != '|') ++end;
  return Brov::String(list, static_cast<int>(end - list));
}
