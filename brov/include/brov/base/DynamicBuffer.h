#pragma once
// Brov::DynamicBuffer: a growable block of bytes in memory with a current position, read and
// written like a file. Writes past the end grow the data; the memory grows by at least the
// growth step at a time.
#include <cstdint>

namespace Brov {

class DynamicBuffer {
 public:
  // Largest data size the buffer grows to; writes beyond it are cut.
  static constexpr uint32_t kMaxSize = 0x7FFFFFFFu;

  explicit DynamicBuffer(uint32_t initialSize = 0, uint32_t growStep = 512);
  ~DynamicBuffer();
  DynamicBuffer(const DynamicBuffer&) = delete;
  DynamicBuffer& operator=(const DynamicBuffer&) = delete;

  // Writes count items of size bytes at the position; answers the whole items written
  // (fewer only when memory runs out or the buffer would pass kMaxSize).
  uint32_t Write(const void* data, uint32_t size, uint32_t count);
  // Reads up to count items of size bytes from the position; answers the bytes read.
  uint32_t Read(void* data, uint32_t size, uint32_t count);
  uint32_t GetCurrentPos() const { return position_; }
  // Bytes of data.
  uint32_t GetSize() const { return size_; }
  uint32_t GetLength() const { return size_; }
  const uint8_t* GetData() const { return data_; }
  uint8_t* GetData() { return data_; }
  // Moves the position; false (position unchanged) past the end of the data.
  bool Seek(uint32_t position);
  // Size and position 0; the memory is kept.
  void Reset() { size_ = position_ = 0; }
  // Size and position 0 and the memory given back.
  void Clean();

 private:
  bool Reserve(uint64_t capacity);

  uint8_t* data_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t size_ = 0;
  uint32_t position_ = 0;
  uint32_t growStep_;
};

}  // namespace Brov
