#pragma once
// Brov::MeshSource: the bytes of a binary mesh file as the layout readers see them, over an
// open Brov::File or a Brov::MemoryFile. Reads answer false when fewer bytes are left than
// asked for; a failing file throws Brov::FileEx as the file itself does.
#include <cstdint>

namespace Brov {

class File;
class MemoryFile;
class PString;

class MeshSource {
 public:
  explicit MeshSource(File& file) : file_(&file) {}
  explicit MeshSource(MemoryFile& memory) : memory_(&memory) {}

  bool Read(void* out, uint32_t count);
  bool ReadU32(uint32_t& value);
  bool ReadU16(uint16_t& value);
  bool ReadF32(float& value);
  // Floats in a row, little-endian.
  bool ReadF32s(float* out, uint32_t count);
  // 16-bit words in a row, little-endian.
  bool ReadU16s(uint16_t* out, uint32_t count);
  // A padded string of the mesh files (throws Brov::FileEx when it is damaged).
  void ReadPaddedString(PString& text);

  uint32_t Tell() const;
  uint32_t Size() const;
  // Bytes between the position and the end of the data.
  uint32_t Left() const;
  void Seek(uint32_t position);

  File* GetFile() const { return file_; }
  MemoryFile* GetMemoryFile() const { return memory_; }

 private:
  File* file_ = nullptr;
  MemoryFile* memory_ = nullptr;
};

}  // namespace Brov
