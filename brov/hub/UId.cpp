#include "brov/hub/UId.h"

#include <cstdio>
#include <cstring>

namespace Brov {

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads count hexadecimal digits from position pos of the 36-character field; the field is
// zero-filled past the end of the text. A group with a character that is not a digit reads 0
// from there on, like a number parser that stops at the first non-digit.
uint32_t ReadHex(const char* field, int pos, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) {
    int d = HexDigit(field[pos + i]);
    if (d < 0) return i == 0 ? 0 : value;
    value = (value << 4) | static_cast<uint32_t>(d);
  }
  return value;
}
}  // namespace

UId::UId(uint32_t d1, uint16_t d2, uint16_t d3, const uint8_t (&d4)[8]) : data1(d1), data2(d2), data3(d3) {
  std::memcpy(data4, d4, 8);
}

UId::UId(const char* text) {
  if (!text || !*text) return;
  char field[37] = {};
  // Copies up to 36 characters, stopping at the terminator of a shorter text.
  for (int i = 0; i < 36 && text[i]; ++i) field[i] = text[i];
  data1 = ReadHex(field, 0, 8);
  data2 = static_cast<uint16_t>(ReadHex(field, 9, 4));
  data3 = static_cast<uint16_t>(ReadHex(field, 14, 4));
  static const int kBytePos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 8; ++i) {
    int hi = HexDigit(field[kBytePos[i]]);
    int lo = HexDigit(field[kBytePos[i] + 1]);
    data4[i] = (hi < 0 || lo < 0) ? 0 : static_cast<uint8_t>((hi << 4) | lo);
  }
}

PString UId::ToString() const {
  char text[40];
  std::snprintf(text, sizeof(text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", data1, data2,
                data3, data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
  return PString(text);
}

uint32_t UId::Word(int i) const {
  uint8_t bytes[16];
  std::memcpy(bytes, &data1, 4);
  std::memcpy(bytes + 4, &data2, 2);
  std::memcpy(bytes + 6, &data3, 2);
  std::memcpy(bytes + 8, data4, 8);
  uint32_t w;
  std::memcpy(&w, bytes + 4 * i, 4);
  return w;
}

}  // namespace Brov
