#pragma once
// The chunk container of the engine's binary files: "JIRF", a size, a form tag, then tagged
// chunks whose sizes are patched in when each chunk is closed.
#include <cstdint>
#include <exception>

#include "brov/base/Result.h"

namespace Brov {

class File;
class PString;
class String;

// A tag is the number whose little-endian bytes are its four characters in file order.
constexpr uint32_t ChunkTag(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) | (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24);
}

extern const ResultEntry kChunkResults[];

enum ChunkResults : uint32_t {
  CHUNK_OK = 0,
  CHUNK_UNKNOWN,
  CHUNK_NOTJIRF,
  CHUNK_WRONGTAG,
};
using ChunkResult = ResultClass<kChunkResults, ChunkResults>;

// Names the form of a whole container, to tell its scope from a chunk's.
struct JirfForm {
  uint32_t tag;
};

// Writes "JIRF", a zero size and the form; answers the position of the size field.
uint32_t WriteJirfHeader(File& file, uint32_t form);

// Opens a container or a chunk and patches its size when it closes. Scopes nest: an inner
// scope closes before the outer one. A failed patch throws Brov::FileEx, unless the scope is
// being left by another exception.
class ChunkWriteScope {
 public:
  ChunkWriteScope(File& file, JirfForm form);
  ChunkWriteScope(File& file, uint32_t tag);
  ~ChunkWriteScope() noexcept(false);
  ChunkWriteScope(const ChunkWriteScope&) = delete;
  ChunkWriteScope& operator=(const ChunkWriteScope&) = delete;

 private:
  File& file_;
  uint32_t sizeAt_;
  int exceptions_;
};

// 0, 2 when the file does not begin with "JIRF", 3 when the form differs. chunkBytes, when
// given, receives the bytes of chunks that follow the form.
ChunkResult ReadJirfHeader(File& file, uint32_t form);
ChunkResult ReadJirfHeader(File& file, uint32_t form, uint32_t& chunkBytes);
// Reads a chunk of the expected tag. size: in, the buffer's capacity; out, the chunk's size.
// With a buffer, what fits is read and the rest skipped. Another tag gives 3 and leaves the
// file after the chunk header.
ChunkResult ReadChunk(File& file, uint32_t tag, uint32_t& size, void* buffer);
ChunkResult ReadChunkHeader(File& file, uint32_t& tag, uint32_t& size);
// A padded text: 0xFFFFFFFF the empty text, 0 and 1 no text; a length beyond the file's
// remaining bytes throws Brov::FileEx.
ChunkResult ReadChunkString(File& file, PString& text);
ChunkResult ReadChunkString(File& file, String& text);

}  // namespace Brov
