/*
 * Computes size-and-sum checksums over whole 32-bit words of a memory block or a file, and
 * combines and prints them. Both sources go through SumWords, so equal data longer than four bytes
 * gives equal results either way.
 */
#include "packages/Checksum.h"

#include <vector>

namespace {

// Words are put together low byte first, so the sum does not depend on the host's byte order. The
// single word 0x80000000 gives 2, where a rotation would give 1. A sum of 0 is returned as 1.
uint32_t SumWords(const uint8_t* p, uint32_t size) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i + 4 <= size; i += 4) {
    const uint32_t word = uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 | uint32_t(p[i + 3]) << 24;
    sum += word;
    // A shift by 30, not a rotation: stored checksums depend on the lost bit.
    sum = (sum << 1) | (sum >> 30);
  }
  return sum == 0 ? 1 : sum;
}

}  // namespace

void Checksum::Add(const Checksum& other) {
  size += other.size;
  sum += other.sum;
  if (sum == 0) sum = 1;
}

Checksum Checksum::operator+(const Checksum& other) const {
  Checksum result = *this;
  result.Add(other);
  return result;
}

Brov::PString Checksum::GetText() const {
  Brov::PString text;
  // Both numbers print as signed: a sum of 0xFFFFFFFF appears as -1.
  text.Setf("%d:%d", static_cast<int32_t>(size), static_cast<int32_t>(sum));
  return text;
}

Checksum ChecksumOfBlock(const void* bytes, uint32_t n) {
  Checksum result;
  if (n <= 4 || !bytes) return result;
  // Bytes after the last whole word are left out: 11 bytes are summed as 8.
  const uint32_t size = n & ~3u;
  result.Set(size, SumWords(static_cast<const uint8_t*>(bytes), size));
  return result;
}

Checksum ChecksumOfFile(Brov::File& file) {
  Checksum result;
  if (!file.IsOpen()) return result;
  const uint32_t length = file.Size();
  if (length == Brov::File::kUnknownSize) return result;
  const uint32_t size = length & ~3u;
  if (size < 4) return result;
  std::vector<uint8_t> data(size);
  try {
    // Reads from the start wherever the file stood, and moves its position. A short read or an
    // exception gives the default checksum, not a partial one.
    file.Seek(0, Brov::FileSeekBegin);
    if (file.Read(data.data(), size, 1) != size) return result;
  } catch (...) {
    return result;
  }
  result.Set(size, SumWords(data.data(), size));
  return result;
}
