/*
 * Offers the same calls over a C file or a memory block. In memory, Read and Write share
 * position_, so a write begins where the last read or write ended; size_ counts the bytes held and
 * capacity_ the room, which Grow extends when the block may be moved.
 */
#include "ImageStream.h"

#include <cstdlib>
#include <cstring>

namespace gantrel {

namespace {
constexpr size_t kGrowStep = 4096;
}

ImageStream::ImageStream(FILE* file, bool owns) : kind_(kFile), owns_(owns), file_(file) {}

ImageStream::ImageStream(uint8_t* data, size_t size, bool owns)
    : kind_(kMemory), owns_(owns), data_(data), size_(data ? size : 0), capacity_(data ? size : 0) {}

ImageStream::~ImageStream() { Close(); }

size_t ImageStream::Read(void* buffer, size_t size) {
  if (kind_ == kFile) return file_ && size ? std::fread(buffer, 1, size, file_) : 0;
  if (!data_ || position_ >= size_) return 0;
  size_t n = size_ - position_;
  if (n > size) n = size;
  std::memcpy(buffer, data_ + position_, n);
  position_ += n;
  return n;
}

bool ImageStream::Grow(size_t needed) {
  if (needed <= capacity_) return true;
  if (!owns_ && data_) return false;  // someone else's block cannot be moved
  if (needed > SIZE_MAX - kGrowStep) return false;
  // Rounded up to whole steps: 5000 bytes needed gives 8192.
  size_t capacity = (needed + kGrowStep - 1) / kGrowStep * kGrowStep;
  auto* grown = static_cast<uint8_t*>(data_ ? std::realloc(data_, capacity) : std::malloc(capacity));
  // A failed realloc keeps the old block, so data_ and capacity_ still hold.
  if (!grown) return false;
  data_ = grown;
  capacity_ = capacity;
  owns_ = true;
  return true;
}

size_t ImageStream::Write(const void* buffer, size_t size) {
  if (kind_ == kFile) return file_ && size ? std::fwrite(buffer, 1, size, file_) : 0;
  if (size == 0) return 0;
  if (position_ > SIZE_MAX - size) return 0;
  if (!Grow(position_ + size)) {
    // Without growth the write is cut: a borrowed 100-byte block at position 90 takes 10 of 30
    // bytes.
    if (position_ >= capacity_) return 0;
    size = capacity_ - position_;
  }
  std::memcpy(data_ + position_, buffer, size);
  position_ += size;
  if (position_ > size_) size_ = position_;
  return size;
}

bool ImageStream::Flush() {
  if (kind_ == kFile) return file_ && std::fflush(file_) == 0;
  return true;
}

bool ImageStream::Error() const {
  if (kind_ == kFile) return !file_ || std::ferror(file_) != 0;
  return position_ >= size_;
}

void ImageStream::Close() {
  if (owns_) {
    if (kind_ == kFile && file_) std::fclose(file_);
    if (kind_ == kMemory) std::free(data_);
  }
  // Clearing these and owns_ keeps a second Close, such as the destructor's, from releasing the
  // target twice.
  file_ = nullptr;
  data_ = nullptr;
  size_ = capacity_ = position_ = 0;
  owns_ = false;
}

}  // namespace gantrel
