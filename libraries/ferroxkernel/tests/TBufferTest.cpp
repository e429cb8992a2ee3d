#include "files/TBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KernelTestSupport.h"
#include "brov/base/AnsiString.h"
#include "brov/base/ExceptionHandler.h"
#include "brov/base/PString.h"
#include "brov/base/Vector3.h"

namespace {

std::vector<uint8_t> BufferBytes(const Brov::DynamicBuffer& b) { return {b.GetData(), b.GetData() + b.GetSize()}; }

// A buffer stream that counts device seeks.
struct CountingBuffer : TBuffer {
  using TBuffer::TBuffer;
  void HardSeek(int64_t offset, int origin) override {
    ++seeks;
    TBuffer::HardSeek(offset, origin);
  }
  int seeks = 0;
};

TEST(TStreamText, LengthPrefixedForms) {
  Brov::DynamicBuffer memory(0, 512);
  TBuffer s(&memory, false);
  s.Write(Brov::PString(), true);
  s.Write(Brov::PString("abc"), true);
  s.Write(Brov::String(), true);
  s.Write(Brov::String("xy"), false);
  const std::vector<uint8_t> expected = {0, 0, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 0, 'x', 'y'};
  EXPECT_EQ(BufferBytes(memory), expected);

  s.Seek(0, 0);
  Brov::PString p("old");
  Brov::String t("old");
  s.Read(p);
  EXPECT_EQ(p.Length(), 0u);
  s.Read(t);
  EXPECT_STREQ(t.Text(), "abc");
}

TEST(TStreamText, OverlongAndTruncatedTexts) {
  Brov::DynamicBuffer memory(0, 512);
  TBuffer s(&memory, false);
  // A stored length of 70000 reads as empty and skips the bytes.
  s.WriteUInt(70000);
  std::vector<uint8_t> filler(70000, 'q');
  s.Write(filler.data(), 70000);
  s.WriteInt(1234);
  s.Seek(0, 0);
  Brov::String t("old");
  {
    FerroxTest::LogCapture log;
    s.Read(t);
#ifdef BROV_CHECKING
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].channel, "FerroxKernel");
    EXPECT_EQ(log.messages()[0].level, 1);
#endif
  }
  EXPECT_STREQ(t.Text(), "");
  EXPECT_EQ(s.Tell(), 70004u);
  int32_t v = 0;
  s.ReadInt(v);
  EXPECT_EQ(v, 1234);

  // Writing a text over 65535 bytes stores length 0 (checked builds also report it).
  static int asserts;
  asserts = 0;
  const auto previousHook = Brov::ExceptionHandler::SetAssertHook([](const char*, int, const char*, const char*) {
    ++asserts;
    return false;
  });
  s.Clear();
  s.Write(Brov::String(std::string(70000, 'z').c_str()), true);
  Brov::ExceptionHandler::SetAssertHook(previousHook);
  EXPECT_EQ(memory.GetSize(), 4u);

  // A text cut short by the end of the data ends at the bytes actually there.
  s.Clear();
  s.WriteUInt(10);
  s.Write("abcd", 4);
  s.Seek(0, 0);
  s.ClearShortRead();
  s.Read(t);
  EXPECT_STREQ(t.Text(), "abcd");
  EXPECT_TRUE(s.HadShortRead());
  EXPECT_TRUE(s.Eof());
}

// A text ends at its first zero or at its stored length, whether it lies in what the stream
// has read ahead or not; either way the stream goes on behind the stored length.
TEST(TStreamText, TextsEndAtTheirZeroOrLength) {
  struct Case {
    std::string stored;  // the bytes behind the length
    const char* text;
  };
  const Case cases[] = {{std::string("abc\0", 4), "abc"},
                        {std::string("ab\0cd\0", 6), "ab"},
                        {std::string("abcd", 4), "abcd"},
                        {std::string("\0\0", 2), ""},
                        {std::string(600, 'w') + '\0', nullptr},
                        // Texts measured a block at a time, the last block overlapping the one
                        // before: zero in the first, second and last block, at block ends, high
                        // and low bytes, no zero at all, and a text too long for that.
                        {std::string("1234567\0", 8), "1234567"},
                        {std::string("0123456789abcdef\0tail\0", 22), "0123456789abcdef"},
                        {std::string(21, 'z') + '\0' + std::string(10, 'q') + '\0', "zzzzzzzzzzzzzzzzzzzzz"},
                        {std::string("mmmmm\0", 6) + std::string(33, 'm') + '\0', "mmmmm"},
                        {std::string(20, 'n'), "nnnnnnnnnnnnnnnnnnnn"},
                        {std::string("\x80\x01\xff\x80\x81\x80\x80\x80\x01\x80\0", 11), "\x80\x01\xff\x80\x81\x80\x80\x80\x01\x80"},
                        {std::string("\x01\x01\x01\x01\x01\x01\x01\x01\x01\0\x01\0", 12), "\x01\x01\x01\x01\x01\x01\x01\x01\x01"},
                        {std::string(70, 'v') + '\0', "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"}};
  // What comes before the text: a value (the text lies in what the stream read ahead), or
  // enough bytes that a long text runs past the read-ahead buffer.
  for (const uint32_t before : {4u, 4000u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.stored.substr(0, 8) + " after " + std::to_string(before));
      Brov::DynamicBuffer memory(0, 512);
      TBuffer s(&memory, false);
      const std::vector<uint8_t> head(before, 1);
      s.Write(head.data(), before);
      s.WriteUInt(static_cast<uint32_t>(c.stored.size()));
      s.Write(c.stored.data(), static_cast<uint32_t>(c.stored.size()));
      s.WriteInt(99);
      s.Seek(0, 0);
      std::vector<uint8_t> skipped(before);
      s.Read(skipped.data(), before);
      int32_t v = 0;
      const std::string expected = c.text ? c.text : std::string(600, 'w');
      Brov::String t("old");
      Brov::PString p("old");
      const uint32_t at = s.Tell();
      s.Read(t);
      EXPECT_EQ(std::string(t.Text()), expected);
      s.ReadInt(v);
      EXPECT_EQ(v, 99);
      // Again into a string whose own buffer is large enough to be refilled in place.
      Brov::String roomy(std::string(700, 'o').c_str());
      s.Seek(at, 0);
      s.Read(roomy);
      EXPECT_EQ(std::string(roomy.Text()), expected);
      s.Seek(at, 0);
      s.Read(p);
      EXPECT_EQ(std::string(p.Text() ? p.Text() : ""), expected);
      s.ReadInt(v);
      EXPECT_EQ(v, 99);
    }
  }
}

TEST(TStreamText, ReadLineTerminators) {
  struct Case {
    const char* bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"A\r\nB\n\rC\rD", {"A", "B", "C", "D"}},
      {"A\n\nB", {"A", "", "B"}},
      {"A\r\rB\n", {"A", "", "B"}},
  };
  for (const Case& c : cases) {
    Brov::DynamicBuffer memory(0, 512);
    TBuffer s(&memory, false);
    s.Write(c.bytes, static_cast<uint32_t>(std::strlen(c.bytes)));
    s.Seek(0, 0);
    std::vector<std::string> lines;
    while (!s.Eof()) {
      Brov::String line;
      s.ReadLine(line);
      lines.emplace_back(line.Text());
    }
    EXPECT_EQ(lines, c.lines) << c.bytes;
  }
}

TEST(TStreamBlocks, PlaceholderAndWriteAt) {
  Brov::DynamicBuffer memory(0, 512);
  TBuffer s(&memory, false);
  std::vector<uint8_t> head(100, 1);
  s.Write(head.data(), 100);
  const uint32_t block = s.BeginBlock();
  EXPECT_EQ(block, 100u);
  EXPECT_EQ(std::vector<uint8_t>(memory.GetData() + 100, memory.GetData() + 104),
            (std::vector<uint8_t>{0xEB, 0xCE, 0xED, 0xFE}));
  s.WriteInt(7);
  s.WriteInt(8);
  s.WriteAt(block, 0x11223344);
  EXPECT_EQ(s.Tell(), 112u);
  EXPECT_EQ(std::vector<uint8_t>(memory.GetData() + 100, memory.GetData() + 104),
            (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
  s.EndBlock(block);
  EXPECT_EQ(s.Tell(), 112u);
  EXPECT_EQ(TStream::GetU32(memory.GetData() + 100), 8u);
}

TEST(TStreamPosition, WriteAfterPartialReadAndLength) {
  Brov::DynamicBuffer memory(0, 512);
  TBuffer s(&memory, false);
  for (int32_t i = 0; i < 2000; ++i) s.WriteInt(i);
  s.Seek(0, 0);
  int32_t v = 0;
  s.ReadInt(v);
  s.ReadInt(v);
  EXPECT_EQ(s.GetLength(), 8000u);
  EXPECT_EQ(s.Tell(), 8u);
  s.WriteInt(-1);
  EXPECT_EQ(s.Tell(), 12u);
  s.ReadInt(v);
  EXPECT_EQ(v, 3);
  s.Seek(8, 0);
  s.ReadInt(v);
  EXPECT_EQ(v, -1);
  s.Seek(4, 2);
  s.ReadInt(v);
  EXPECT_EQ(v, 1999);
}

TEST(TStreamPosition, StepBackAfterRefillNeedsNoSeek) {
  Brov::DynamicBuffer memory(0, 512);
  CountingBuffer s(&memory, false);
  std::vector<uint8_t> data(10000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  s.Write(data.data(), 10000);
  s.Seek(0, 0);
  std::vector<uint8_t> chunk(100);
  // Read up to a point just past a refill, both after the buffer was used to its end and
  // after a read that left bytes unread.
  for (uint32_t end : {4200u, 4096u + 4090u}) {
    while (s.Tell() + 100 <= end) s.Read(chunk.data(), 100);
    s.Read(chunk.data(), end - s.Tell());
    s.seeks = 0;
    s.Seek(-16, 1);
    EXPECT_EQ(s.seeks, 0);
    uint8_t b[16];
    EXPECT_EQ(s.Read(b, 16), 16u);
    EXPECT_EQ(std::memcmp(b, data.data() + end - 16, 16), 0) << end;
  }
}

TEST(TStreamValues, RecordForms) {
  Brov::DynamicBuffer memory(0, 512);
  TBuffer s(&memory, false);
  s.WriteByte(9);
  s.WriteBool(true);
  s.WriteInt64(0x0102030405060708LL);
  s.WriteFloat(1.5f);
  s.Write(Brov::Vector3(1, 2, 3));
  s.WriteShort2(-1, 2);
  s.WriteInt2(-3, 4);
  s.Printf("%d-%s", 12, "ab");
  EXPECT_EQ(memory.GetSize(), 1u + 1 + 8 + 4 + 12 + 4 + 8 + 5);
  EXPECT_EQ(memory.GetData()[2], 0x08);

  s.Seek(0, 0);
  uint8_t b = 0;
  bool flag = false;
  int64_t big = 0;
  float f = 0;
  Brov::Vector3 v(0, 0, 0);
  int16_t a16 = 0, b16 = 0;
  int32_t a32 = 0, b32 = 0;
  s.ReadByte(b);
  s.ReadBool(flag);
  s.ReadInt64(big);
  s.ReadFloat(f);
  s.Read(v);
  s.ReadShort2(a16, b16);
  s.ReadInt2(a32, b32);
  EXPECT_EQ(b, 9);
  EXPECT_TRUE(flag);
  EXPECT_EQ(big, 0x0102030405060708LL);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(v.z, 3.0f);
  EXPECT_EQ(a16, -1);
  EXPECT_EQ(b32, 4);
  // A read at the end leaves the destination as it was.
  s.Seek(0, 2);
  int32_t untouched = 77;
  s.ReadInt(untouched);
  EXPECT_EQ(untouched, 77);
  EXPECT_TRUE(s.HadShortRead());
}

TEST(TStreamPosition, SeekPastEndIsRefused) {
  Brov::DynamicBuffer memory(0, 512);
  TBuffer s(&memory, false);
  s.WriteInt(5);
  const auto previousHook = Brov::ExceptionHandler::SetAssertHook([](const char*, int, const char*, const char*) { return false; });
  s.Seek(100, 0);
  Brov::ExceptionHandler::SetAssertHook(previousHook);
  EXPECT_EQ(s.Tell(), 4u);
}

}  // namespace
