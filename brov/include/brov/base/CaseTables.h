#pragma once
// Case mapping of the engine's 8-bit texts: the current code page's case tables. Every
// case-insensitive operation of the engine's strings goes through here.

namespace Brov {

unsigned char ToLowerChar(unsigned char c);
unsigned char ToUpperChar(unsigned char c);
// Maps count bytes of text in place.
void ToLowerText(char* text, unsigned int count);
void ToUpperText(char* text, unsigned int count);

// Three-way comparison of two texts by their lower-case forms (the C runtime's _stricmp order):
// negative, zero or positive. Null counts as the empty text.
int CompareTextIgnoreCase(const char* a, const char* b);

}  // namespace Brov
