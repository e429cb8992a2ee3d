/*
 * Pins down the size and sum computed for memory blocks and files, above all for inputs of a few
 * bytes, and how two checksums combine.
 */
#include "packages/Checksum.h"

#include <gtest/gtest.h>

#include <cstring>

#include "FolderTreeSupport.h"
#include "ResourceTestSupport.h"
#include "brov/base/files/File.h"

TEST(Checksum, BlocksAndTheirText) {
  struct Case {
    const char* bytes;
    const char* text;
  } cases[] = {
      {"abcdefgh", "8:1650218576"},
      {"abcdefghij", "8:1650218576"},  // trailing bytes are not counted
      {"abcd", "0:0"},                 // four bytes or fewer count nothing
      {"", "0:0"},
      {"abcde", "4:-926497597"},
  };
  for (const auto& c : cases) {
    const Checksum sum = ChecksumOfBlock(c.bytes, static_cast<uint32_t>(std::strlen(c.bytes)));
    // The text is the counted size, a colon and the sum as a signed 32-bit number, hence the minus
    // sign for "abcde".
    EXPECT_STREQ(sum.GetText().Text(), c.text) << c.bytes;
  }
}

TEST(Checksum, CombiningNeverGivesAZeroSum) {
  Checksum a, b;
  a.Set(4, 0xFFFFFFFFu);
  b.Set(4, 1);
  const Checksum c = a + b;
  // 0xFFFFFFFF + 1 wraps to 0 in 32 bits, and the result is 1 instead.
  EXPECT_EQ(c.sum, 1u);
  EXPECT_EQ(c.size, 8u);
  a.Add(b);
  EXPECT_TRUE(a == c);
  Checksum empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_FALSE(empty.IsSet());
}

TEST(Checksum, FileOfFourBytesCountsOneWordUnlikeABlock) {
  ResourceTest::TempRoot root;
  struct Case {
    const char* bytes;
    uint32_t size;
  } cases[] = {{"abc", 0}, {"abcd", 4}, {"abcdefg", 4}, {"abcdefghij", 8}};
  // "abcd" counts 4 bytes here but 0 as a block. Ten bytes round down to 8 and give the block's
  // sum.
  for (const auto& c : cases) {
    ResourceTest::WriteFile(root / "f.bin", c.bytes);
    Brov::File file;
    ASSERT_FALSE(file.Open((root / "f.bin").c_str(), Brov::File::kModeRead).Failed());
    const Checksum sum = ChecksumOfFile(file);
    EXPECT_EQ(sum.size, c.size) << c.bytes;
    if (c.size >= 8) {
      EXPECT_STREQ(sum.GetText().Text(), "8:1650218576");
    }
  }
  Brov::File closed;
  EXPECT_TRUE(ChecksumOfFile(closed).IsEmpty());
}
