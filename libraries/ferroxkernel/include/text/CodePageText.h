#pragma once
// Conversion of a zero-terminated text in place between the ANSI code page and UTF-8.
// Results: 0 converted; a positive value when the buffer (bufferSize bytes) is too small: the
// size needed, terminator included, with the text unchanged; -1 when a character could not
// be converted: every byte of 0x80 or above has then been replaced by '?'.
int ConvertACPToUTF8(char* text, int bufferSize);
int ConvertUTF8ToACP(char* text, int bufferSize);
