/*
 * Tests for powers of two and rounds up to them by filling the bits below the highest: 20 fills to
 * 31, giving 32.
 */
#include "values/PowerOfTwo.h"

namespace {
uint32_t FillBelowTop(uint32_t v) {
  v |= v >> 1;
  v |= v >> 2;
  v |= v >> 4;
  v |= v >> 8;
  v |= v >> 16;
  return v;
}
}  // namespace

// Zero passes the test, as (0 + 1) >> 1 is 0.
bool IsPowerOfTwo(uint32_t value) { return ((FillBelowTop(value) + 1u) >> 1) == value; }

uint32_t NextPowerOfTwo(uint32_t value) { return IsPowerOfTwo(value) ? value : FillBelowTop(value) + 1u; }
