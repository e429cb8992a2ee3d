/*
 * Computes a most-significant-bit-first CRC-32 with polynomial 0x04C11DB7, one table lookup per
 * byte. The table is built at compile time, and the register carries over between Update calls, so
 * consecutive pieces give the same result as one block.
 */
#include "brov/base/Crc32.h"

#include <array>

namespace Brov {

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i << 24;
    for (int b = 0; b < 8; ++b) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
    table[i] = r;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

void Crc32::Update(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t r = reg_;
  for (size_t i = 0; i < size; ++i) r = (r << 8) ^ kTable[((r >> 24) ^ p[i]) & 0xFF];
  reg_ = r;
}

uint32_t Crc32::Of(const void* data, size_t size) {
  Crc32 crc;
  crc.Update(data, size);
  return crc.Value();
}

}  // namespace Brov
