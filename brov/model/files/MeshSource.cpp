/*
 * Gives the mesh readers one interface over a File or a MemoryFile, chosen by whether file_ is
 * set. The numeric reads all end in Read, which refuses a request larger than Left before it
 * touches the file, and they decode little-endian data on any machine. Failure is reported as
 * false.
 */
#include "brov/model/MeshSource.h"

#include <bit>
#include <cstring>

#include "brov/base/files/File.h"
#include "brov/base/files/MemoryFile.h"
#include "brov/model/MeshFileSupport.h"

namespace Brov {

bool MeshSource::Read(void* out, uint32_t count) {
  if (count == 0) return true;
  if (count > Left()) return false;
  // Asks for one item of count bytes, so a result of 1 means that everything arrived.
  if (file_) return file_->Read(out, 1, count) == 1;
  return memory_->Read(out, 1, count) == 1;
}

bool MeshSource::ReadU32(uint32_t& value) {
  uint8_t b[4];
  if (!Read(b, 4)) return false;
  value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

bool MeshSource::ReadU16(uint16_t& value) {
  uint8_t b[2];
  if (!Read(b, 2)) return false;
  value = static_cast<uint16_t>(b[0] | b[1] << 8);
  return true;
}

bool MeshSource::ReadF32(float& value) {
  uint32_t bits;
  if (!ReadU32(bits)) return false;
  std::memcpy(&value, &bits, 4);
  return true;
}

bool MeshSource::ReadF32s(float* out, uint32_t count) {
  // In 32 bits a count of 0x40000000 would wrap to zero bytes and pass. Once checked, count * 4
  // fits.
  if (uint64_t(count) * 4 > Left()) return false;
  // Memory already has the file's byte order here, so one block read will do.
  if constexpr (std::endian::native == std::endian::little) return Read(out, count * 4);
  for (uint32_t i = 0; i < count; ++i)
    if (!ReadF32(out[i])) return false;
  return true;
}

bool MeshSource::ReadU16s(uint16_t* out, uint32_t count) {
  if (uint64_t(count) * 2 > Left()) return false;
  if constexpr (std::endian::native == std::endian::little) return Read(out, count * 2);
  for (uint32_t i = 0; i < count; ++i)
    if (!ReadU16(out[i])) return false;
  return true;
}

void MeshSource::ReadPaddedString(PString& text) {
  if (file_)
    MeshFileSupport::ReadPaddedString(*file_, text);
  else
    MeshFileSupport::ReadPaddedString(*memory_, text);
}

uint32_t MeshSource::Tell() const { return file_ ? file_->Tell() : memory_->Tell(); }

uint32_t MeshSource::Size() const { return file_ ? file_->Size() : memory_->Size(); }

uint32_t MeshSource::Left() const {
  const uint32_t at = Tell(), size = Size();
  // A position past the end gives 0 instead of a huge wrapped difference.
  return at < size ? size - at : 0;
}

void MeshSource::Seek(uint32_t position) {
  if (file_)
    file_->Seek(static_cast<long>(position), FileSeekBegin);
  else
    memory_->Seek(static_cast<long>(position), FileSeekBegin);
}

}  // namespace Brov
