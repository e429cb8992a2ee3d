/*
 * Owns a zero-filled block of count times elementSize bytes, at least one byte long, from
 * construction until destruction.
 */
#include "brov/gfx/StaticBuffer.h"

#include <cstring>

namespace Brov {

StaticBuffer::StaticBuffer(Kind kind, uint32_t count, uint32_t elementSize)
    : kind_(kind), count_(count), elementSize_(elementSize) {
  const size_t bytes = static_cast<size_t>(count) * elementSize;
  data_ = new unsigned char[bytes ? bytes : 1];
  std::memset(data_, 0, bytes ? bytes : 1);
}

StaticBuffer::~StaticBuffer() { delete[] data_; }

}  // namespace Brov
