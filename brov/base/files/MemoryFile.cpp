/*
 * Loads a whole file, or wraps a caller's block, and serves reads from memory through a moving
 * cursor. Each open starts with Close, so a failed one leaves the object empty. File contents and
 * converted UTF-16 text land in a block the object owns and frees, while raw caller memory is only
 * borrowed. Reads and seeks share data_, cursor_ and size_, and the cursor stays between the start
 * and the end of the data.
 */
#include "brov/base/files/MemoryFile.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "brov/base/Alloc.h"
#include "brov/base/Exception.h"
#include "brov/base/PString.h"
#include "platform/CodePage.h"

namespace Brov {

namespace {

constexpr uint32_t kChunk = 65536;
// Sizes are held in 32 bits. Reserve accepts up to kMaxHeld + 1 = 0xFFFFFFFF bytes, so the longest
// content and its closing zero still fit a uint32_t.
constexpr uint64_t kMaxHeld = 0xFFFFFFFEull;

// A growing owned byte block; grows as data arrives, never by what a header claims.
struct Bytes {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t capacity = 0;
  ~Bytes() { Alloc::Delete(data); }
  // Doubling keeps the copying low: the first chunk asks for 65537 bytes, the second needs 131073
  // and gets 131074. On failure the old block and its contents stay as they were.
  bool Reserve(uint64_t want) {
    if (want <= capacity) return true;
    if (want > kMaxHeld + 1) return false;
    uint64_t cap = std::max<uint64_t>(want, static_cast<uint64_t>(capacity) * 2);
    cap = std::min<uint64_t>(cap, kMaxHeld + 1);
    auto* p = static_cast<uint8_t*>(Alloc::New(static_cast<size_t>(cap)));
    if (!p) return false;
    if (size) std::memcpy(p, data, size);
    Alloc::Delete(data);
    data = p;
    capacity = static_cast<uint32_t>(cap);
    return true;
  }
  // Clears data so that the destructor does not free a block that now belongs to the caller.
  uint8_t* Release() {
    uint8_t* p = data;
    data = nullptr;
    return p;
  }
};

// Converts UTF-16 little-endian bytes to the code page; empty when nothing converts.
std::string Utf16ToCodePage(const uint8_t* bytes, uint32_t n) {
  std::string out;
  platform::Utf16ToAcp(platform::Utf16FromLittleEndian(bytes, n), out);
  return out;
}

// FF FE is the UTF-16 little-endian byte order mark. The length test comes first so that a shorter
// block is not read past its end.
bool HasMark(const uint8_t* p, uint32_t n) { return n >= 2 && p[0] == 0xFF && p[1] == 0xFE; }

}  // namespace

MemoryFile::MemoryFile(File& file, bool text, int encoding) { Open(file, text, encoding); }

MemoryFile::MemoryFile(const void* data, uint32_t size, bool text, int encoding) { Open(data, size, text, encoding); }

void MemoryFile::Close() {
  if (owns_) Alloc::Delete(const_cast<uint8_t*>(data_));
  data_ = cursor_ = nullptr;
  size_ = 0;
  owns_ = false;
  name_ = "";
}

// Overwrites data_ without freeing it, so Close must have run before. The block has to come from
// Alloc::New, because Close gives it to Alloc::Delete.
bool MemoryFile::TakeOwned(uint8_t* bytes, uint32_t size) {
  data_ = cursor_ = bytes;
  size_ = size;
  owns_ = true;
  return true;
}

bool MemoryFile::Open(File& file, bool text, int encoding) {
  Close();
  if (!file.IsOpen()) return false;
  Bytes bytes;
  try {
    for (;;) {
      // The extra byte is room for the closing zero written after the loop.
      if (!bytes.Reserve(static_cast<uint64_t>(bytes.size) + kChunk + 1)) return false;
      uint32_t n = file.Read(bytes.data + bytes.size, kChunk, 1);
      bytes.size += n;
      // A short read marks the end. A file of exactly 65536 bytes takes a second read, which
      // returns 0.
      if (n < kChunk) break;
    }
  } catch (const Exception&) {
    return false;  // damaged data: nothing half-read is kept
  }
  const char* fileName = file.Name();
  // Encoding 2 forces the conversion, 0 lets the mark decide, and other values keep the bytes as
  // they are.
  if (text && (encoding == 2 || (encoding == 0 && HasMark(bytes.data, bytes.size)))) {
    const uint32_t skip = HasMark(bytes.data, bytes.size) ? 2 : 0;
    if (bytes.size - skip == 0) return false;  // only the mark
    std::string converted = Utf16ToCodePage(bytes.data + skip, bytes.size - skip);
    // When nothing converts, control falls through and the raw bytes are kept, mark included.
    if (!converted.empty()) {
      Bytes out;
      if (!out.Reserve(converted.size() + 1)) return false;
      std::memcpy(out.data, converted.data(), converted.size());
      // The zero lies beyond size_, so it ends the text without counting as content.
      out.data[converted.size()] = 0;
      TakeOwned(out.Release(), static_cast<uint32_t>(converted.size()));
      name_ = fileName;
      return true;
    }
  }
  if (bytes.size == 0) return false;
  bytes.data[bytes.size] = 0;
  const uint32_t size = bytes.size;
  TakeOwned(bytes.Release(), size);
  name_ = fileName;
  return true;
}

// The local File may go at return because Open has already copied its contents. RES_UNKNOWN means
// the file opened but gave nothing to hold, for instance because it was empty.
File::Result MemoryFile::OpenFile(const char* path, uint32_t mode, bool text, int encoding) {
  Close();
  File file;
  File::Result r = file.Open(path, mode, 0);
  if (r.Failed()) return r;
  return Open(file, text, encoding) ? File::RES_OK : File::RES_UNKNOWN;
}

File::Result MemoryFile::OpenFile(const PString& subst, const char* path, uint32_t mode, bool text, int encoding) {
  Close();
  File file;
  File::Result r = file.Open(subst, path, mode, 0);
  if (r.Failed()) return r;
  return Open(file, text, encoding) ? File::RES_OK : File::RES_UNKNOWN;
}

// Without conversion the block is borrowed: the caller must keep it alive until the next Close or
// open, and no closing zero is added. The data must not lie in a block this object owns, since
// Close frees that before the data is read.
bool MemoryFile::Open(const void* data, uint32_t size, bool text, int encoding) {
  Close();
  if (!data || size == 0) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (text && (encoding == 2 || (encoding == 0 && HasMark(bytes, size)))) {
    const uint32_t skip = HasMark(bytes, size) ? 2 : 0;
    std::string converted = Utf16ToCodePage(bytes + skip, size - skip);
    if (!converted.empty()) {
      Bytes out;
      if (!out.Reserve(converted.size() + 1)) return false;
      std::memcpy(out.data, converted.data(), converted.size());
      out.data[converted.size()] = 0;
      return TakeOwned(out.Release(), static_cast<uint32_t>(converted.size()));
    }
  }
  data_ = cursor_ = bytes;
  size_ = size;
  owns_ = false;
  return true;
}

// FileSeekEnd counts backwards: offset 4 in 10 bytes gives 6. A target before the start wraps to a
// large unsigned value and so ends up at the end: offset -5 from position 2 gives 0xFFFFFFFD, cut
// to size_.
uint32_t MemoryFile::Seek(long offset, FileSeek origin) {
  uint64_t target;
  switch (origin) {
    case FileSeekBegin: target = static_cast<uint64_t>(offset); break;
    case FileSeekCurrent: target = Tell() + static_cast<uint64_t>(offset); break;
    case FileSeekEnd: target = size_ - static_cast<uint64_t>(offset); break;
    default: return Tell();
  }
  // The cursor stays within what is held.
  target = std::min<uint64_t>(target & 0xFFFFFFFFull, size_);
  cursor_ = data_ + target;
  return static_cast<uint32_t>(target);
}

// Builds the value from little-endian bytes whatever the host's order: 01 02 00 00 gives 513. With
// fewer than four bytes left, neither the output nor the cursor changes.
bool MemoryFile::Read4(void* out) const {
  if (!data_ || size_ - Tell() < 4) return false;
  const uint32_t v = cursor_[0] | (cursor_[1] << 8) | (cursor_[2] << 16) | (static_cast<uint32_t>(cursor_[3]) << 24);
  std::memcpy(out, &v, 4);
  cursor_ += 4;
  return true;
}

bool MemoryFile::Read(float& value) const { return Read4(&value); }
bool MemoryFile::Read(int32_t& value) const { return Read4(&value); }
bool MemoryFile::Read(uint32_t& value) const { return Read4(&value); }

uint32_t MemoryFile::Read(void* buffer, uint32_t count, uint32_t size) const {
  if (!data_ || size == 0 || count == 0) return 0;
  // Whole items only: with 10 bytes left, size 4 and count 5, two items are read and the cursor
  // moves 8. Dividing what is left avoids a product of count and size that could overflow.
  const uint32_t items = std::min<uint32_t>(count, (size_ - Tell()) / size);
  std::memcpy(buffer, cursor_, static_cast<size_t>(items) * size);
  cursor_ += static_cast<size_t>(items) * size;
  return items;
}

}  // namespace Brov
