#pragma once
// Brov::StridedDestination: where a query writes one item per vertex: element i lies at
// address + i * stride bytes (a vertex buffer's item, or a packed array when the stride is
// the item's size).
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Brov {

struct StridedDestination {
  uint32_t stride = 0;
  void* address = nullptr;

  // Writes count bytes of item as element i.
  void Put(uint32_t i, const void* item, size_t count) const {
    std::memcpy(static_cast<unsigned char*>(address) + size_t(i) * stride, item, count);
  }
};

}  // namespace Brov
