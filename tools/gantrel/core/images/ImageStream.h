#pragma once
// The byte stream the image decoder reads from and the encoder writes to: either a C runtime
// file or a block of memory with a read/write position. A stream that owns its target closes
// the file or frees the block when it is closed or destroyed.
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace gantrel {

class ImageStream {
 public:
  enum Kind : uint8_t { kFile = 0, kMemory = 1 };

  // A stream over an open file; with `owns` the stream closes it.
  ImageStream(FILE* file, bool owns);
  // A stream over size bytes of memory, read from the start; with `owns` the block came from
  // malloc and the stream frees it (and may grow it on writes). A null block with size 0 is an
  // empty memory stream that writes grow.
  ImageStream(uint8_t* data, size_t size, bool owns);
  ~ImageStream();
  ImageStream(const ImageStream&) = delete;
  ImageStream& operator=(const ImageStream&) = delete;

  Kind GetKind() const { return kind_; }
  // Up to size bytes into buffer; the number read (0 at the end or on an error).
  size_t Read(void* buffer, size_t size);
  // Writes size bytes; the number written. A memory stream that does not own its block, or
  // whose block cannot grow, writes only what its capacity still holds.
  size_t Write(const void* buffer, size_t size);
  bool Flush();
  // The file's error indicator; for memory, whether the position has reached the size.
  bool Error() const;
  // Closes or frees the target when owned; afterwards the stream reads and writes nothing.
  void Close();

  // Memory streams: the block, the bytes it holds and the position.
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  size_t Position() const { return position_; }

 private:
  bool Grow(size_t needed);

  Kind kind_;
  bool owns_;
  FILE* file_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t position_ = 0;
};

}  // namespace gantrel
