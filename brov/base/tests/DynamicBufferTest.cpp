/*
 * Checks a growing byte buffer with one position shared by reads and writes. Writing past the end
 * extends it, while reading stops there and seeking beyond it is refused.
 */
#include "brov/base/DynamicBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(DynamicBuffer, WritesGrowAndReadsStopAtTheEnd) {
  Brov::DynamicBuffer b(0, 4);
  EXPECT_EQ(b.GetSize(), 0u);
  std::vector<uint8_t> data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(b.Write(data.data() + i * 100, 100, 1), 1u);
  EXPECT_EQ(b.GetSize(), 1000u);
  EXPECT_EQ(b.GetLength(), 1000u);
  EXPECT_EQ(b.GetCurrentPos(), 1000u);
  EXPECT_EQ(std::memcmp(b.GetData(), data.data(), 1000), 0);

  // Overwrite in the middle, then write across the end.
  ASSERT_TRUE(b.Seek(990));
  // From position 990, ten bytes overwrite old data and ten extend the size to 1010.
  const uint8_t ff[20] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(b.Write(ff, 1, 20), 20u);
  EXPECT_EQ(b.GetSize(), 1010u);

  ASSERT_TRUE(b.Seek(1000));
  uint8_t out[32] = {};
  EXPECT_EQ(b.Read(out, 1, 32), 10u);
  EXPECT_EQ(out[9], 0xFF);
  EXPECT_EQ(b.Read(out, 1, 32), 0u);
  EXPECT_FALSE(b.Seek(1011));
  EXPECT_EQ(b.GetCurrentPos(), 1010u);
  // Whole items only.
  ASSERT_TRUE(b.Seek(1005));
  // Five bytes remain, enough for one whole item of four. The answer counts bytes, whereas Write
  // above answered 1 for one item of a hundred.
  EXPECT_EQ(b.Read(out, 4, 2), 4u);
}

TEST(DynamicBuffer, ResetKeepsMemoryCleanFreesIt) {
  Brov::DynamicBuffer b(64, 512);
  b.Write("abc", 1, 3);
  const uint8_t* memory = b.GetData();
  b.Reset();
  EXPECT_EQ(b.GetSize(), 0u);
  EXPECT_EQ(b.GetCurrentPos(), 0u);
  b.Write("x", 1, 1);
  // The same address shows that Reset only rewound the buffer; Clean gives the memory up, yet the
  // buffer can be written again.
  EXPECT_EQ(b.GetData(), memory);
  b.Clean();
  EXPECT_EQ(b.GetData(), nullptr);
  EXPECT_EQ(b.GetSize(), 0u);
  EXPECT_EQ(b.Write("yz", 1, 2), 2u);
  EXPECT_EQ(b.GetData()[1], 'z');
}

}  // namespace
