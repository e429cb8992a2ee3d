/*
 * Reads and writes tagged chunks: a 4-byte tag, a 4-byte length, then the data, with numbers
 * stored low byte first. A write scope puts down a zero length when built and goes back to fill it
 * in when destroyed, so nested scopes must close from the inside out. The readers consume the
 * header before judging it, and report a wrong tag as a result but a failed read as a FileEx.
 */
#include "brov/base/Chunk.h"

#include <algorithm>
#include <vector>

#include "brov/base/Exception.h"
#include "brov/base/files/File.h"
#include "brov/base/PString.h"
#include "brov/base/String.h"

namespace Brov {

const ResultEntry kChunkResults[] = {
    {"CHUNK_UNKNOWN", "Unknown chunk error"},
    {"CHUNK_NOTJIRF", "Not a JIRF file"},
    {"CHUNK_WRONGTAG", "Unexpected chunk tag"},
    {nullptr, nullptr},
};

namespace {

constexpr uint32_t kJirf = ChunkTag("JIRF");

uint32_t ReadU32(File& file, const char* what) {
  uint32_t v = 0;
  uint8_t b[4];
  if (file.Read(b, 1, 4) != 1) throw FileEx(__FILE__, __LINE__, what);
  v = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
      (static_cast<uint32_t>(b[3]) << 24);
  return v;
}

void WriteU32(File& file, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  if (file.Write(b, 1, 4) != 1) throw FileEx(__FILE__, __LINE__, "ChunkWriteScope() Failed to write");
}

void Skip(File& file, uint32_t count) {
  if (count) file.Seek(static_cast<long>(count), FileSeekCurrent);
}

// Reads a padded text's characters into out (the terminator added); false for no text.
bool ReadPadded(File& file, std::vector<char>& out, bool& empty) {
  // The stored length is one more than the characters that follow: 6 means five characters, and 0
  // or 1 means none.
  const uint32_t n = ReadU32(file, "ReadChunkString() Failed to read length");
  empty = n == 0xFFFFFFFFu;
  if (empty || n <= 1) return false;
  const uint32_t count = n - 1;
  const uint32_t size = file.Size(), at = file.Tell();
  // Comparing with size - at, instead of adding, keeps a huge count from wrapping past the check.
  if (at > size || count > size - at) throw FileEx(__FILE__, __LINE__, "ReadChunkString() Length past the end of the file");
  // The size a coded file reports is only its header's claim: memory grows with the text
  // actually read, a step at a time.
  constexpr uint32_t kStep = 64 * 1024;
  out.clear();
  for (uint32_t done = 0; done < count;) {
    const uint32_t step = std::min(kStep, count - done);
    out.resize(static_cast<size_t>(done) + step);
    if (file.Read(out.data() + done, 1, step) != 1) throw FileEx(__FILE__, __LINE__, "ReadChunkString() Failed to read text");
    done += step;
  }
  out.push_back(0);
  // Text is padded to a multiple of four: five characters are followed by 3 bytes, eight by none.
  Skip(file, (0u - count) & 3u);
  return true;
}

}  // namespace

uint32_t WriteJirfHeader(File& file, uint32_t form) {
  const uint32_t at = file.Tell();
  WriteU32(file, kJirf);
  WriteU32(file, 0);
  WriteU32(file, form);
  return at + 4;
}

ChunkWriteScope::ChunkWriteScope(File& file, JirfForm form)
    : file_(file), sizeAt_(WriteJirfHeader(file, form.tag)), exceptions_(std::uncaught_exceptions()) {}

ChunkWriteScope::ChunkWriteScope(File& file, uint32_t tag) : file_(file), sizeAt_(0), exceptions_(std::uncaught_exceptions()) {
  WriteU32(file, tag);
  sizeAt_ = file.Tell();
  WriteU32(file, 0);
}

ChunkWriteScope::~ChunkWriteScope() noexcept(false) {
  try {
    const uint32_t end = file_.Tell();
    file_.Seek(static_cast<long>(sizeAt_), FileSeekBegin);
    // The length leaves out the tag and itself: with sizeAt_ at 104 and the end at 120, it is 120
    // - 104 - 4 = 12.
    WriteU32(file_, end - sizeAt_ - 4);
    file_.Seek(static_cast<long>(end), FileSeekBegin);
  } catch (const FileEx&) {
    // A count above the one from construction means this scope is being unwound, where a second
    // throw would end the program.
    if (std::uncaught_exceptions() > exceptions_) return;  // the first failure is the one reported
    throw;
  }
}

ChunkResult ReadJirfHeader(File& file, uint32_t form) {
  uint32_t ignored;
  return ReadJirfHeader(file, form, ignored);
}

ChunkResult ReadJirfHeader(File& file, uint32_t form, uint32_t& chunkBytes) {
  const uint32_t magic = ReadU32(file, "ReadJirfHeader() Failed to read header");
  const uint32_t size = ReadU32(file, "ReadJirfHeader() Failed to read header");
  const uint32_t got = ReadU32(file, "ReadJirfHeader() Failed to read header");
  // The stored length includes the 4-byte form, already read here, so the remainder is what
  // follows. It is set even when the result is an error.
  chunkBytes = size - 4;
  if (magic != kJirf) return CHUNK_NOTJIRF;
  if (got != form) return CHUNK_WRONGTAG;
  return CHUNK_OK;
}

// On entry size is the buffer's capacity, on return the stored length, even for a wrong tag. With
// capacity 16 and length 20, 16 bytes are read, 4 are skipped and size becomes 20. With no buffer
// the file stays at the start of the data.
ChunkResult ReadChunk(File& file, uint32_t tag, uint32_t& size, void* buffer) {
  const uint32_t got = ReadU32(file, "ReadChunk() Failed to read chunk header");
  const uint32_t length = ReadU32(file, "ReadChunk() Failed to read chunk header");
  const uint32_t capacity = size;
  size = length;
  if (got != tag) return CHUNK_WRONGTAG;
  if (buffer) {
    const uint32_t n = capacity < length ? capacity : length;
    if (n && file.Read(buffer, 1, n) != 1) throw FileEx(__FILE__, __LINE__, "ReadChunk() Failed to read chunk");
    Skip(file, length - n);
  }
  return CHUNK_OK;
}

ChunkResult ReadChunkHeader(File& file, uint32_t& tag, uint32_t& size) {
  tag = ReadU32(file, "ReadChunkHeader() Failed to read chunk header");
  size = ReadU32(file, "ReadChunkHeader() Failed to read chunk header");
  return CHUNK_OK;
}

ChunkResult ReadChunkString(File& file, PString& text) {
  std::vector<char> chars;
  bool empty = false;
  // A length of 0xFFFFFFFF is told apart from 0 and 1, which give a default-constructed PString.
  if (ReadPadded(file, chars, empty))
    text = PString(chars.data(), static_cast<unsigned int>(chars.size() - 1));
  else
    text = empty ? PString("") : PString();
  return CHUNK_OK;
}

ChunkResult ReadChunkString(File& file, String& text) {
  std::vector<char> chars;
  bool empty = false;
  text = ReadPadded(file, chars, empty) ? chars.data() : "";
  return CHUNK_OK;
}

}  // namespace Brov
