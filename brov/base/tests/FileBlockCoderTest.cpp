/*
 * Tests the coder that shrinks blocks of up to 16384 bytes by replacing frequent byte pairs with
 * byte values the data does not use. Round trips cover sizes around the coder's limits with text,
 * constant and random data. Fixed examples pin down the exact coded form, and damaged blocks check
 * that the decoder answers -1 instead of running on. A block that gains nothing is stored as it
 * is, and a result as long as the input is the sole sign of that, so callers must compare lengths
 * before they decode.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "brov/base/files/File.h"

using Brov::File;

namespace {

// A given seed yields the same bytes on each run, and different seeds give the garbage test
// different blocks.
std::vector<uint8_t> Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

std::vector<uint8_t> Text(size_t n) {
  static const char* words[] = {"track ", "kuid ", "<kuid:523:1000> ", "category-region ", "AU ", "0.25,\n", "mesh "};
  std::vector<uint8_t> v;
  std::mt19937 rng(7);
  while (v.size() < n) {
    const char* w = words[rng() % 7];
    v.insert(v.end(), w, w + std::char_traits<char>::length(w));
  }
  // The last word usually runs past n, so the text is cut to the exact size.
  v.resize(n);
  return v;
}

std::vector<uint8_t> RoundTrip(const std::vector<uint8_t>& in, int* codedLen) {
  std::vector<uint8_t> coded(in.size() + 1);
  int n = File::CompressBlock(coded.data(), in.data(), static_cast<int>(in.size()));
  *codedLen = n;
  std::vector<uint8_t> out(File::kBlockSize);
  // Stored bytes carry no pair table and must not go to the decoder, which would read plain data
  // as one.
  if (n == static_cast<int>(in.size())) {  // stored: the copy is the data
    EXPECT_TRUE(std::equal(in.begin(), in.end(), coded.begin()));
    return in;
  }
  int m = File::DecompressBlock(out.data(), coded.data(), n);
  EXPECT_GE(m, 0);
  // A refused block becomes an empty result, so the comparison in the caller fails as well.
  out.resize(m < 0 ? 0 : static_cast<size_t>(m));
  return out;
}

}  // namespace

TEST(FileBlockCoder, RoundTripsAcrossSizesAndKinds) {
  // The sizes sit just below, at and above 2048 and end at the full block.
  for (size_t size : {1u, 7u, 2047u, 2048u, 2049u, 4100u, 16383u, 16384u}) {
    for (int kind = 0; kind < 3; ++kind) {
      std::vector<uint8_t> in = kind == 0 ? Text(size) : kind == 1 ? std::vector<uint8_t>(size, 'x') : Random(size, 42);
      int coded = 0;
      EXPECT_EQ(RoundTrip(in, &coded), in) << "size " << size << " kind " << kind;
      // Coding must never make a block longer, whatever the data.
      EXPECT_LE(coded, static_cast<int>(size));
      if (kind == 2) {
        // Random bytes have too few repeated pairs to pay for a table.
        EXPECT_EQ(coded, static_cast<int>(size)) << "random data is stored";
      } else if (size >= 2048) {
        EXPECT_LT(coded, static_cast<int>(size) / 2);
      }
    }
  }
}

TEST(FileBlockCoder, EdgeCases) {
  uint8_t dummy[4] = {};
  EXPECT_EQ(File::CompressBlock(dummy, dummy, 0), 0);
  EXPECT_EQ(File::DecompressBlock(dummy, dummy, 0), 0);

  // Every 2048-byte stretch uses all 256 byte values: nothing is gained, the block is stored.
  std::vector<uint8_t> all(File::kBlockSize);
  // 7 is odd, so i * 7 modulo 256 takes 256 different values over any 256 consecutive i, and no
  // byte value is left over to stand for a pair.
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> coded(all.size());
  EXPECT_EQ(File::CompressBlock(coded.data(), all.data(), static_cast<int>(all.size())), File::kBlockSize);
  EXPECT_EQ(coded, all);

  // A full coded block decodes to exactly 16384 bytes.
  std::vector<uint8_t> same(File::kBlockSize, 0x20);
  int n = File::CompressBlock(coded.data(), same.data(), File::kBlockSize);
  // If the block had been stored, decoding it below would make no sense, so the test stops here.
  ASSERT_LT(n, File::kBlockSize);
  std::vector<uint8_t> out(File::kBlockSize);
  EXPECT_EQ(File::DecompressBlock(out.data(), coded.data(), n), File::kBlockSize);
  EXPECT_EQ(out, same);
}

// Each round of replacement halves the data: 32 bytes become 16, 8, 4 and then 2 codes. The pair
// table makes up most of the 16 bytes of output.
TEST(FileBlockCoder, ExactOutputOfSmallInput) {
  // "ab" sixteen times: (a,b) becomes 254, then (254,254) 253, (253,253) 252, (252,252) 251;
  // the data is two 251 codes.
  std::string in;
  for (int i = 0; i < 16; ++i) in += "ab";
  const std::vector<uint8_t> expected = {0xFE, 0xFB, 0x03, 0xFC, 0xFC, 0xFD, 0xFD, 0xFE,
                                         0xFE, 0x61, 0x62, 0x80, 0x00, 0x02, 0xFB, 0xFB};
  std::vector<uint8_t> coded(in.size());
  int n = File::CompressBlock(coded.data(), in.data(), static_cast<int>(in.size()));
  coded.resize(static_cast<size_t>(n));
  EXPECT_EQ(coded, expected);
}

TEST(FileBlockCoder, DecodesHandBuiltNestedPairs) {
  // Codes 0..253 stand for themselves; 254 = (255, 'c'), 255 = ('a', 'b').
  const uint8_t block[] = {0xFE, 0xFE, 0x01, 0xFF, 'c', 'a', 'b', 0x00, 0x02, 0xFE, 'A'};
  char out[16] = {};
  // Code 254 opens into 255 and c, and 255 into a and b, which gives abc; the plain A makes it
  // four characters.
  EXPECT_EQ(File::DecompressBlock(out, block, sizeof block), 4);
  EXPECT_EQ(std::string(out, 4), "abcA");
}

TEST(FileBlockCoder, DamagedBlocksAreRefused) {
  const uint8_t good[] = {0xFE, 0xFE, 0x01, 0xFF, 'c', 'a', 'b', 0x00, 0x02, 0xFE, 'A'};
  char out[16];
  // Every truncation fails cleanly.
  for (int len = 1; len < static_cast<int>(sizeof good); ++len)
    EXPECT_EQ(File::DecompressBlock(out, good, len), -1) << len;
  // Output beyond the destination's capacity.
  EXPECT_EQ(File::DecompressBlock(out, good, sizeof good, 3), -1);
  // A pair table that loops: 254 = (255, x), 255 = (254, x).
  const uint8_t loop[] = {0xFE, 0xFE, 0x01, 0xFF, 'x', 0xFE, 'x', 0x00, 0x01, 0xFE};
  // The left half of each pair leads back to the other, so no plain byte is ever reached and the
  // output capacity cannot end the expansion. The decoder has to notice the endless nesting
  // itself.
  EXPECT_EQ(File::DecompressBlock(out, loop, sizeof loop), -1);
  // A code expanding to itself on the right produces without end: stopped by the capacity.
  const uint8_t self[] = {0xFE, 0xFE, 0x00, 'a', 0xFE, 0x80, 0x00, 0x01, 0xFE};
  std::vector<uint8_t> big(File::kBlockSize);
  EXPECT_EQ(File::DecompressBlock(big.data(), self, sizeof self), -1);
  // Runs describing more than 256 codes.
  const uint8_t over[] = {0xFE, 0xFE, 0x05, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(File::DecompressBlock(out, over, sizeof over), -1);
  // Random garbage never crashes.
  for (uint32_t seed = 0; seed < 200; ++seed) {
    auto junk = Random(64 + seed, seed);
    int r = File::DecompressBlock(big.data(), junk.data(), static_cast<int>(junk.size()));
    // Garbage may happen to decode, so either -1 or a length within the block is accepted.
    EXPECT_LE(r, File::kBlockSize);
  }
}
