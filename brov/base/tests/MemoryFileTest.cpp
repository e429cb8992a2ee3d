/*
 * Loads Brov::MemoryFile from an open File, from a path and from a block in memory, then checks
 * its text, size, cursor and result codes. The fixture gives each test a folder of its own; Put
 * writes an input there and returns the path that the test opens. Inputs that must fail are
 * covered next to those that load.
 */
#include "brov/base/files/MemoryFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class MemoryFileTest : public ::testing::Test {
 protected:
  // mkdir fails on an existing folder, so leftovers go first. The process id and test name keep
  // parallel runs apart, and the closing slash lets Put join names directly.
  void SetUp() override {
    dir = ::testing::TempDir() + "memfile-" + std::to_string(::getpid()) + "-" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::filesystem::remove_all(dir);
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // The temporary stream is destroyed at the end of its statement, so the bytes are flushed and
  // the file closed before the path is returned.
  std::string Put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir + name, std::ios::binary) << bytes;
    return dir + name;
  }
  std::string dir;
};

}  // namespace

TEST_F(MemoryFileTest, RestOfAnOpenFileWithItsName) {
  const std::string path = Put("a.txt", "header:body text");
  Brov::File f;
  ASSERT_FALSE(f.Open(path.c_str(), Brov::File::kModeRead).Failed());
  char skip[7];
  // The result counts items, not bytes: 1 for the seven bytes of "header:". Nine of the 16 bytes
  // remain for the memory file.
  ASSERT_EQ(f.Read(skip, 1, 7), 1u);
  Brov::MemoryFile m(f, false, 0);
  ASSERT_TRUE(m.IsOpen());
  EXPECT_EQ(m.Size(), 9u);
  EXPECT_STREQ(m.Text(), "body text");
  EXPECT_STREQ(m.Name(), path.c_str());
  m.Close();
  EXPECT_STREQ(m.Name(), "");
  EXPECT_FALSE(m.IsOpen());
}

TEST_F(MemoryFileTest, ByPathAndTypedReads) {
  // The explicit length 13 keeps the embedded zeros. Little-endian, the bytes hold 1, then
  // 0x3FC00000 (1.5f), then -1, then a single 07.
  const std::string path = Put("n.bin", std::string("\x01\x00\x00\x00\x00\x00\xC0\x3F\xFF\xFF\xFF\xFF\x07", 13));
  Brov::MemoryFile m;
  EXPECT_FALSE(m.OpenFile(path.c_str(), Brov::File::kModeRead, false, 0).Failed());
  uint32_t u = 0;
  float f = 0;
  int32_t i = 0;
  EXPECT_TRUE(m.Read(u));
  EXPECT_EQ(u, 1u);
  EXPECT_TRUE(m.Read(f));
  EXPECT_FLOAT_EQ(f, 1.5f);
  EXPECT_TRUE(m.Read(i));
  EXPECT_EQ(i, -1);
  EXPECT_FALSE(m.Read(i));  // one byte left
  // A read that fails leaves its target as it was.
  EXPECT_EQ(i, -1);
  // From the end the offset counts backwards: 13 - 1 = 12. The origin 9 on the next line leaves
  // the position there.
  EXPECT_EQ(m.Seek(1, Brov::FileSeekEnd), 12u);
  EXPECT_EQ(m.Seek(0, static_cast<Brov::FileSeek>(9)), 12u);
  EXPECT_EQ(m.OpenFile((dir + "missing").c_str(), Brov::File::kModeRead, false, 0).Code(), Brov::File::RES_FILENOTFOUND);
  Put("empty", "");
  EXPECT_EQ(m.OpenFile((dir + "empty").c_str(), Brov::File::kModeRead, false, 0).Code(), Brov::File::RES_UNKNOWN);
}

TEST_F(MemoryFileTest, Utf16TextIsConverted) {
  // "Grüße\n" in UTF-16LE with its mark.
  const std::string wide("\xFF\xFEG\0r\0\xFC\0\xDF\0e\0\n\0", 14);
  Brov::MemoryFile m;
  EXPECT_FALSE(m.OpenFile(Put("w.txt", wide).c_str(), Brov::File::kModeRead, true, 0).Failed());
  // The literal is split because the hex escape would otherwise take the "e" as a further digit.
  EXPECT_STREQ(m.Text(), "Gr\xFC\xDF" "e\n");
  EXPECT_EQ(m.Size(), 6u);
  // Not asked for text: the bytes as they are.
  EXPECT_FALSE(m.OpenFile(Put("w2.txt", wide).c_str(), Brov::File::kModeRead, false, 0).Failed());
  EXPECT_EQ(m.Size(), 14u);
  // Only the mark fails.
  EXPECT_TRUE(m.OpenFile(Put("mark.txt", "\xFF\xFE").c_str(), Brov::File::kModeRead, true, 0).Failed());
  // Over a block: converted into an owned copy, or used in place.
  ASSERT_TRUE(m.Open(wide.data(), static_cast<uint32_t>(wide.size()), true, 0));
  EXPECT_STREQ(m.Text(), "Gr\xFC\xDF" "e\n");
  // Without a mark there is nothing to convert, so Data() points at this array, which must outlive
  // its use through m.
  const char plain[] = "plain";
  ASSERT_TRUE(m.Open(plain, 5, true, 0));
  EXPECT_EQ(m.Data(), reinterpret_cast<const uint8_t*>(plain));
  EXPECT_FALSE(m.Open(plain, 0, true, 0));
}

TEST_F(MemoryFileTest, ForgedCompressedSizeAllocatesOnlyWhatArrives) {
  // A "CFIL" header claiming 4 GiB over one stored block of 3 bytes.
  const std::string forged("CFIL\x01\x01\x00\x00\xFF\xFF\xFF\xFF\x03\x80" "abc", 17);
  Brov::MemoryFile m;
  EXPECT_EQ(m.OpenFile(Put("forged.bin", forged).c_str(), Brov::File::kModeRead, false, 0).Code(),
            Brov::File::RES_UNKNOWN);
  EXPECT_FALSE(m.IsOpen());
}
