#pragma once
// CRC-32 of archive entries: polynomial 0x04C11DB7, bits taken most significant first, the
// register preset to all ones and complemented at the end.
#include <cstddef>
#include <cstdint>

namespace Brov {

class Crc32 {
 public:
  void Update(const void* data, size_t size);
  uint32_t Value() const { return ~reg_; }
  static uint32_t Of(const void* data, size_t size);

 private:
  uint32_t reg_ = 0xFFFFFFFFu;
};

}  // namespace Brov
