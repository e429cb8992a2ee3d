#pragma once
// Case-insensitive comparisons and searches of the kernel library, with their own folding
// tables (ASCII letters only), independent of the code page.

// -1, 0 or 1. Letters (either case) sort before space, digits and punctuation, control
// characters last; a null text sorts before any other, a text that ends first sorts first.
int CompareTextNoCase(const char* a, const char* b);
// The order of CompareTextNoCase for one byte.
unsigned char TextNoCaseOrder(unsigned char c);
// '?' in the pattern matches any one character, letters match in either case. The text may
// run on past the pattern only when allowLonger is set.
bool WildcardCompare(const char* text, const char* pattern, bool allowLonger);
// Looks for pattern in text, letters in either case and '_' matching ' '. *matchLength is
// the pattern's length when it occurs (*atStart tells whether at the start of the text),
// otherwise the longest run of the pattern's leading characters found anywhere.
void FindSubstringNoCase(const char* text, const char* pattern, int* matchLength, bool* atStart);
// True when text has exactly count characters, equal to counted's first count ignoring case.
bool CompareTagString(const char* counted, int count, const char* text);
bool CompareTagStringN(const char* a, int lengthA, const char* b, int lengthB);
