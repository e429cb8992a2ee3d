#include "files/TStream.h"

#include <bit>
#include <cstdarg>
#include <cstring>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "brov/base/Alloc.h"
#include "brov/base/AnsiString.h"
#include "brov/base/PString.h"
#include "brov/base/Vector3.h"
#include "log/KernelAssert.h"
#include "log/LogChannel.h"
#include "values/KUID.h"
#include "values/WorldCoordinate.h"

namespace {
// Stream diagnostics go to their own channel.
constexpr const char* kStreamChannel = "FerroxKernel";
// Texts of up to this many bytes are read through a buffer on the stack.
constexpr uint32_t kStackText = 511;
}  // namespace

TStream::~TStream() { Brov::Alloc::Delete(m_long); }

uint32_t TStream::GetLength() {
  const uint32_t position = Tell();
  HardSeek(0, 2);
  m_end = m_readIndex = 0;
  const uint32_t length = Tell();
  Seek(position, 0);
  return length;
}

uint32_t TStream::ReadRefill(uint8_t* destination, uint32_t count) {
  const uint32_t wanted = count;
  uint32_t got = 0;
  // A refill that finds bytes read ahead before (none since a seek, a write or a direct read)
  // continues a run.
  m_refillsInARow = m_end != 0 ? m_refillsInARow + 1 : 0;
  if (const uint32_t unread = m_end - m_readIndex) {
    std::memcpy(destination, m_ahead + m_readIndex, unread);
    destination += unread;
    count -= unread;
    got = unread;
    m_readIndex = m_end;
  }
  if (count >= kDirectRead) {
    got += HardRead(destination, count);
    m_end = m_readIndex = 0;
  } else {
    // Keep the bytes just before the new data (at most kKeepBack of them), so that a short
    // step back stays inside the buffer. The buffer always holds a run of the stream that ends
    // at the device position.
    const uint32_t keep = m_readIndex < kKeepBack ? m_readIndex : kKeepBack;
    uint8_t* from = m_ahead;
    uint8_t* retired = nullptr;
    uint32_t size = kBufferSize;
    m_ahead = m_buffer;
    if (m_refillsInARow >= kRunOfRefills) {
      const uint32_t doublings = m_refillsInARow - kRunOfRefills;
      const uint32_t wanted = (doublings >= 2 ? kLongestRead : kLongRead << doublings) + kKeepBack;
      if (m_longSize < wanted) {
        if (auto* larger = static_cast<uint8_t*>(Brov::Alloc::New(wanted))) {
          retired = m_long;
          m_long = larger;
          m_longSize = wanted;
        }
      }
      if (m_long) {
        m_ahead = m_long;
        size = m_longSize < wanted ? m_longSize : wanted;
      }
    }
    std::memmove(m_ahead, from + m_readIndex - keep, keep);
    // Only now: the kept bytes may have come from the smaller buffer.
    Brov::Alloc::Delete(retired);
    const uint32_t obtained = HardRead(m_ahead + keep, size - keep);
    const uint32_t copied = count < obtained ? count : obtained;
    std::memcpy(destination, m_ahead + keep, copied);
    got += copied;
    m_readIndex = keep + copied;
    m_end = keep + obtained;
  }
  if (got < wanted) m_shortRead = true;
  return got;
}

void TStream::DropReadAhead() {
  if (m_end != m_readIndex) HardSeek(0, 1);
  m_end = m_readIndex = 0;
}

void TStream::Seek(int64_t offset, int origin) {
  if (origin == 1 || origin == 0) {
    const int64_t relative = origin == 1 ? offset : offset - static_cast<int64_t>(Tell());
    if (static_cast<int64_t>(m_readIndex) + relative >= 0 && relative <= static_cast<int64_t>(m_end - m_readIndex)) {
      m_readIndex = static_cast<uint32_t>(m_readIndex + relative);
      return;
    }
  }
  HardSeek(offset, origin);
  m_end = m_readIndex = 0;
}

void TStream::StepBack() {
  if (m_readIndex > 0) {
    --m_readIndex;
  } else {
    Seek(-1, 1);
  }
}

void TStream::Write(const void* data, uint32_t count) {
  if (count == 0) return;
  DropReadAhead();
  HardWrite(data, count);
}

void TStream::ReadBool(bool& value) {
  uint8_t b;
  if (Read(&b, 1) == 1) value = b != 0;
}

void TStream::Read(KUID& kuid) { kuid.Read(*this); }
void TStream::Write(const KUID& kuid) { kuid.Write(*this); }

namespace {
#if defined(__SSE2__)
// One bit for each zero byte among the 16 at p.
uint32_t ZeroBits16(const char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
}
// The same for the 8 at p.
uint32_t ZeroBits8(const char* p) {
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()))) & 0xFFu;
}

// The length of a text of 4 to 32 bytes up to its first zero byte (n when it has none): one
// or two blocks, the last ending at n, and a stop bit at n, without a branch on the bytes. A
// text of fewer than 8 bytes is looked at with the length before it, which the stream holds.
inline __attribute__((always_inline)) uint32_t ShortTextLength(const char* p, uint32_t n) {
  uint64_t zeros;
  if (n >= 16)
    zeros = ZeroBits16(p) | uint64_t{ZeroBits16(p + n - 16)} << (n - 16);
  else if (n >= 8)
    zeros = ZeroBits8(p) | uint64_t{ZeroBits8(p + n - 8)} << (n - 8);
  else
    zeros = ZeroBits8(p + n - 8) >> (8 - n);
  return static_cast<uint32_t>(std::countr_zero(zeros | uint64_t{1} << n));
}
#endif

// 0x80 in each byte of word that is zero, nothing elsewhere (no borrow runs between bytes).
uint64_t ZeroBytes(uint64_t word) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}

uint64_t Word(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// The length of the text at p up to its first zero byte, at most n. Short texts (the common
// case) are scanned in place a block at a time, the last block overlapping the one before, so
// no byte outside the n is looked at.
inline __attribute__((always_inline)) size_t TextLength(const char* p, size_t n) {
#if defined(__SSE2__)
  if (n >= 8 && n <= 32) return ShortTextLength(p, static_cast<uint32_t>(n));
  if (n > 32 && n <= 64) {
    size_t i = 0;
    for (; i + 16 < n; i += 16) {
      if (const uint32_t zeros = ZeroBits16(p + i)) return i + static_cast<size_t>(std::countr_zero(zeros));
    }
    const uint32_t zeros = ZeroBits16(p + n - 16);
    return zeros ? n - 16 + static_cast<size_t>(std::countr_zero(zeros)) : n;
  }
#endif
  if (n >= 8 && n <= 64) {
    size_t i = 0;
    for (; i + 8 < n; i += 8) {
      if (const uint64_t zeros = ZeroBytes(Word(p + i))) return i + static_cast<size_t>(std::countr_zero(zeros) >> 3);
    }
    const uint64_t zeros = ZeroBytes(Word(p + n - 8));
    return zeros ? n - 8 + static_cast<size_t>(std::countr_zero(zeros) >> 3) : n;
  }
  if (n > 64) return strnlen(p, n);
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == 0) return i;
  }
  return n;
}
}  // namespace

// A text whose length, bytes and terminator are all read ahead (the common case) is taken in
// one step: one bounds check, one move of the read position, no copy of its own. Anything
// else (a text across the end of the read-ahead, an empty, overlong or unterminated one) is
// left where it is.
inline __attribute__((always_inline)) const char* TStream::TakeReadAheadText(uint32_t& length) {
  const uint32_t at = m_readIndex;
  const uint32_t unread = m_end - at;
  if (unread < 4) return nullptr;
  const uint8_t* p = m_ahead + at;
  const uint32_t n = GetU32(p);
  if (n - 1 >= kLongestText || n > unread - 4) return nullptr;
  const char* bytes = reinterpret_cast<const char*>(p + 4);
  const size_t measured = TextLength(bytes, n);
  if (measured == n) return nullptr;
  // Moved before the caller copies the text, so the copy cannot make the position reload.
  m_readIndex = at + 4 + n;
  length = static_cast<uint32_t>(measured);
  return bytes;
}

// Any text: taken from the read-ahead when it lies there whole, else copied out (and the
// damaged ones: too long, no terminator).
void TStream::ReadText(Brov::String* text, Brov::PString* ptext) {
  uint32_t length;
  if (const char* bytes = TakeReadAheadText(length)) {
    if (text) text->AssignCounted(bytes, length);
    if (ptext) ptext->AssignN(bytes, length);
    return;
  }
  uint32_t n = 0;
  if (Read(&n, 4) != 4) n = 0;
  if (n == 0 || n > kLongestText) {
    if (n > kLongestText) {
#ifdef BROV_CHECKING
      Ferrox::LogChannelWrite(kStreamChannel, 1, "TStream::Read> too large. probably not a string. damaged file?");
#endif
      Seek(n, 1);
    }
    if (text) *text = "";
    if (ptext) *ptext = Brov::PString();
    return;
  }
  char stackBuffer[kStackText];
  char* bytes = n < kStackText ? stackBuffer : static_cast<char*>(Brov::Alloc::New(n + 1));
  const uint32_t got = Read(bytes, n);
  bytes[got] = 0;
  if (text) *text = bytes;
  if (ptext) *ptext = bytes;
  if (bytes != stackBuffer) Brov::Alloc::Delete(bytes);
}

void TStream::Read(Brov::String& text) {
#if defined(__SSE2__)
  // The common text, of 4 to 32 bytes and wholly read ahead, measured and copied without a
  // call; anything else goes the general way.
  const uint32_t at = m_readIndex;
  const uint32_t unread = m_end - at;
  if (unread >= 4) {
    const uint8_t* p = m_ahead + at;
    const uint32_t n = GetU32(p);
    if (n - 4 <= 28 && n <= unread - 4) {
      const char* bytes = reinterpret_cast<const char*>(p + 4);
      const uint32_t length = ShortTextLength(bytes, n);
      if (length < n) {
        m_readIndex = at + 4 + n;
        text.AssignCounted(bytes, length);
        return;
      }
    }
  }
#endif
  ReadText(&text, nullptr);
}

void TStream::Read(Brov::PString& text) { ReadText(nullptr, &text); }

void TStream::ReadLine(Brov::String& line) {
  const bool wasShort = m_shortRead;
  std::string bytes;
  char c = 0;
  bool ended = false;
  while (Read(&c, 1) == 1) {
    if (c == '\r' || c == '\n') {
      ended = true;
      break;
    }
    bytes += c;
  }
  if (ended) {
    char next;
    if (Read(&next, 1) == 1 && !((c == '\r' && next == '\n') || (c == '\n' && next == '\r'))) StepBack();
  }
  // Running into the end while looking for a terminator is not a short record.
  m_shortRead = wasShort;
  line = Brov::String(bytes.data(), static_cast<int>(bytes.size()));
}

void TStream::Write(const Brov::String& text, bool withLength) {
  const Brov::AnsiString s(text);
  if (!withLength) {
    Write(s.Text(), s.Length());
    return;
  }
  uint32_t n = s.Size();
  if (n > kLongestText) {
    FERROX_ASSERT(n <= kLongestText, "TStream::Write> too large. probably not a valid string. truncating");
    n = 0;
  }
  WriteUInt(n);
  Write(s.Text(), n);
}

void TStream::Write(const Brov::PString& text, bool withLength) {
  const uint32_t length = text.Length();
  if (!withLength) {
    Write(text.Text(), length);
    return;
  }
  uint32_t n = length == 0 ? 0 : length + 1;
  if (n > kLongestText) {
    FERROX_ASSERT(n <= kLongestText, "TStream::Write> too large. probably not a valid string. truncating");
    n = 0;
  }
  WriteUInt(n);
  Write(text.Text(), n);
}

void TStream::Printf(const char* format, ...) {
  Brov::AnsiString text;
  va_list args;
  va_start(args, format);
  text.Add(format, args);
  va_end(args);
  Write(text.Text(), text.Length());
}

void TStream::Read(Brov::Vector3& v) {
  ReadFloat(v.x);
  ReadFloat(v.y);
  ReadFloat(v.z);
}

void TStream::ReadVector4(Brov::Vector3& v, float& w) {
  Read(v);
  ReadFloat(w);
}

void TStream::ReadShort2(int16_t& a, int16_t& b) {
  Read(&a, 2);
  Read(&b, 2);
}

void TStream::ReadInt2(int32_t& a, int32_t& b) {
  ReadInt(a);
  ReadInt(b);
}

void TStream::Write(const Brov::Vector3& v) {
  const float values[3] = {v.x, v.y, v.z};
  Write(values, 12);
}

void TStream::WriteVector4(const Brov::Vector3& v, float w) {
  const float values[4] = {v.x, v.y, v.z, w};
  Write(values, 16);
}

void TStream::WriteShort2(int16_t a, int16_t b) {
  const int16_t values[2] = {a, b};
  Write(values, 4);
}

void TStream::WriteInt2(int32_t a, int32_t b) {
  const int32_t values[2] = {a, b};
  Write(values, 8);
}

void TStream::Read(WorldCoordinate& position) { position.Read(*this); }
void TStream::Write(const WorldCoordinate& position) { position.Write(*this); }

uint32_t TStream::BeginBlock() {
  const uint32_t start = Tell();
  WriteUInt(kBlockPlaceholder);
  return start;
}

void TStream::WriteAt(uint32_t position, uint32_t value) {
  const uint32_t here = Tell();
  Seek(position, 0);
  WriteUInt(value);
  Seek(here, 0);
}

void TStream::EndBlock(uint32_t blockStart) { WriteAt(blockStart, Tell() - blockStart - 4); }
