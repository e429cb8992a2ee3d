#pragma once
// Brov::MeshFileSupport: the helpers every reader and writer of the engine's chunked mesh and
// animation files shares. A writer leaves a 4-byte size field open with MarkSizePos and fills
// it in with WriteSizeAtMark once the chunk behind it is complete. Texts are stored as padded
// strings: a u32 length word, then the text padded with zeros to a multiple of four bytes.
//
// Length word: 0 a null text and 0xFFFFFFFF the empty text (nothing follows either);
// otherwise the number of bytes that follow, bit 30 marking UTF-16 little-endian text. A
// reader decodes at most the first 2046 bytes of a UTF-16 text into the engine's code page
// and skips the rest; a text the page cannot hold reads as the empty text.
//
// Every reading form checks the stored length against the bytes left in its source, and the
// caller-buffer form against the buffer's capacity, before it allocates or copies: a length
// that does not fit throws Brov::FileEx, as do the failures of the file itself. Buffers handed
// out come from Brov::Alloc; the caller frees them with Brov::Alloc::Delete.
#include <cstdint>

namespace Brov {

class File;
class MemoryFile;
class String;
class PString;

class MeshFileSupport {
 public:
  // Longest part of a UTF-16 text that is decoded.
  static constexpr uint32_t kMaxWideBytes = 2046;
  static constexpr uint32_t kWideFlag = 0x40000000u;

  // Answers the file's position and writes a 32-bit zero there.
  static uint32_t MarkSizePos(File& file);
  // Patches the field at mark with the bytes between it and the current position, then leaves
  // the file at its end.
  static void WriteSizeAtMark(File& file, uint32_t mark);
  // A null text is written as 0, the empty text as 0xFFFFFFFF.
  static void WritePaddedString(File& file, const char* text);

  // Reads into a new buffer stored in *buffer, which must be null (a buffer of unknown size
  // is refused: use the form with a capacity); answers *buffer.
  static char* ReadPaddedString(MemoryFile& file, char** buffer);
  static void ReadPaddedString(MemoryFile& file, String& text);
  static void ReadPaddedString(MemoryFile& file, PString& text);
  // Reads into a buffer of capacity bytes owned by the caller (the terminator included).
  static char* ReadPaddedString(MemoryFile& file, char* buffer, uint32_t capacity);

  static char* ReadPaddedString(File& file, char** buffer);
  static void ReadPaddedString(File& file, String& text);
  static void ReadPaddedString(File& file, PString& text);
};

}  // namespace Brov
