/*
 * Keeps a growable byte array with one position shared by reading and writing. Write makes room
 * through Reserve, copies at the position and extends the size when it passes the end; Read and
 * Seek stay within that size. The position therefore never exceeds the size, and no unwritten gap
 * can form.
 */
#include "brov/base/DynamicBuffer.h"

#include <cstring>

#include "brov/base/Alloc.h"

namespace Brov {

DynamicBuffer::DynamicBuffer(uint32_t initialSize, uint32_t growStep) : growStep_(growStep) {
  if (initialSize) Reserve(initialSize);
}

DynamicBuffer::~DynamicBuffer() { Clean(); }

void DynamicBuffer::Clean() {
  Alloc::Delete(data_);
  data_ = nullptr;
  capacity_ = size_ = position_ = 0;
}

bool DynamicBuffer::Reserve(uint64_t capacity) {
  if (capacity <= capacity_) return true;
  if (capacity > kMaxSize) return false;
  // Grow by the step, and at least by half again, so that many small writes stay linear.
  uint64_t grown = capacity_ + (growStep_ ? growStep_ : 512);
  // With no step set and a capacity of 4096, a request for 4100 gets 4608 from the step, then 6144
  // from this line.
  if (grown < capacity_ + capacity_ / 2) grown = capacity_ + capacity_ / 2;
  if (grown < capacity) grown = capacity;
  if (grown > kMaxSize) grown = kMaxSize;
  auto* bigger = static_cast<uint8_t*>(Alloc::New(static_cast<size_t>(grown)));
  // The old block is still untouched here, so a failed growth loses no data.
  if (!bigger) return false;
  if (size_) std::memcpy(bigger, data_, size_);
  Alloc::Delete(data_);
  data_ = bigger;
  capacity_ = static_cast<uint32_t>(grown);
  return true;
}

uint32_t DynamicBuffer::Write(const void* data, uint32_t size, uint32_t count) {
  if (size == 0 || count == 0) return 0;
  const uint64_t room = kMaxSize - position_;
  uint64_t items = count;
  // Only whole items are written: with room for 20 bytes, five items of 8 become two.
  if (uint64_t{size} * items > room) items = room / size;
  const uint64_t bytes = uint64_t{size} * items;
  if (bytes == 0 || !Reserve(position_ + bytes)) return 0;
  std::memcpy(data_ + position_, data, static_cast<size_t>(bytes));
  position_ += static_cast<uint32_t>(bytes);
  if (position_ > size_) size_ = position_;
  return static_cast<uint32_t>(items);
}

uint32_t DynamicBuffer::Read(void* data, uint32_t size, uint32_t count) {
  if (size == 0 || count == 0 || position_ >= size_) return 0;
  uint64_t items = count;
  const uint64_t available = size_ - position_;
  if (uint64_t{size} * items > available) items = available / size;
  const uint32_t bytes = static_cast<uint32_t>(uint64_t{size} * items);
  if (bytes) std::memcpy(data, data_ + position_, bytes);
  position_ += bytes;
  return bytes;
}

bool DynamicBuffer::Seek(uint32_t position) {
  // The end itself is allowed, so that writing can append there.
  if (position > size_) return false;
  position_ = position;
  return true;
}

}  // namespace Brov
