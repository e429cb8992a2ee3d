#pragma once
// UTF-8 byte sequences (RFC 3629 forms). A lead byte gives the sequence length: 0xC0-0xDF two
// bytes, 0xE0-0xEF three, 0xF0-0xF7 four, 0xF8-0xFB five, 0xFC-0xFF six, others one.
#include <cstdint>

// Writes the code point's bytes (1 to 4, no terminator); code points above 0x1FFFFF become '?'.
int EncodeUTF8(uint32_t codePoint, char* buffer);
// True for a well-formed sequence of at most four bytes; *length (when given) receives the
// length the lead byte gives. Stops at the first byte that does not fit, so it never reads
// past the terminator of a truncated sequence.
bool IsValidUTF8Sequence(const unsigned char* bytes, int* length);
// Decodes one sequence. An invalid one gives '?' with length 1.
uint32_t GetUTF8Char(const unsigned char* bytes, int* length);
// Number of characters in byteCount bytes.
int CountUTF8Characters(const unsigned char* bytes, int byteCount);
