#pragma once
// Case mapping of the engine's 8-bit texts: the current code page's 256-entry tables.
// Every case-insensitive operation of the engine's strings goes through here.

namespace Brov {

struct CaseTables {
  unsigned char lower[256];
  unsigned char upper[256];
};

// The tables of the current code page.
const CaseTables& CurrentCaseTables();

inline unsigned char ToLowerChar(unsigned char c) { return CurrentCaseTables().lower[c]; }
inline unsigned char ToUpperChar(unsigned char c) { return CurrentCaseTables().upper[c]; }

// Three-way comparison of two texts by their lower-case forms (the C runtime's _stricmp order):
// negative, zero or positive. Null counts as the empty text.
int CompareTextIgnoreCase(const char* a, const char* b);

}  // namespace Brov
