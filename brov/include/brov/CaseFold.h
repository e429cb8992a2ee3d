#pragma once
// Case mapping of the current 8-bit code page, as every engine comparison uses it.

namespace Brov {

unsigned char LowerChar(unsigned char c);
// Folding for comparisons without regard to case: 'A'-'Z' to 'a'-'z', higher bytes through
// the code page's lower-casing.
inline unsigned char FoldChar(unsigned char c) { return LowerChar(c); }

}  // namespace Brov
