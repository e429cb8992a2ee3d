#include "brov/model/MeshFileSupport.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "brov/base/Alloc.h"
#include "brov/base/Exception.h"
#include "brov/base/files/File.h"
#include "brov/base/files/MemoryFile.h"
#include "brov/base/PString.h"
#include "brov/base/String.h"
#include "brov/model/MeshSource.h"
#include "platform/CodePage.h"

namespace Brov {

namespace {

[[noreturn]] void Fail(int line, const char* reason) { throw FileEx(__FILE__, line, reason); }

// Frees a buffer this reader allocated when the read does not complete.
struct OwnedText {
  char* text = nullptr;
  ~OwnedText() {
    if (text) Alloc::Delete(text);
  }
  char* Release() {
    char* t = text;
    text = nullptr;
    return t;
  }
};

// Where the text goes: *slot when it is set, else a new block; or a caller's buffer of a
// known capacity.
struct Target {
  char** slot = nullptr;
  char* fixed = nullptr;
  uint32_t capacity = 0;

  // A place for count bytes and a terminator.
  char* Take(uint32_t count, OwnedText& owned) const {
    if (fixed) {
      if (uint64_t(count) + 1 > capacity) Fail(__LINE__, "ReadPaddedString() Text longer than its buffer");
      return fixed;
    }
    owned.text = static_cast<char*>(Alloc::New(size_t(count) + 1));
    if (!owned.text) Fail(__LINE__, "ReadPaddedString() Out of memory");
    return owned.text;
  }
  char* Done(OwnedText& owned) const {
    if (fixed) return fixed;
    if (owned.text) *slot = owned.Release();
    return *slot;
  }
};

// Reads count bytes; a file whose size is only a header's claim is read a step at a time, so
// memory grows only with bytes actually there.
void ReadBytes(MeshSource& source, std::string& out, uint32_t count) {
  constexpr uint32_t kStep = 64 * 1024;
  out.clear();
  for (uint32_t done = 0; done < count;) {
    const uint32_t step = std::min(kStep, count - done);
    out.resize(size_t(done) + step);
    if (!source.Read(out.data() + done, step)) Fail(__LINE__, "ReadPaddedString() Failed to read text");
    done += step;
  }
}

char* ReadPadded(MeshSource& source, const Target& target) {
  uint32_t word;
  if (!source.ReadU32(word)) Fail(__LINE__, "ReadPaddedString() Failed to read length");
  OwnedText owned;
  const uint32_t n = word & ~MeshFileSupport::kWideFlag;
  if (word == 0xFFFFFFFFu || n == 0) {
    char* text = target.Take(0, owned);
    text[0] = 0;
    return target.Done(owned);
  }
  if (n > source.Left()) Fail(__LINE__, "ReadPaddedString() Length past the end of the data");
  std::string bytes;
  if (!(word & MeshFileSupport::kWideFlag)) {
    // The stored zero fill is read with the text.
    char* text = target.Take(n, owned);
    ReadBytes(source, bytes, n);
    std::memcpy(text, bytes.data(), n);
    text[n] = 0;
    return target.Done(owned);
  }
  // UTF-16: the whole stored length is consumed, its first bytes decoded.
  const uint32_t decoded = std::min(n, MeshFileSupport::kMaxWideBytes);
  ReadBytes(source, bytes, decoded);
  if (n > decoded) source.Seek(source.Tell() + (n - decoded));
  std::u16string wide = platform::Utf16FromLittleEndian(bytes.data(), decoded);
  const size_t zero = wide.find(u'\0');
  if (zero != std::u16string::npos) wide.resize(zero);
  std::string narrow;
  if (platform::Utf16ToAcp(wide, narrow) != platform::TextConversion::Ok) narrow.clear();
  char* text = target.Take(static_cast<uint32_t>(narrow.size()), owned);
  std::memcpy(text, narrow.data(), narrow.size());
  text[narrow.size()] = 0;
  return target.Done(owned);
}

char* ReadInto(MeshSource& source, char** buffer) {
  // A buffer handed in here comes without its size: nothing could keep the text inside it.
  if (*buffer) Fail(__LINE__, "ReadPaddedString() Buffer of unknown size");
  Target target;
  target.slot = buffer;
  return ReadPadded(source, target);
}

template <class Text>
void ReadText(MeshSource& source, Text& text) {
  char* buffer = nullptr;
  ReadInto(source, &buffer);
  text = buffer;
  Alloc::Delete(buffer);
}

}  // namespace

uint32_t MeshFileSupport::MarkSizePos(File& file) {
  const uint32_t mark = file.Tell();
  if (!file.Write(uint32_t{0})) Fail(__LINE__, "MarkSizePos() Failed to write");
  return mark;
}

void MeshFileSupport::WriteSizeAtMark(File& file, uint32_t mark) {
  const uint32_t end = file.Tell();
  file.Seek(static_cast<long>(mark), FileSeekBegin);
  if (!file.Write(uint32_t(end - mark - 4))) Fail(__LINE__, "WriteSizeAtMark() Failed to write");
  file.Seek(0, FileSeekEnd);
}

void MeshFileSupport::WritePaddedString(File& file, const char* text) {
  static const char kZeros[4] = {};
  if (!text) {
    file.Write(uint32_t{0});
    return;
  }
  const size_t n = std::strlen(text);
  if (n == 0) {
    file.Write(uint32_t{0xFFFFFFFFu});
    return;
  }
  if (n > 0x3FFFFFFCu) Fail(__LINE__, "WritePaddedString() Text too long");
  const uint32_t padded = (static_cast<uint32_t>(n) + 3) & ~3u;
  file.Write(padded);
  file.Write(text, 1, static_cast<uint32_t>(n));
  if (padded > n) file.Write(kZeros, 1, padded - static_cast<uint32_t>(n));
}

char* MeshFileSupport::ReadPaddedString(MemoryFile& file, char** buffer) {
  MeshSource source(file);
  return ReadInto(source, buffer);
}

void MeshFileSupport::ReadPaddedString(MemoryFile& file, String& text) {
  MeshSource source(file);
  ReadText(source, text);
}

void MeshFileSupport::ReadPaddedString(MemoryFile& file, PString& text) {
  MeshSource source(file);
  ReadText(source, text);
}

char* MeshFileSupport::ReadPaddedString(MemoryFile& file, char* buffer, uint32_t capacity) {
  MeshSource source(file);
  Target target;
  target.fixed = buffer;
  target.capacity = buffer ? capacity : 0;
  return ReadPadded(source, target);
}

char* MeshFileSupport::ReadPaddedString(File& file, char** buffer) {
  MeshSource source(file);
  return ReadInto(source, buffer);
}

void MeshFileSupport::ReadPaddedString(File& file, String& text) {
  MeshSource source(file);
  ReadText(source, text);
}

void MeshFileSupport::ReadPaddedString(File& file, PString& text) {
  MeshSource source(file);
  ReadText(source, text);
}

}  // namespace Brov
