#pragma once
// The engine's file object and its companions. Paths live in FilePath.h.
#include <cstddef>
#include <cstdint>

namespace Brov {

class File {
 public:
  class Path;

  // Block size of the "CFIL" format and of the file buffer.
  static constexpr int kBlockSize = 16384;

  // Byte-pair codes len bytes (at most kBlockSize) of src into dst, which holds at least len
  // bytes. Answers the coded length, or len with dst holding a copy when coding would not be
  // shorter; 0 for an empty source.
  static int CompressBlock(void* dst, const void* src, int len);
  // Decodes len coded bytes into dst, producing at most capacity bytes. Answers the number of
  // bytes produced, or -1 when the coded data is damaged (it would overrun dst, read past its
  // end, or its pair table loops).
  static int DecompressBlock(void* dst, const void* src, int len, int capacity = kBlockSize);
};

// Length of a text, counting at most n characters.
size_t StringLengthN(const char* text, size_t n);

}  // namespace Brov
