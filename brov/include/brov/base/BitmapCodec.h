#pragma once
// Image file codecs of Brov::Bitmap. Decoders and the encoder work on bytes in memory; the
// files themselves are reached through BitmapFileAccess.
#include <cstddef>
#include <cstdint>

#include "brov/base/Bitmap.h"

namespace Brov {

// A growable byte block allocated from Brov::Alloc.
class BitmapBytes {
 public:
  BitmapBytes() = default;
  ~BitmapBytes();
  BitmapBytes(const BitmapBytes&) = delete;
  BitmapBytes& operator=(const BitmapBytes&) = delete;

  const unsigned char* Data() const { return data_; }
  unsigned char* Data() { return data_; }
  size_t Size() const { return size_; }
  // Sets the size, keeping the bytes already held; new bytes are zero. False when memory is
  // short (the block is then unchanged).
  bool Resize(size_t size);
  bool Append(const void* bytes, size_t count);
  void Clear();

 private:
  unsigned char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Where image files are read from and written to. The default goes through the engine's file
// layer (compressed files, substitution names).
class BitmapFileAccess {
 public:
  virtual ~BitmapFileAccess();
  // The whole content of a file, named through a substitution when one is given. False when
  // the file cannot be read or holds more than limit bytes.
  virtual bool ReadAll(const char* name, const char* substitution, size_t limit,
                       BitmapBytes& out) = 0;
  // Replaces the file at path with the bytes, completely or not at all.
  virtual bool Replace(const char* path, const unsigned char* data, size_t size) = 0;

  static BitmapFileAccess& Current();
  // Null returns to the engine-file access.
  static void SetCurrent(BitmapFileAccess* access);
};

namespace BitmapCodec {

enum Kind { Unknown, Tga, Bmp, Pcx, Jpeg };

// Largest image file read.
constexpr size_t FileLimit = size_t(Bitmap::DecodeLimit) + 1024 * 1024;

// The codec of a file name: by the text after the first point of its last component.
Kind KindOfName(const char* name);

// Each decoder leaves the bitmap empty when it fails.
bool Decode(Bitmap& bitmap, Kind kind, const unsigned char* data, size_t size, bool eightBit);
bool DecodeTga(Bitmap& bitmap, const unsigned char* data, size_t size, bool eightBit);
bool DecodeBmp(Bitmap& bitmap, const unsigned char* data, size_t size, bool eightBit);
bool DecodePcx(Bitmap& bitmap, const unsigned char* data, size_t size, bool eightBit);
bool DecodeJpeg(Bitmap& bitmap, const unsigned char* data, size_t size);

// An uncompressed BMP of the bitmap: 24-bit for formats 1, 3 and 4, 32-bit for format 2,
// 8-bit with the palette for format 0. False for a bitmap without pixels.
bool EncodeBmp(const Bitmap& bitmap, BitmapBytes& out);

// Reads little-endian fields from a byte range; every read fails rather than leave it.
class Cursor {
 public:
  Cursor(const unsigned char* data, size_t size) : data_(data), size_(size) {}
  size_t Remaining() const { return size_ - pos_; }
  size_t Position() const { return pos_; }
  // The next count bytes, or null when fewer remain.
  const unsigned char* Take(size_t count) {
    if (count > Remaining()) return nullptr;
    const unsigned char* p = data_ + pos_;
    pos_ += count;
    return p;
  }
  bool Skip(size_t count) { return Take(count) != nullptr; }
  bool U8(uint32_t& v) {
    const unsigned char* p = Take(1);
    if (p) v = p[0];
    return p != nullptr;
  }
  bool U16(uint32_t& v) {
    const unsigned char* p = Take(2);
    if (p) v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
    return p != nullptr;
  }
  bool U32(uint32_t& v) {
    const unsigned char* p = Take(4);
    if (p) v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return p != nullptr;
  }

 private:
  const unsigned char* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace BitmapCodec
}  // namespace Brov
