#pragma once
// Brov::MemoryFile: a whole file, or the rest of an open file, held in memory for parsers
// that want random access. Text in UTF-16 (with its mark, or when asked for) is held converted
// to the 8-bit code page. The data always has a zero byte after its last byte.
#include <cstdint>

#include "brov/base/files/File.h"
#include "brov/base/String.h"

namespace Brov {

class PString;

class MemoryFile {
 public:
  MemoryFile() = default;
  MemoryFile(File& file, bool text, int encoding);
  MemoryFile(const void* data, uint32_t size, bool text, int encoding);
  ~MemoryFile() { Close(); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Reads from the file's position to its end; false when nothing could be read.
  bool Open(File& file, bool text, int encoding);
  // Through a temporary file opened with mode; the open's result, or RES_UNKNOWN when nothing
  // could be read.
  File::Result OpenFile(const char* path, uint32_t mode, bool text, int encoding);
  File::Result OpenFile(const PString& subst, const char* path, uint32_t mode, bool text, int encoding);
  // Over a block that stays where it lies (converted text is held in an owned copy).
  bool Open(const void* data, uint32_t size, bool text, int encoding);
  void Close();

  uint32_t Seek(long offset, FileSeek origin);
  uint32_t Tell() const { return static_cast<uint32_t>(cursor_ - data_); }
  uint32_t Size() const { return size_; }
  const uint8_t* Data() const { return data_; }
  const char* Text() const { return reinterpret_cast<const char*>(data_); }
  const char* Name() const { return name_; }
  bool IsOpen() const { return data_ != nullptr; }

  // Typed reads of the 4 bytes at the cursor; false (value unchanged) when fewer remain.
  bool Read(float& value) const;
  bool Read(int32_t& value) const;
  bool Read(uint32_t& value) const;
  // Reads count items of size bytes within what is held; answers the whole items read.
  uint32_t Read(void* buffer, uint32_t count, uint32_t size) const;

 private:
  bool TakeOwned(uint8_t* bytes, uint32_t size);
  bool Read4(void* out) const;

  mutable const uint8_t* cursor_ = nullptr;
  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  bool owns_ = false;
  String name_;
};

}  // namespace Brov
