/*
 * Parses floats and integers from counted text that needs no terminator; an unexpected character
 * makes the whole result 0, as null or empty input does.
 */
#include "text/NumberText.h"

#include <cstdint>

float ParseFloatN(const char* text, int length) {
  if (!text || length <= 0) return 0.0f;
  int i = 0;
  const bool negative = text[0] == '-';
  if (negative) i = 1;
  float value = 0.0f;
  float weight = 1.0f;
  bool point = false;
  for (; i < length; ++i) {
    const char c = text[i];
    if (c == '.') {
      if (point) return 0.0f;
      point = true;
    } else if (c >= '0' && c <= '9') {
      if (point) {
        // Each decimal weighs a tenth of the one before: "2.75" goes 2, 2.7, 2.75.
        weight *= 0.1f;
        value += static_cast<float>(c - '0') * weight;
      } else {
        value = value * 10.0f + static_cast<float>(c - '0');
      }
    } else {
      return 0.0f;
    }
  }
  return negative ? -value : value;
}

int ParseIntN(const char* text, int length) {
  if (!text || length <= 0) return 0;
  int i = 0;
  const bool negative = text[0] == '-';
  if (negative) i = 1;
  // Unsigned so that too many digits wrap around instead of overflowing a signed int, which would
  // be undefined.
  uint32_t value = 0;
  for (; i < length; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return 0;
    value = value * 10u + static_cast<uint32_t>(c - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<int>(value);
}
