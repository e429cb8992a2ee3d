#pragma once
// TStream: the binary stream of the simulator's files (asset index, packages, archives, patch
// files, binary tag containers). It reads ahead through a 4096-byte buffer, keeps the 16 bytes
// before freshly read data so short steps back need no device seek, and writes straight to
// the device. A stream read straight on for a while reads ahead 64 KiB at a time, then 128 KiB,
// then 256 KiB (fewer device reads, and large enough for a file to read it without a copy of
// its own); after a seek it goes back to 4096 bytes until it runs on again. Values are little-endian; texts carry a
// 32-bit length that counts their NUL.
#include <bit>
#include <cstdint>
#include <cstring>

namespace Brov {
class PString;
class String;
struct Vector3;
}  // namespace Brov
class KUID;
class WorldCoordinate;

static_assert(std::endian::native == std::endian::little, "stream values are stored as the host holds them");

class TStream {
 public:
  static constexpr uint32_t kBufferSize = 4096;
  // The read-ahead of a stream read straight on: how many refills in a row make it so, what
  // the first long refill reads, and the most that one reads (each reads twice the last).
  static constexpr uint32_t kRunOfRefills = 4;
  static constexpr uint32_t kLongRead = 65536;
  static constexpr uint32_t kLongestRead = 262144;
  // Bytes kept before freshly read data.
  static constexpr uint32_t kKeepBack = 16;
  // Reads of this size or more bypass the buffer.
  static constexpr uint32_t kDirectRead = kBufferSize - kKeepBack;
  // Placeholder that BeginBlock writes until the block's size is known.
  static constexpr uint32_t kBlockPlaceholder = 0xFEEDCEEBu;
  // Texts with length of more bytes than this are written empty and skipped when read.
  static constexpr uint32_t kLongestText = 65535;

  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream();

  virtual void Clear() = 0;
  // The logical position: the device position minus the bytes read ahead.
  virtual uint32_t Tell() = 0;
  virtual bool IsOpen() = 0;
  // The device's length; the logical position is kept.
  virtual uint32_t GetLength();
  virtual void HardWrite(const void* data, uint32_t count) = 0;
  virtual uint32_t HardRead(void* data, uint32_t count) = 0;
  // Origins 0 (start), 1 (logical position), 2 (end; a positive offset counts back).
  virtual void HardSeek(int64_t offset, int origin) = 0;
  virtual bool HardEof() = 0;

  // Raw bytes; answers how many were had. A read that runs short sets the short-read flag and
  // leaves the rest of the destination unchanged.
  uint32_t Read(void* destination, uint32_t count) {
    // One position moves per read: a loop of small reads keeps no chain of dependent stores.
    if (count <= m_end - m_readIndex) {
      std::memcpy(destination, m_ahead + m_readIndex, count);
      m_readIndex += count;
      return count;
    }
    return ReadRefill(static_cast<uint8_t*>(destination), count);
  }
  void ReadByte(uint8_t& value) { Read(&value, 1); }
  void ReadBool(bool& value);
  void ReadInt(int32_t& value) { Read(&value, 4); }
  void ReadUInt(uint32_t& value) { Read(&value, 4); }
  void ReadInt64(int64_t& value) { Read(&value, 8); }
  void ReadFloat(float& value) { Read(&value, 4); }
  void Read(KUID& kuid);
  // Texts with length; a text ends at its first NUL or at the bytes actually read.
  void Read(Brov::String& text);
  void Read(Brov::PString& text);
  // One line without its terminator (CR, LF, CR LF or LF CR).
  void ReadLine(Brov::String& line);
  void ReadFloat4(float values[4]) { Read(values, 16); }
  void Read(Brov::Vector3& v);
  void ReadVector4(Brov::Vector3& v, float& w);
  void ReadShort2(int16_t& a, int16_t& b);
  void ReadInt2(int32_t& a, int32_t& b);
  void Read(WorldCoordinate& position);

  // True when nothing is read ahead and the device is at its end.
  bool Eof() { return m_end == m_readIndex && HardEof(); }
  // Set by any read that got fewer bytes than it asked for, until cleared; record readers
  // test it to tell a complete record from a truncated one.
  bool HadShortRead() const { return m_shortRead; }
  void ClearShortRead() { m_shortRead = false; }

  void Write(const void* data, uint32_t count);
  void WriteByte(uint8_t value) { Write(&value, 1); }
  void WriteBool(bool value) { WriteByte(value ? 1 : 0); }
  void WriteInt(int32_t value) { Write(&value, 4); }
  void WriteUInt(uint32_t value) { Write(&value, 4); }
  void WriteInt64(int64_t value) { Write(&value, 8); }
  void WriteFloat(float value) { Write(&value, 4); }
  void Write(const KUID& kuid);
  // With the flag, a text with length; without it, the text's bytes only.
  void Write(const Brov::String& text, bool withLength);
  void Write(const Brov::PString& text, bool withLength);
  // Formats and writes the text's bytes, without NUL or length.
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void WriteFloat4(const float values[4]) { Write(values, 16); }
  void Write(const Brov::Vector3& v);
  void WriteVector4(const Brov::Vector3& v, float w);
  void WriteShort2(int16_t a, int16_t b);
  void WriteInt2(int32_t a, int32_t b);
  void Write(const WorldCoordinate& position);

  void Seek(int64_t offset, int origin);
  // Writes the placeholder and answers where it lies.
  uint32_t BeginBlock();
  // Writes value at position and comes back to where the stream was.
  void WriteAt(uint32_t position, uint32_t value);
  // Patches the block's size (bytes after its placeholder) and comes back to the end.
  void EndBlock(uint32_t blockStart);

  // Little-endian words in byte arrays.
  static void PutU32(uint8_t* out, uint32_t value) { std::memcpy(out, &value, 4); }
  static uint32_t GetU32(const uint8_t* in) {
    uint32_t value;
    std::memcpy(&value, in, 4);
    return value;
  }

 protected:
  // Forgets what was read ahead, moving the device back to the logical position.
  void DropReadAhead();
  uint32_t Unread() const { return m_end - m_readIndex; }
  // For devices that move without the stream (attaching another file).
  void ResetReadAhead() { m_end = m_readIndex = 0; }

 private:
  uint32_t ReadRefill(uint8_t* destination, uint32_t count);
  const char* TakeReadAheadText(uint32_t& length);
  void ReadText(Brov::String* text, Brov::PString* ptext);
  void StepBack();

  uint8_t* m_ahead = m_buffer;  // the read-ahead: m_buffer, or m_long once the stream runs on
  uint32_t m_readIndex = 0;     // the next byte of the read-ahead to hand out
  uint32_t m_end = 0;           // the end of the bytes read ahead
  bool m_shortRead = false;
  uint32_t m_refillsInARow = 0;  // refills with no seek or write between them
  uint8_t* m_long = nullptr;     // made when first needed, larger as a run needs it
  uint32_t m_longSize = 0;       // the bytes at m_long
  uint8_t m_buffer[kBufferSize];
};
