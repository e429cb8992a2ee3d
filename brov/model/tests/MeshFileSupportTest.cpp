/*
 * Tests the padded-string and size-mark helpers against exact bytes, on disk and in memory. A
 * string is stored as a 32-bit length word, low byte first, then its bytes, and the tests check
 * both the text a read gives and the position it leaves. ReadEveryForm sends the same bytes
 * through the file and memory readers into raw buffers, String and PString, so one table holds for
 * all of them. The later tests cover UTF-16 text, lengths that must throw, and sizes filled in
 * after the data they measure.
 */
#include "brov/model/MeshFileSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "brov/base/Alloc.h"
#include "brov/base/Exception.h"
#include "brov/base/files/File.h"
#include "brov/base/files/MemoryFile.h"
#include "brov/base/PString.h"
#include "brov/base/String.h"
#include "TempFolder.h"

using Brov::File;
using Brov::MemoryFile;
using Brov::MeshFileSupport;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Every reading form on the same bytes: text read and bytes consumed, one entry per form.
struct Reading {
  std::string form;
  std::string text;
  uint32_t consumed;
};

// The bytes go to the path first because the file forms open it. Each form gets a newly opened
// source, so its Tell after the read is the number of bytes that form consumed.
std::vector<Reading> ReadEveryForm(const Bytes& bytes, const std::string& path) {
  std::vector<Reading> out;
  WriteAll(path, bytes);
  auto viaFile = [&](const char* form, auto read) {
    File f;
    EXPECT_FALSE(f.Open(path.c_str(), File::kModeRead).Failed());
    // Braced initialisers are evaluated from left to right, so the read is done before Tell is
    // asked.
    out.push_back({form, read(f), f.Tell()});
  };
  auto viaMemory = [&](const char* form, auto read) {
    MemoryFile m(bytes.data(), static_cast<uint32_t>(bytes.size()), false, 0);
    out.push_back({form, read(m), m.Tell()});
  };
  auto buffer = [](auto& source) {
    // A null pointer asks the reader to allocate the buffer, which the caller then frees through
    // Brov::Alloc.
    char* b = nullptr;
    MeshFileSupport::ReadPaddedString(source, &b);
    std::string s = b;
    Brov::Alloc::Delete(b);
    return s;
  };
  auto string = [](auto& source) {
    // The target starts with a text, so a reader that left it alone for a null or empty string
    // would show up as "old".
    Brov::String s("old");
    MeshFileSupport::ReadPaddedString(source, s);
    return std::string(s.Text() ? s.Text() : "");
  };
  auto pstring = [](auto& source) {
    Brov::PString s("old");
    MeshFileSupport::ReadPaddedString(source, s);
    return std::string(s.Text() ? s.Text() : "");
  };
  viaFile("file buffer", buffer);
  viaFile("file String", string);
  viaFile("file PString", pstring);
  viaMemory("memory buffer", buffer);
  viaMemory("memory String", string);
  viaMemory("memory PString", pstring);
  viaMemory("memory caller buffer", [](MemoryFile& m) {
    // The buffer is full of x's, so the text ends in the right place only if the reader writes the
    // terminator itself.
    char b[16] = "xxxxxxxxxxxxxxx";
    return std::string(MeshFileSupport::ReadPaddedString(m, b, sizeof b));
  });
  return out;
}

}  // namespace

TEST(MeshFileSupport, PaddedStringsWrittenAndReadThroughEveryForm) {
  testsupport::TempFolder dir("mesh-strings");
  struct Case {
    const char* text;
    Bytes stored;
  };
  // The length word counts the padded bytes, not the characters: "abc" takes 4 with one zero,
  // "abcd" takes 4 with no terminator at all, and "abcde" takes 8 with three zeros. Null and empty
  // have no bytes after the word and differ only in its value, 0 or 0xFFFFFFFF.
  const Case cases[] = {
      {nullptr, {0, 0, 0, 0}},
      {"", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"abc", {4, 0, 0, 0, 'a', 'b', 'c', 0}},
      {"abcd", {4, 0, 0, 0, 'a', 'b', 'c', 'd'}},
      {"abcde", {8, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    {
      // The inner scope ends the File before its bytes are read back below.
      File f;
      ASSERT_FALSE(f.Open(dir.File("w.bin").c_str(), File::kModeWrite).Failed());
      MeshFileSupport::WritePaddedString(f, c.text);
    }
    EXPECT_EQ(ReadAll(dir.File("w.bin")), c.stored);
    // A byte after the string shows that nothing past it is read.
    for (const Reading& r : ReadEveryForm(Join(c.stored, {0x5A}), dir.File("r.bin"))) {
      // The difference between null and empty is lost on reading: both give an empty text.
      EXPECT_EQ(r.text, c.text ? c.text : "") << r.form;
      EXPECT_EQ(r.consumed, c.stored.size()) << r.form;
    }
  }
}

TEST(MeshFileSupport, NullBufferReadHoldsTheStoredZerosAndATerminator) {
  const Bytes bytes{8, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0, 0, 0};
  MemoryFile m(bytes.data(), static_cast<uint32_t>(bytes.size()), false, 0);
  char* b = nullptr;
  ASSERT_EQ(MeshFileSupport::ReadPaddedString(m, &b), b);
  // Nine bytes: five characters, three stored zeros and the added terminator.
  EXPECT_EQ(std::string(b, 9), std::string("abcde\0\0\0\0", 9));
  Brov::Alloc::Delete(b);
}

TEST(MeshFileSupport, WideTextsAreDecodedIntoTheCodePage) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string text;
    uint32_t consumed;
  };
  // Bit 0x40000000 marks UTF-16 text and the remaining bits count bytes, so 0x40000004 is two
  // units and 4 + 4 = 8 bytes are consumed. One unit that cannot be converted empties the whole
  // text, the good 'a' before it included, yet all its bytes are still consumed.
  const Case cases[] = {
      {"two characters", Join(Le32(0x40000004), {'a', 0, 'b', 0}), "ab", 8},
      {"flag alone", Le32(0x40000000), "", 4},
      {"e acute", Join(Le32(0x40000002), {0xE9, 0x00}), "\xE9", 6},
      {"a character the page lacks", Join(Le32(0x40000004), {'a', 0, 0x2D, 0x4E}), "", 8},
      {"unpaired surrogate", Join(Le32(0x40000004), {'a', 0, 0x00, 0xD8}), "", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFile m(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), false, 0);
    Brov::String s;
    MeshFileSupport::ReadPaddedString(m, s);
    EXPECT_EQ(std::string(s.Text() ? s.Text() : ""), c.text);
    EXPECT_EQ(m.Tell(), c.consumed);
  }
}

TEST(MeshFileSupport, LongWideTextIsConsumedWholeAndItsStartDecoded) {
  // 1500 UTF-16 characters (3000 bytes), then a u32 that must be read as the next field.
  Bytes bytes = Le32(0x40000000u | 3000u);
  for (int i = 0; i < 1500; ++i) {
    bytes.push_back(static_cast<uint8_t>('a' + i % 26));
    bytes.push_back(0);
  }
  bytes = Join(bytes, Le32(0x12345678));
  MemoryFile m(bytes.data(), static_cast<uint32_t>(bytes.size()), false, 0);
  Brov::String s;
  MeshFileSupport::ReadPaddedString(m, s);
  // The decoded part stops at 2046 / 2 = 1023 characters, so the last one has index 1022, and 1022
  // % 26 = 8 makes it 'i'.
  ASSERT_EQ(std::string(s.Text()).size(), 1023u) << "the first 2046 bytes";
  EXPECT_EQ(s.Text()[1022], static_cast<char>('a' + 1022 % 26));
  // The other 954 bytes of the text must be skipped too, or this read would return letters instead
  // of the marker.
  uint32_t next = 0;
  ASSERT_TRUE(m.Read(next));
  EXPECT_EQ(next, 0x12345678u);
}

TEST(MeshFileSupport, LengthsTheDataOrBufferCannotHoldThrow) {
  testsupport::TempFolder dir("mesh-strings");
  // Each length claims more than follows it: 16 bytes against 4, a huge count with the wide bit
  // clear against 4, and 16 wide bytes against 2.
  const Bytes pastEnd = Join(Le32(16), {'a', 'b', 'c', 'd'});
  const Bytes huge = Join(Le32(0xBFFFFFFFu), {'a', 'b', 'c', 'd'});
  const Bytes wide = Join(Le32(0x40000010u), {'a', 0});
  for (const Bytes* bytes : {&pastEnd, &huge, &wide}) {
    MemoryFile m(bytes->data(), static_cast<uint32_t>(bytes->size()), false, 0);
    char* b = nullptr;
    EXPECT_THROW(MeshFileSupport::ReadPaddedString(m, &b), Brov::FileEx);
    EXPECT_EQ(b, nullptr) << "nothing allocated";
    WriteAll(dir.File("d.bin"), *bytes);
    File f;
    ASSERT_FALSE(f.Open(dir.File("d.bin").c_str(), File::kModeRead).Failed());
    Brov::PString p;
    EXPECT_THROW(MeshFileSupport::ReadPaddedString(f, p), Brov::FileEx);
  }
  // Nine characters do not fit into eight bytes with their terminator; eight bytes hold seven.
  const Bytes nine = Join(Le32(12), {'1', '2', '3', '4', '5', '6', '7', '8', '9', 0, 0, 0});
  MemoryFile m(nine.data(), static_cast<uint32_t>(nine.size()), false, 0);
  // The old content must survive the throw, which shows that the size is checked before anything
  // is copied.
  char small[8] = "keepme";
  EXPECT_THROW(MeshFileSupport::ReadPaddedString(m, small, sizeof small), Brov::FileEx);
  EXPECT_STREQ(small, "keepme");
  // A buffer handed in without its size is refused before anything is read.
  char* unknown = small;
  MemoryFile m3(nine.data(), static_cast<uint32_t>(nine.size()), false, 0);
  EXPECT_THROW(MeshFileSupport::ReadPaddedString(m3, &unknown), Brov::FileEx);
  EXPECT_EQ(m3.Tell(), 0u);
  const Bytes seven = Join(Le32(4), {'1', '2', '3', '4'});
  MemoryFile m2(seven.data(), static_cast<uint32_t>(seven.size()), false, 0);
  // Size 5 is the exact fit: four characters and the terminator.
  EXPECT_STREQ(MeshFileSupport::ReadPaddedString(m2, small, 5), "1234");
}

TEST(MeshFileSupport, SizeMarksArePatchedAndLeaveTheFileAtItsEnd) {
  testsupport::TempFolder dir("mesh-marks");
  const std::string path = dir.File("m.bin");
  {
    File f;
    ASSERT_FALSE(f.Open(path.c_str(), File::kModeWrite).Failed());
    f.Write("xy", 2, 1);
    // The mark is the position of a four-byte slot, here 2, just after "xy". Data begins at 6, and
    // five bytes of it end at 11.
    const uint32_t mark = MeshFileSupport::MarkSizePos(f);
    EXPECT_EQ(mark, 2u);
    f.Write("12345", 5, 1);
    MeshFileSupport::WriteSizeAtMark(f, mark);
    EXPECT_EQ(f.Tell(), 11u);
    // A caller that moved back before patching still ends at the end of the file.
    const uint32_t inner = MeshFileSupport::MarkSizePos(f);
    f.Write("abc", 3, 1);
    // The size is measured up to the current position, not the end of the file. The slot is at 11
    // and its data starts at 15, so a seek to 16 stores 1 although three bytes were written. The
    // position then returns to 18, and the "!" lands after "abc".
    f.Seek(static_cast<long>(inner + 4 + 1), Brov::FileSeekBegin);
    MeshFileSupport::WriteSizeAtMark(f, inner);
    EXPECT_EQ(f.Tell(), 18u);
    f.Write("!", 1, 1);
  }
  const Bytes expect{'x', 'y', 5, 0, 0, 0, '1', '2', '3', '4', '5', 1, 0, 0, 0, 'a', 'b', 'c', '!'};
  EXPECT_EQ(ReadAll(path), expect);
}
