// Loading and saving bitmaps: the codec is chosen by the file name, the bytes come from and go
// to BitmapFileAccess. The default access goes through the engine's file layer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "brov/base/Alloc.h"
#include "brov/base/BitmapCodec.h"
#include "brov/base/Exception.h"
#include "brov/base/files/File.h"
#include "brov/base/PString.h"
#include "platform/FileSystem.h"
#include "platform/PathScan.h"

namespace Brov {

// ---- BitmapBytes ----

BitmapBytes::~BitmapBytes() { Clear(); }

void BitmapBytes::Clear() {
  if (data_) Alloc::Delete(data_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

// Keeps the old content and zeroes what is added. A failed allocation returns false with the
// content untouched, since the old block is freed after the new one exists.
bool BitmapBytes::Resize(size_t size) {
  if (size > capacity_) {
    // Doubling keeps repeated appends cheap: 1000 bytes from empty goes 256, 512, 1024. Near the
    // top of size_t the exact size is taken, as doubling would wrap.
    size_t capacity = capacity_ < 256 ? 256 : capacity_;
    while (capacity < size) capacity = capacity > SIZE_MAX / 2 ? size : capacity * 2;
    auto* block = static_cast<unsigned char*>(Alloc::New(capacity));
    if (!block) return false;
    if (size_) std::memcpy(block, data_, size_);
    if (data_) Alloc::Delete(data_);
    data_ = block;
    capacity_ = capacity;
  }
  // Also needed inside the capacity: after a shrink the old bytes are still in the block.
  if (size > size_) std::memset(data_ + size_, 0, size - size_);
  size_ = size;
  return true;
}

// The sum is tested for wrapping before it is made. bytes must not point into this buffer, because
// Resize may free the block it came from.
bool BitmapBytes::Append(const void* bytes, size_t count) {
  const size_t at = size_;
  if (count > SIZE_MAX - at || !Resize(at + count)) return false;
  if (count) std::memcpy(data_ + at, bytes, count);
  return true;
}

// ---- engine files ----

namespace {

// Reads through the engine's file layer: "CFIL" files decompress transparently and a
// substitution name reaches its folders and archives. Saving replaces the file completely or
// not at all.
class EngineFileAccess final : public BitmapFileAccess {
 public:
  bool ReadAll(const char* name, const char* substitution, size_t limit, BitmapBytes& out) override {
    out.Clear();
    if (!name || !*name) return false;
    try {
      File file;
      File::Result r = (substitution && *substitution) ? file.Open(PString(substitution), name, File::kModeRead)
                                                       : file.Open(name, File::kModeRead);
      if (r.Failed()) return false;
      // An early refusal by the stated size; the loop counts the bytes really read and tests
      // again.
      if (file.Size() > limit) return false;
      unsigned char chunk[16384];
      for (;;) {
        const uint32_t n = file.Read(chunk, sizeof chunk, 1);
        if (n && !out.Append(chunk, n)) {
          out.Clear();
          return false;
        }
        if (out.Size() > limit) {
          out.Clear();
          return false;
        }
        // A short chunk marks the end, so 32768 bytes take three reads, the last giving 0.
        if (n < sizeof chunk) break;
      }
      return true;
    } catch (const Exception&) {
      out.Clear();
      return false;
    }
  }

  // A temporary file beside the target, flushed, then renamed over it.
  bool Replace(const char* path, const unsigned char* data, size_t size) override {
    if (!path || !*path) return false;
    std::string tempName;
    const int fd = platform::CreateTempFileBeside(path, tempName);
    if (fd < 0) return false;
    const std::string tempPath = platform::ResolvePath(tempName.c_str());
    bool ok = platform::TakeModeOf(fd, path);
    size_t done = 0;
    while (ok && done < size) {
      const ssize_t n = ::write(fd, data + done, size - done);
      // A signal may interrupt the call before anything is written, so it is tried again; a write
      // of part of the data moves done on. A result of 0 counts as failure, or the loop might not
      // end.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ok = false;
      else done += size_t(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    ok = ok && ::fsync(fd) == 0;
    // close stands on the left so that it runs even after a failure and the descriptor is not
    // lost.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tempPath.c_str(), platform::ResolvePath(path).c_str()) == 0;
    if (!ok) ::unlink(tempPath.c_str());
    return ok;
  }
};

EngineFileAccess engineFiles;
std::atomic<BitmapFileAccess*> currentAccess{nullptr};

}  // namespace

BitmapFileAccess::~BitmapFileAccess() = default;

BitmapFileAccess& BitmapFileAccess::Current() {
  BitmapFileAccess* access = currentAccess.load(std::memory_order_acquire);
  return access ? *access : engineFiles;
}

// The pointer is stored, not owned: the object must outlive every use. The release pairs with the
// acquire in Current, so another thread sees the object fully built. Null brings the engine's
// files back.
void BitmapFileAccess::SetCurrent(BitmapFileAccess* access) {
  currentAccess.store(access, std::memory_order_release);
}

// ---- codec choice ----

namespace BitmapCodec {

Kind KindOfName(const char* name) {
  if (!name || !*name) return Unknown;
  // The extension starts at the first point of the last path component, so dotted folders
  // do not matter and "a.b.tga" has the extension "b.tga".
  const size_t sep = platform::FindLastSeparator(name);
  const char* base = sep == std::string_view::npos ? name : name + sep + 1;
  const char* point = std::strchr(base, '.');
  if (!point) return Unknown;
  const char* ext = point + 1;
  // Compares the first letters and ignores case, so "x.TGA" and "x.tga2" are both Tga, while the
  // extension "b.tga" matches nothing.
  if (strncasecmp(ext, "tga", 3) == 0) return Tga;
  if (strncasecmp(ext, "bmp", 3) == 0) return Bmp;
  if (strncasecmp(ext, "pcx", 3) == 0) return Pcx;
  if (strncasecmp(ext, "jpg", 3) == 0 || strncasecmp(ext, "jpeg", 4) == 0) return Jpeg;
  return Unknown;
}

bool Decode(Bitmap& bitmap, Kind kind, const unsigned char* data, size_t size, bool eightBit) {
  switch (kind) {
    case Tga:
      return DecodeTga(bitmap, data, size, eightBit);
    case Bmp:
      return DecodeBmp(bitmap, data, size, eightBit);
    case Pcx:
      return DecodePcx(bitmap, data, size, eightBit);
    case Jpeg:
      return DecodeJpeg(bitmap, data, size);
    default:
      bitmap.Free();
      return false;
  }
}

}  // namespace BitmapCodec

// ---- Bitmap members ----

bool Bitmap::Load(const PString& name, const PString& substitution, bool eightBit) {
  // Emptied first, so each failure below leaves no old picture behind.
  Free();
  const BitmapCodec::Kind kind = BitmapCodec::KindOfName(name.Text());
  if (kind == BitmapCodec::Unknown) return false;
  BitmapBytes bytes;
  const char* through = substitution.Length() ? substitution.Text() : "";
  if (!BitmapFileAccess::Current().ReadAll(name.Text(), through, BitmapCodec::FileLimit, bytes))
    return false;
  return BitmapCodec::Decode(*this, kind, bytes.Data(), bytes.Size(), eightBit);
}

// Writes BMP whatever the extension of path. The encoding is done in memory first, so a bitmap
// that cannot be encoded leaves the file untouched.
bool Bitmap::Save(const char* path) const {
  BitmapBytes bytes;
  return BitmapCodec::EncodeBmp(*this, bytes) &&
         BitmapFileAccess::Current().Replace(path, bytes.Data(), bytes.Size());
}

bool Bitmap::SaveToMemory(std::vector<unsigned char>& out) const {
  out.clear();
  BitmapBytes bytes;
  if (!BitmapCodec::EncodeBmp(*this, bytes)) return false;
  out.assign(bytes.Data(), bytes.Data() + bytes.Size());
  return true;
}

}  // namespace Brov
