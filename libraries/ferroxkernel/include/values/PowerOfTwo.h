#pragma once
// Power-of-two tests on unsigned 32-bit values. Both set every bit below the highest set bit,
// add 1 and halve, so 0x80000000 overflows: it is not taken for a power of two.
#include <cstdint>

// True for 0 and for 1 up to 0x40000000.
bool IsPowerOfTwo(uint32_t value);
// The value itself when IsPowerOfTwo holds, else the next power of two; 0 from 0x80000000 on.
uint32_t NextPowerOfTwo(uint32_t value);
