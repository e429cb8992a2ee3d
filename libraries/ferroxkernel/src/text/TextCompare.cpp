/*
 * Compares and searches text with ASCII-only case folding, independent of the locale. One
 * compile-time table ranks bytes for ordering and another folds them for substring search, while
 * the wildcard and tag comparisons lower letters directly and so keep '_' and ' ' apart.
 */
#include "text/TextCompare.h"

#include "log/FerroxLog.h"

namespace {

struct Tables {
  unsigned char order[256];
  unsigned char search[256];
  constexpr Tables() : order(), search() {
    for (int c = 0; c < 256; ++c) {
      order[c] = static_cast<unsigned char>(c);
      search[c] = static_cast<unsigned char>(c);
    }
    // Control bytes share the highest rank, so they sort last and compare equal to each other.
    for (int c = 0; c < 0x20; ++c) order[c] = 0xFF;
    for (int c = 'A'; c <= 'Z'; ++c) {
      // Both cases get ranks 1 to 26, which puts letters ahead of space, digits and punctuation:
      // "a" sorts before "1".
      order[c] = static_cast<unsigned char>(c - 'A' + 1);
      order[c + 32] = static_cast<unsigned char>(c - 'A' + 1);
      search[c] = static_cast<unsigned char>(c + 32);
    }
    search[static_cast<unsigned char>('_')] = ' ';
  }
};
constexpr Tables kTables;

unsigned char AsciiLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

unsigned char Fold(char c) { return kTables.search[static_cast<unsigned char>(c)]; }

}  // namespace

unsigned char TextNoCaseOrder(unsigned char c) { return kTables.order[c]; }

int CompareTextNoCase(const char* a, const char* b) {
  if (!a || !b) return a ? 1 : (b ? -1 : 0);
  for (;; ++a, ++b) {
    // The end has to be tested before the table is used, because byte 0 ranks 0xFF there and a
    // shorter string would sort after a longer one.
    if (!*a || !*b) return *a ? 1 : (*b ? -1 : 0);
    const unsigned char x = kTables.order[static_cast<unsigned char>(*a)];
    const unsigned char y = kTables.order[static_cast<unsigned char>(*b)];
    if (x != y) return x < y ? -1 : 1;
  }
}

bool WildcardCompare(const char* text, const char* pattern, bool allowLonger) {
  if (!text || !pattern) return false;
  for (; *pattern; ++text, ++pattern) {
    if (!*text) return false;
    if (*pattern != '?' && AsciiLower(static_cast<unsigned char>(*text)) != AsciiLower(static_cast<unsigned char>(*pattern)))
      return false;
  }
  // With allowLonger the pattern only has to match a prefix: "a?" accepts "abc".
  return allowLonger || !*text;
}

void FindSubstringNoCase(const char* text, const char* pattern, int* matchLength, bool* atStart) {
  int best = 0;
  bool start = false;
  if (text && pattern) {
    int patternLength = 0;
    while (pattern[patternLength]) ++patternLength;
    for (const char* t = text; *t; ++t) {
      int n = 0;
      while (n < patternLength && t[n] && Fold(t[n]) == Fold(pattern[n])) ++n;
      if (n == patternLength && patternLength > 0) {
        best = n;
        start = t == text;
        break;
      }
      // Without a full match the longest partial one is reported: "xabyabc" searched for "abcd"
      // gives 3, with atStart false.
      if (n > best) best = n;
    }
  }
  if (matchLength) *matchLength = best;
  if (atStart) *atStart = start;
}

bool CompareTagString(const char* counted, int count, const char* text) {
  if (!counted) return false;
  if (!text) {
    FerroxLog("comptagstr> null str");
    return false;
  }
  for (int i = 0; i < count; ++i) {
    if (!text[i] || AsciiLower(static_cast<unsigned char>(text[i])) != AsciiLower(static_cast<unsigned char>(counted[i])))
      return false;
  }
  return text[count] == 0;
}

bool CompareTagStringN(const char* a, int lengthA, const char* b, int lengthB) {
  if (lengthA != lengthB) return false;
  // Comes before the null check so that two empty names are equal even when their pointers are
  // null.
  if (lengthA == 0) return true;
  if (!a || !b) return false;
  for (int i = 0; i < lengthA; ++i)
    if (AsciiLower(static_cast<unsigned char>(a[i])) != AsciiLower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}
