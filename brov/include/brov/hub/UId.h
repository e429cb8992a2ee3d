#pragma once
// The 128-bit identifier of plugin classes and groups: one 32-bit word, two 16-bit words and
// eight bytes, written "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX".
#include <cstdint>

#include "brov/base/PString.h"

namespace Brov {

class UId {
 public:
  UId() = default;
  UId(uint32_t data1, uint16_t data2, uint16_t data3, const uint8_t (&data4)[8]);
  // Parses the text form. Digits are read in either case; nothing is validated: a pair that is
  // not hexadecimal reads 0, and the text ends at its terminator (missing digits read 0).
  // A null or empty text gives the zero identifier.
  explicit UId(const char* text);

  PString ToString() const;

  bool IsZero() const { return Word(0) == 0 && Word(1) == 0 && Word(2) == 0 && Word(3) == 0; }
  bool operator==(const UId& other) const {
    return Word(0) == other.Word(0) && Word(1) == other.Word(1) && Word(2) == other.Word(2) &&
           Word(3) == other.Word(3);
  }
  bool operator!=(const UId& other) const { return !(*this == other); }
  // The hash key of the registry's tables: the four 32-bit words combined by exclusive or.
  uint32_t HashKey() const { return Word(0) ^ Word(1) ^ Word(2) ^ Word(3); }

  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};

 private:
  // The identifier as four little-endian 32-bit words, as it lies in memory.
  uint32_t Word(int i) const;
};

}  // namespace Brov
