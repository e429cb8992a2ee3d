// Display format descriptors and the processor's decoding of every colour format into 32-bit
// pixels, DXT blocks worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "brov/gfx/DisplayFormat.h"
#include "brov/gfx/PixelConverter.h"

namespace {

using Brov::Bitmap;
using Brov::DisplayFormat;
using Brov::PixelConverter;

uint32_t PixelAt(const Bitmap& b, int x, int y) {
  const unsigned char* p = b.Row(y) + 4 * x;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::vector<uint32_t> DecodeAll(const std::vector<unsigned char>& data, int format, int w, int h) {
  std::unique_ptr<Bitmap> b(PixelConverter::Decode(data.data(), data.size(), format, w, h));
  std::vector<uint32_t> out;
  if (!b) return out;
  EXPECT_EQ(b->GetFormat(), Bitmap::Format32Alpha);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.push_back(PixelAt(*b, x, y));
  return out;
}

TEST(DisplayFormat, SetFillsTheDescriptorFromTheTable) {
  struct Case {
    int id;
    uint8_t expected[12];
  } cases[] = {
      {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {20, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {-1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {1, {1, 32, 16, 8, 8, 8, 0, 8, 24, 8, 0, 0}},
      {8, {8, 16, 11, 5, 5, 6, 0, 5, 0, 0, 0, 0}},
      {10, {10, 32, 0, 8, 0, 8, 0, 8, 0, 1, 0, 0}},
      {14, {14, 16, 0, 16, 0, 16, 0, 16, 0, 0, 0, 0}},
      {16, {16, 8, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0}},
      {18, {18, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24}},
  };
  for (const Case& c : cases) {
    DisplayFormat f;
    f.redShift = 99;  // every byte is set, not only the known ones
    f.Set(c.id);
    const uint8_t got[12] = {f.id, f.bitsPerPixel, f.redShift, f.redBits, f.greenShift, f.greenBits,
                             f.blueShift, f.blueBits, f.alphaShift, f.alphaBits, f.reserved, f.depthBits};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(got[i], c.expected[i]) << "id " << c.id << " byte " << i;
  }
}

TEST(DisplayFormat, ImageBytesPadRowsAndCountBlocks) {
  EXPECT_EQ(DisplayFormat::ImageBytes(5, 3, 2), 2u * 12u);  // 9-byte rows padded to 12
  EXPECT_EQ(DisplayFormat::ImageBytes(13, 1, 1), 4u);
  EXPECT_EQ(DisplayFormat::ImageBytes(10, 5, 5), 4u * 8u);  // 2 x 2 blocks
  EXPECT_EQ(DisplayFormat::ImageBytes(12, 1, 1), 16u);
  EXPECT_EQ(DisplayFormat::ImageBytes(0, 4, 4), 0u);
}

TEST(PixelConverter, Dxt1BlocksInBothColourModes) {
  // c0 = 0x8410 (r 16, g 32, b 16 -> 132, 130, 132 by bit replication) > c1 = black: two
  // interpolated colours, rounded to nearest. Pixels 0-3 take indices 0, 1, 2, 3.
  const std::vector<unsigned char> four = {0x10, 0x84, 0x00, 0x00, 0xE4, 0x00, 0x00, 0x00};
  EXPECT_EQ(DecodeAll(four, 10, 4, 1), (std::vector<uint32_t>{0xFF848284, 0xFF000000, 0xFF585758, 0xFF2C2B2C}));
  // c0 = blue <= c1 = red: index 2 is the midpoint, index 3 transparent black.
  const std::vector<unsigned char> three = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0x00, 0x00, 0x00};
  EXPECT_EQ(DecodeAll(three, 10, 4, 1), (std::vector<uint32_t>{0xFF0000FF, 0xFFFF0000, 0xFF800080, 0x00000000}));
}

TEST(PixelConverter, Dxt3TakesExplicitAlphaAndAlwaysFourColours) {
  // Alpha nibbles 0, 15, 8, 0; colours blue and red with c0 < c1 still interpolate.
  const std::vector<unsigned char> block = {0xF0, 0x08, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
  EXPECT_EQ(DecodeAll(block, 11, 4, 2), (std::vector<uint32_t>{0x000000FF, 0xFFFF0000, 0x885500AA, 0x00AA0055,
                                                               0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF}));
}

TEST(PixelConverter, Dxt5InterpolatesAlphaInBothModes) {
  // a0 255 > a1 0: eight values; indices 0, 1, 2, 7 for pixels 0-3. White colour block.
  const std::vector<unsigned char> eight = {255, 0, 0x88, 0x0E, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(DecodeAll(eight, 12, 4, 1), (std::vector<uint32_t>{0xFFFFFFFF, 0x00FFFFFF, 0xDBFFFFFF, 0x24FFFFFF}));
  // a0 0 <= a1 255: six values plus 0 and 255; indices 5, 6, 7, 2.
  const std::vector<unsigned char> six = {0, 255, 0xF5, 0x05, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(DecodeAll(six, 12, 4, 1), (std::vector<uint32_t>{0xCCFFFFFF, 0x00FFFFFF, 0xFFFFFFFF, 0x33FFFFFF}));
}

TEST(PixelConverter, SmallLevelsAreCutFromOneBlock) {
  // Pixels 4 and 5 (second row) take indices 3 and 2.
  const std::vector<unsigned char> block = {0x10, 0x84, 0x00, 0x00, 0xE4, 0x0B, 0x00, 0x00};
  EXPECT_EQ(DecodeAll(block, 10, 2, 2), (std::vector<uint32_t>{0xFF848284, 0xFF000000, 0xFF2C2B2C, 0xFF585758}));
  EXPECT_EQ(DecodeAll(block, 10, 1, 1), (std::vector<uint32_t>{0xFF848284}));
  // Too few bytes for the image decode nothing.
  EXPECT_TRUE(DecodeAll({0x10, 0x84, 0, 0}, 10, 1, 1).empty());
}

TEST(PixelConverter, EveryPlainFormatDecodesOnePixel) {
  struct Case {
    int format;
    std::vector<unsigned char> bytes;  // one row of one pixel, padded to 4 bytes
    uint32_t expected;
  } cases[] = {
      {1, {0x11, 0x22, 0x33, 0x44}, 0x44332211}, {2, {0x11, 0x22, 0x33, 0x44}, 0x44112233},
      {3, {0x11, 0x22, 0x33, 0x00}, 0xFF332211}, {4, {0x11, 0x22, 0x33, 0x00}, 0xFF112233},
      {5, {0x11, 0x22, 0x33, 0x00}, 0xFF332211}, {6, {0x11, 0x22, 0x33, 0x00}, 0xFF112233},
      {7, {0xFF, 0xFF, 0, 0}, 0xFFFFFFFF},       {7, {0x0F, 0x8F, 0, 0}, 0x88FF00FF},
      {8, {0xFF, 0xFF, 0, 0}, 0xFFFFFFFF},       {8, {0x10, 0x84, 0, 0}, 0xFF848284},
      {9, {0xFF, 0x7F, 0, 0}, 0xFFFFFFFF},       {9, {0x10, 0x42, 0, 0}, 0xFF848484},
      {13, {0xFF, 0, 0, 0}, 0xFFFFFFFF},         {13, {0x40, 0, 0, 0}, 0xFF404040},
      {14, {0xFF, 0xFF, 0, 0}, 0xFFFFFFFF},      {14, {0x34, 0x12, 0, 0}, 0xFF121212},
      {15, {0xFF, 0xFF, 0, 0}, 0xFFFFFFFF},      {15, {0x40, 0x80, 0, 0}, 0x80404040},
      {16, {0xFF, 0, 0, 0}, 0xFFFFFFFF},         {16, {0x80, 0, 0, 0}, 0x80FFFFFF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecodeAll(c.bytes, c.format, 1, 1), (std::vector<uint32_t>{c.expected})) << "format " << c.format;
  for (int depth : {17, 18, 19, 0, 20})
    EXPECT_TRUE(DecodeAll({0, 0, 0, 0}, depth, 1, 1).empty()) << "format " << depth << " has no colours";
}

TEST(PixelConverter, EncodePacksIntoTheTargetFormat) {
  Bitmap argb(Brov::Size{2, 1}, Bitmap::Format32Alpha, nullptr);
  const unsigned char pixels[8] = {0x33, 0x22, 0x11, 0x80, 0xFF, 0xFF, 0xFF, 0xFF};  // 0x80112233, white
  std::memcpy(argb.Pixels(), pixels, 8);
  struct Case {
    int format;
    std::vector<unsigned char> expected;
  } cases[] = {
      {2, {0x11, 0x22, 0x33, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}},
      {5, {0x33, 0x22, 0x11, 0xFF, 0xFF, 0xFF, 0, 0}},
      {8, {0x06, 0x11, 0xFF, 0xFF}},  // r 0x11>>3 = 2, g 0x22>>2 = 8, b 0x33>>3 = 6: 0x1106
      {16, {0x80, 0xFF, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> out(c.expected.size(), 0);
    ASSERT_TRUE(PixelConverter::Encode(argb, c.format, out.data(), out.size())) << c.format;
    EXPECT_EQ(out, c.expected) << "format " << c.format;
  }
  std::vector<unsigned char> out(16);
  EXPECT_FALSE(PixelConverter::Encode(argb, 10, out.data(), out.size())) << "no block compression";
}

}  // namespace
