/*
 * Checks Bitmap against values worked out by hand, from construction and ownership through
 * single-row conversions and blends to clipped drawing and downsampling. The row tests call the
 * row functions directly on small local arrays, so the bitmap there mainly supplies the format.
 * The drawing tests go through calls such as Blit, BlitConvert and Image and then read pixels
 * back. Expected words assume little-endian memory, where a 32-bit pixel 0xAARRGGBB lies as blue,
 * green, red, alpha.
 */
#include "brov/base/Bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "BitmapTestImages.h"

using Brov::Bitmap;
using Brov::PackedColor;
using Brov::Point;
using Brov::Rect;
using Brov::Size;
using BitmapTestImages::Pixel32;

namespace {

// Stores the word as it is, without blending or a bounds check, so x and y must lie inside a
// bitmap of 4 bytes per pixel.
void SetPixel32(Bitmap& b, int x, int y, uint32_t v) { std::memcpy(b.Row(y) + x * 4, &v, 4); }

// A 32-bit bitmap over a caller buffer with guard bytes on both sides, to show that nothing
// outside the pixels is touched.
struct Guarded {
  static constexpr int kGuard = 64;
  std::vector<uint8_t> buffer;
  Bitmap bitmap;
  Guarded(int width, int height, Bitmap::Format format = Bitmap::Format32) {
    const int bpp = format == Bitmap::Format24 ? 3 : format == Bitmap::Format16 ? 2 : 4;
    const int pitch = (width * bpp + 3) & ~3;
    // The pixels start as 0xEE too, so an untouched one reads 0xEEEEEEEE and not 0.
    buffer.assign(size_t(pitch) * height + 2 * kGuard, 0xEE);
    bitmap.Init(Size{width, height}, pitch, format, buffer.data() + kGuard, 0);
  }
  bool GuardsIntact() const {
    for (int i = 0; i < kGuard; ++i)
      if (buffer[i] != 0xEE || buffer[buffer.size() - 1 - i] != 0xEE) return false;
    return true;
  }
};

}  // namespace

// ---- Init, Free, constructors ----

TEST(BitmapInit, PitchAndDataSizeFromFormat) {
  Bitmap b;
  // A row of 3 pixels at 3 bytes is 9, padded to 12, and two rows make 24. Index 11 of row 1, read
  // below, is the last of these bytes, so the padding must be zero too.
  b.Init(Size{3, 2}, 0, Bitmap::Format24, nullptr, 0);
  EXPECT_EQ(b.Pitch(), 12);
  EXPECT_EQ(b.DataSize(), 24u);
  EXPECT_EQ(b.BytesPerPixel(), 3);
  ASSERT_NE(b.Pixels(), nullptr);
  EXPECT_TRUE(b.OwnsPixels());
  EXPECT_EQ(b.Row(1)[11], 0);  // new pixels are zero

  b.Init(Size{3, 1}, 0, Bitmap::Format16, nullptr, 0);
  EXPECT_EQ(b.Pitch(), 8);
  b.Init(Size{5, 1}, 0, Bitmap::Format8, nullptr, 0);
  EXPECT_EQ(b.Pitch(), 8);
}

TEST(BitmapInit, DataSizeBelowRowsLeavesEmptyBitmap) {
  std::vector<uint8_t> buffer(100);
  Bitmap b;
  // Four rows of 16 bytes need 64. With 63 the buffer is not taken, and even the width reads 0
  // afterwards.
  b.Init(Size{4, 4}, 16, Bitmap::Format32, buffer.data(), 63);
  EXPECT_EQ(b.GetFormat(), Bitmap::FormatData);
  EXPECT_EQ(b.Pixels(), nullptr);
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.DataSize(), 0u);
}

TEST(BitmapInit, InvalidSizesGiveNoPixels) {
  struct Case {
    Size size;
    int pitch;
  } cases[] = {
      {{0, 4}, 0}, {{4, 0}, 0}, {{-3, 4}, 0}, {{4, -1}, 0},
      {{4, 4}, 15},  // pitch below width × bytes per pixel
  };
  for (const Case& c : cases) {
    Bitmap b;
    b.Init(c.size, c.pitch, Bitmap::Format32, nullptr, 0);
    EXPECT_EQ(b.Pixels(), nullptr) << c.size.width << "x" << c.size.height << " pitch " << c.pitch;
    EXPECT_FALSE(b.OwnsPixels());
  }
}

TEST(BitmapInit, GivenBufferIsUsedAndNeverFreed) {
  uint8_t buffer[64] = {};
  {
    Bitmap b(Size{4, 4}, Bitmap::Format32, buffer);
    EXPECT_EQ(b.Pixels(), buffer);
    EXPECT_FALSE(b.OwnsPixels());
    // The colour lies in memory as 03 02 01 FF, so byte 0 is blue and byte 63 is the alpha of the
    // last pixel. Finding 3 at byte 0 in the end also shows that Init does not clear a buffer it
    // is given.
    b.ColorFill(0xFF010203);
    b.Init(Size{2, 2}, 0, Bitmap::Format32, buffer, 0);  // re-Init frees nothing given
  }
  // Still ours after the bitmap is gone.
  EXPECT_EQ(buffer[63], 0xFF);
  EXPECT_EQ(buffer[0], 0x03);
}

TEST(BitmapInit, NoPixelsValueSetsSizeAndFormatOnly) {
  // NoPixels() takes the place of the buffer address, because a null there makes the bitmap
  // allocate its own pixels. The pitch is still computed: 8 x 3 = 24.
  Bitmap b(Size{8, 2}, Bitmap::Format24, Bitmap::NoPixels());
  EXPECT_EQ(b.Width(), 8);
  EXPECT_EQ(b.Height(), 2);
  EXPECT_EQ(b.GetFormat(), Bitmap::Format24);
  EXPECT_EQ(b.Pitch(), 24);
  EXPECT_EQ(b.Pixels(), nullptr);
  EXPECT_FALSE(b.OwnsPixels());
}

TEST(BitmapInit, ImagesOverTheDecodeLimitAreRefused) {
  Bitmap b;
  b.Init(Size{16384, 16384}, 0, Bitmap::Format32, nullptr, 0);  // 1 GiB
  EXPECT_EQ(b.Pixels(), nullptr);
  // 64-bit arithmetic: this pitch times height does not fit 32 bits.
  b.Init(Size{0x40000000, 0x7FFFFFFF}, 0, Bitmap::Format8, nullptr, 0);
  EXPECT_EQ(b.Pixels(), nullptr);
  // Here the pitch alone overflows: 0x7FFFFFFF x 4 = 0x1FFFFFFFC, which cut to 32 signed bits
  // would be -4.
  b.Init(Size{0x7FFFFFFF, 1}, 0, Bitmap::Format32, nullptr, 0);
  EXPECT_EQ(b.Pixels(), nullptr);
}

TEST(BitmapInit, FreeAndInvalidFormatLeaveEmptyBitmap) {
  Bitmap b(Size{2, 2}, Bitmap::Format32, nullptr);
  ASSERT_NE(b.CreatePalette(), nullptr);
  b.Free();
  EXPECT_EQ(b.GetFormat(), Bitmap::FormatData);
  EXPECT_EQ(b.Palette(), nullptr);
  EXPECT_EQ(b.Pitch(), 0);
  b.Init(Size{2, 2}, 0, Bitmap::Format(9), nullptr, 0);
  EXPECT_EQ(b.GetFormat(), Bitmap::FormatData);
  EXPECT_EQ(b.Pixels(), nullptr);
  uint8_t byte = 7;
  b.FillRow(&byte, 0xFFFFFFFF, 1, 0);  // every operation of the empty bitmap is a no-op
  EXPECT_EQ(byte, 7);
}

TEST(BitmapInit, SubRectangleConstructorKeepsPitchAndClipsToSource) {
  Bitmap source(Size{4, 4}, Bitmap::Format32, nullptr);
  // Each pixel names its place: the two hex digits of the low byte are row and column, so 0x21 is
  // row 2, column 1.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) SetPixel32(source, x, y, 0xFF000000u | uint32_t(y * 16 + x));
  // Two pixels need only 8 bytes, yet the pitch stays 16 as in the source. Pixel (1, 1) is source
  // row 2 + 1, column 1 + 1, hence 0x32.
  Bitmap part(source, Rect{1, 2, 2, 2});
  EXPECT_EQ(part.Pitch(), 16);
  EXPECT_EQ(Pixel32(part, 0, 0), 0xFF000021u);
  EXPECT_EQ(Pixel32(part, 1, 1), 0xFF000032u);

  Bitmap outside(source, Rect{3, 3, 2, 2});  // reaches past the source: only the inside copied
  EXPECT_EQ(Pixel32(outside, 0, 0), 0xFF000033u);
  EXPECT_EQ(Pixel32(outside, 1, 1), 0u);
}

TEST(BitmapInit, CreateCopiesInsideRectanglesAndZeroesOthers) {
  Bitmap source(Size{5, 3}, Bitmap::Format24, nullptr);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 15; ++x) source.Row(y)[x] = uint8_t(y * 15 + x + 1);
  std::unique_ptr<Bitmap> part(Bitmap::Create(source, Rect{1, 1, 3, 2}));
  EXPECT_EQ(part->Pitch(), 12);
  EXPECT_EQ(part->GetFormat(), Bitmap::Format24);
  EXPECT_EQ(part->Row(0)[0], 15 + 3 + 1);
  EXPECT_EQ(part->Row(1)[8], 30 + 3 + 8 + 1);

  // Each rectangle overlaps the source in part but sticks out on the left, right or bottom. Unlike
  // the sub-rectangle constructor, Create then copies nothing at all, though it still allocates
  // the pixels.
  const Rect bad[] = {{-1, 0, 2, 2}, {4, 0, 2, 2}, {0, 2, 2, 2}};
  for (const Rect& r : bad) {
    std::unique_ptr<Bitmap> b(Bitmap::Create(source, r));
    ASSERT_NE(b->Pixels(), nullptr);
    for (uint32_t i = 0; i < b->DataSize(); ++i) ASSERT_EQ(b->Pixels()[i], 0) << r.x;
  }
  std::unique_ptr<Bitmap> empty(Bitmap::Create(source, Rect{0, 0, 2, 0}));
  EXPECT_EQ(empty->Pixels(), nullptr);
}

TEST(BitmapInit, RectIntersect) {
  struct Case {
    Rect a, b, want;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
      {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},
      {{0, 0, 10, 10}, {20, 0, 5, 5}, {20, 0, 0, 5}},
      {{-5, -5, 10, 10}, {0, 0, 100, 100}, {0, 0, 5, 5}},
  };
  for (const Case& c : cases) {
    // The start is the larger of the two, the end the smaller, and a negative extent becomes 0. In
    // the third case x = 20 and the width is min(10, 25) - 20 = -10, so 0, while the height stays
    // 5. One zero extent is therefore enough to make the result empty.
    const Rect r = c.a.Intersect(c.b);
    EXPECT_EQ(r.x, c.want.x);
    EXPECT_EQ(r.y, c.want.y);
    EXPECT_EQ(r.width, c.want.width);
    EXPECT_EQ(r.height, c.want.height);
  }
}

// ---- row operations ----

TEST(BitmapRows, ConversionsWidenWithoutFillingLowBits) {
  // The 1 x 1 size does not limit row calls: the length comes from the count argument, so three
  // pixels are read here.
  Bitmap b16(Size{1, 1}, Bitmap::Format16, nullptr);
  // Full red, green and blue. Widening shifts up and leaves the low bits 0: 31 << 3 = 0xF8 and 63
  // << 2 = 0xFC, never 0xFF.
  const uint16_t words[] = {0xF800, 0x07E0, 0x001F};
  uint32_t out[3];
  b16.ReadRow32(reinterpret_cast<uint8_t*>(out), reinterpret_cast<const uint8_t*>(words), 3);
  EXPECT_EQ(out[0], 0xFFF80000u);
  EXPECT_EQ(out[1], 0xFF00FC00u);
  EXPECT_EQ(out[2], 0xFF0000F8u);

  Bitmap b32(Size{1, 1}, Bitmap::Format32, nullptr);
  const uint8_t bgr[] = {1, 2, 3, 4, 5, 6};
  b32.FromRow24(reinterpret_cast<uint8_t*>(out), bgr, 2);
  EXPECT_EQ(out[0], 0xFF030201u);
  EXPECT_EQ(out[1], 0xFF060504u);
  b32.FromRow16(reinterpret_cast<uint8_t*>(out), reinterpret_cast<const uint8_t*>(words), 1);
  EXPECT_EQ(out[0], 0xFFF80000u);

  Bitmap b24(Size{1, 1}, Bitmap::Format24, nullptr);
  b24.ReadRow32(reinterpret_cast<uint8_t*>(out), bgr, 1);
  EXPECT_EQ(out[0], 0xFF030201u);
  uint8_t three[3];
  b24.FromRow16(three, reinterpret_cast<const uint8_t*>(words), 1);
  EXPECT_EQ(three[0], 0);
  EXPECT_EQ(three[2], 0xF8);

  uint16_t narrow[2];
  const uint8_t blueRed[] = {0xFF, 0x00, 0x00, 0x07, 0x07, 0xFF};
  b16.FromRow24(reinterpret_cast<uint8_t*>(narrow), blueRed, 2);
  EXPECT_EQ(narrow[0], 0x001F);
  EXPECT_EQ(narrow[1], 0xF820);  // green 7 >> 2 = 1, blue 7 >> 3 = 0
}

TEST(BitmapRows, CopiesAndPlainFills) {
  Bitmap b32(Size{1, 1}, Bitmap::Format32, nullptr);
  // The middle word decides: with alpha 0 a blend would leave the zero in dst, whereas the other
  // two would be copied onto alpha 0 even by a blend.
  uint32_t src[3] = {0x12345678, 0x00ABCDEF, 0x80808080}, dst[3] = {};
  b32.CopyRow(reinterpret_cast<uint8_t*>(dst), reinterpret_cast<uint8_t*>(src), 3);
  EXPECT_EQ(std::memcmp(src, dst, sizeof src), 0);
  std::memset(dst, 0, sizeof dst);
  b32.FromRow32(reinterpret_cast<uint8_t*>(dst), reinterpret_cast<uint8_t*>(src), 3);
  EXPECT_EQ(std::memcmp(src, dst, sizeof src), 0);  // alpha kept, no blending

  // FillRow of 32-bit formats does not blend; byte step 0 is adjacent pixels.
  uint32_t row[6] = {1, 1, 1, 1, 1, 1};
  b32.FillRow(reinterpret_cast<uint8_t*>(row), 0x40112233, 2, 0);
  EXPECT_EQ(row[0], 0x40112233u);
  EXPECT_EQ(row[1], 0x40112233u);
  EXPECT_EQ(row[2], 1u);
  b32.FillRow(reinterpret_cast<uint8_t*>(row + 2), 0xFF000000, 2, 8);  // every other pixel
  EXPECT_EQ(row[2], 0xFF000000u);
  EXPECT_EQ(row[3], 1u);
  EXPECT_EQ(row[4], 0xFF000000u);
  EXPECT_EQ(row[5], 1u);

  Bitmap b16(Size{1, 1}, Bitmap::Format16, nullptr);
  uint16_t words[5] = {};
  b16.FillRow(reinterpret_cast<uint8_t*>(words), 0xFFFF0000, 3, 0);
  EXPECT_EQ(words[0], 0xF800);
  EXPECT_EQ(words[2], 0xF800);
  EXPECT_EQ(words[3], 0);
}

TEST(BitmapRows, FormatsWithoutLayoutDoNothing) {
  for (Bitmap::Format f : {Bitmap::Format8, Bitmap::FormatData}) {
    Bitmap b;
    b.Init(Size{4, 1}, 4, f, nullptr, f == Bitmap::FormatData ? 16 : 0);
    uint8_t dst[16], src[16];
    // Different bytes in dst and src let the loop below catch a copy as well as a fill. The arrays
    // hold four pixels of 4 bytes, the widest layout.
    std::memset(dst, 0x11, sizeof dst);
    std::memset(src, 0x22, sizeof src);
    b.ReadRow32(dst, src, 4);
    b.FillRow(dst, 0xFFFFFFFF, 4, 0);
    b.BlendFillRow(dst, 0xFFFFFFFF, 4, 0);
    b.CopyRow(dst, src, 4);
    b.FromRow16(dst, src, 4);
    b.FromRow24(dst, src, 4);
    b.FromRow32(dst, src, 4);
    b.BlendFromRow32(dst, src, 4);
    for (uint8_t v : dst) ASSERT_EQ(v, 0x11) << "format " << f;
  }
}

// Hand-computed blends. s = alpha + 1.
TEST(BitmapRows, BlendFormulas) {
  // Fill and Row stand for FillRow and FromRow32, which overwrite at 32 bits but blend at 24 and
  // 16, so their cases below expect blended values.
  enum Op { BlendFill, Fill, BlendRow, Row };
  // At 32 bits the mix also depends on the destination's alpha. Onto alpha 255 with colour alpha
  // 0x7F, s = 128 and red is 0x20 + (0xC0 - 0x20) x 128 / 256 = 0x70. Onto alpha 128 with colour
  // alpha 0x40, s = 65, but the expected colour fits a weight of 96: green is 255 x 96 / 256 = 95
  // = 0x5F. A half transparent destination thus counts for less.
  struct Case {
    const char* what;
    Bitmap::Format format;
    Op op;
    uint32_t dst;  // pixel: 32-bit word, 0x00RRGGBB for 24 bits, 16-bit word
    // At 24 bits, alpha 0x3F gives s = 64. Green is (80 x 64 + 100 x 192) / 256 = 95 in the row
    // call but (80 x 64 + 100 x 191) / 256 = 94 in the fill, so sharing one formula between them
    // would change results.
    uint32_t colour;
    // The expected 16-bit words fit two terms that are cut separately before they are added. Blue
    // 0xFF at s = 64 onto 31 gives 255 x 64 / 2048 = 7 and 31 x 192 / 256 = 23, so 30, whereas
    // cutting only the sum would give 31.
    uint32_t want;
  } cases[] = {
      {"32 alpha 0 leaves", Bitmap::Format32, BlendFill, 0x80102030, 0x00FFFFFF, 0x80102030},
      {"32 alpha 255 overwrites", Bitmap::Format32, BlendFill, 0x80102030, 0xFF445566, 0xFF445566},
      {"32 onto alpha 0 copies", Bitmap::Format32Alpha, BlendFill, 0x00102030, 0x80AABBCC,
       0x80AABBCC},
      {"32 onto alpha 255: w = s", Bitmap::Format32, BlendFill, 0xFF204060, 0x7FC08040,
       0xFF706050},
      {"32 onto alpha 128", Bitmap::Format32Alpha, BlendFill, 0x80FF0010, 0x4000FF80, 0xA19F5F3A},
      {"32 row alpha 0 leaves", Bitmap::Format32, BlendRow, 0x80102030, 0x00FFFFFF, 0x80102030},
      {"32 row onto alpha 0 copies", Bitmap::Format32, BlendRow, 0x00102030, 0x80AABBCC,
       0x80AABBCC},
      {"32 row onto alpha 255", Bitmap::Format32, BlendRow, 0xFF204060, 0x7FC08040, 0xFF706050},
      {"32 row onto alpha 128", Bitmap::Format32, BlendRow, 0x80FF0010, 0x4000FF80, 0xA19F5F3A},
      {"24 row uses 256 - s", Bitmap::Format24, BlendRow, 0x3264C8, 0x3FA05028, 0x4D5FA0},
      {"24 fill uses 255 - s", Bitmap::Format24, BlendFill, 0x3264C8, 0x3FA05028, 0x4D5E9F},
      {"24 FillRow blends too", Bitmap::Format24, Fill, 0x3264C8, 0x3FA05028, 0x4D5E9F},
      {"24 alpha 0 leaves", Bitmap::Format24, BlendFill, 0x3264C8, 0x00FFFFFF, 0x3264C8},
      {"24 alpha 255 overwrites", Bitmap::Format24, BlendRow, 0x3264C8, 0xFF010203, 0x010203},
      {"24 FromRow32 blends", Bitmap::Format24, Row, 0x3264C8, 0x3FA05028, 0x4D5FA0},
      {"16 fill /2048 /1024 /2048", Bitmap::Format16, BlendFill, 0xFFFF, 0x3F8040FF, 0xDE7E},
      {"16 FillRow blends too", Bitmap::Format16, Fill, 0xFFFF, 0x3F8040FF, 0xDE7E},
      {"16 row as the fill", Bitmap::Format16, BlendRow, 0xFFFF, 0x3F8040FF, 0xDE7E},
      {"16 FromRow32 blends", Bitmap::Format16, Row, 0xFFFF, 0x3F8040FF, 0xDE7E},
      {"16 alpha 0 leaves", Bitmap::Format16, BlendFill, 0x1234, 0x00FFFFFF, 0x1234},
      {"16 alpha 255 overwrites", Bitmap::Format16, BlendRow, 0x1234, 0xFFFF0000, 0xF800},
  };
  for (const Case& c : cases) {
    Bitmap b(Size{1, 1}, c.format, nullptr);
    const int bpp = b.BytesPerPixel();
    uint8_t px[4] = {};
    for (int i = 0; i < bpp; ++i) px[i] = uint8_t(c.dst >> (8 * i));
    uint8_t src[4];
    for (int i = 0; i < 4; ++i) src[i] = uint8_t(c.colour >> (8 * i));
    switch (c.op) {
      case BlendFill: b.BlendFillRow(px, c.colour, 1, 0); break;
      case Fill: b.FillRow(px, c.colour, 1, 0); break;
      case BlendRow: b.BlendFromRow32(px, src, 1); break;
      case Row: b.FromRow32(px, src, 1); break;
    }
    uint32_t got = 0;
    for (int i = 0; i < bpp; ++i) got |= uint32_t(px[i]) << (8 * i);
    EXPECT_EQ(got, c.want) << c.what << std::hex << " got 0x" << got;
  }
}

// ---- drawing ----

TEST(BitmapDraw, BlitBlendsAndBlitConvertCopies32BitSources) {
  Bitmap source(Size{2, 2}, Bitmap::Format32Alpha, nullptr);
  source.ColorFill(0x7FC08040);
  Bitmap a(Size{2, 2}, Bitmap::Format32, nullptr), b(Size{2, 2}, Bitmap::Format32, nullptr);
  a.ColorFill(0xFF204060);
  b.ColorFill(0xFF204060);
  const Rect all{0, 0, 2, 2};
  a.Blit(source, Point{0, 0}, all, 0, all);
  b.BlitConvert(source, Point{0, 0}, all, 0, all);
  EXPECT_EQ(Pixel32(a, 1, 1), 0xFF706050u);
  EXPECT_EQ(Pixel32(b, 1, 1), 0x7FC08040u);
}

TEST(BitmapDraw, OnlyBlitConvertKeepsPlaceOfRectangleOutsideSource) {
  Bitmap source(Size{4, 4}, Bitmap::Format32, nullptr);
  source.ColorFill(0xFF0000FF);
  SetPixel32(source, 0, 0, 0xFFFF0000);
  // The rectangle begins one pixel above and left of the source. Blit cuts it to the 2 x 2 overlap
  // and puts that at (2, 2). BlitConvert keeps the offset, so source pixel (0, 0) lands at 2 + 1 =
  // 3 and (1, 1) at 4.
  const Rect rect{-1, -1, 3, 3}, clip{0, 0, 8, 8};
  Bitmap blit(Size{8, 8}, Bitmap::Format32, nullptr), convert(Size{8, 8}, Bitmap::Format32, nullptr);
  blit.Blit(source, Point{2, 2}, rect, 0, clip);
  convert.BlitConvert(source, Point{2, 2}, rect, 0, clip);
  EXPECT_EQ(Pixel32(blit, 2, 2), 0xFFFF0000u);
  EXPECT_EQ(Pixel32(blit, 4, 4), 0u);  // two rows and columns only
  EXPECT_EQ(Pixel32(convert, 2, 2), 0u);
  EXPECT_EQ(Pixel32(convert, 3, 3), 0xFFFF0000u);
  EXPECT_EQ(Pixel32(convert, 4, 4), 0xFF0000FFu);
  EXPECT_EQ(Pixel32(convert, 5, 5), 0u);
}

TEST(BitmapDraw, ConvertsByTheSourceFormat) {
  Bitmap s24(Size{1, 1}, Bitmap::Format24, nullptr), s16(Size{1, 1}, Bitmap::Format16, nullptr);
  s24.Row(0)[2] = 0x80;  // red
  s16.Row(0)[1] = 0x07;  // green bits 8-10
  s16.Row(0)[0] = 0xE0;
  Bitmap d(Size{2, 1}, Bitmap::Format32, nullptr);
  const Rect one{0, 0, 1, 1}, clip{0, 0, 2, 1};
  d.Blit(s24, Point{0, 0}, one, 0, clip);
  d.BlitConvert(s16, Point{1, 0}, one, 0, clip);
  EXPECT_EQ(Pixel32(d, 0, 0), 0xFF800000u);
  EXPECT_EQ(Pixel32(d, 1, 0), 0xFF00FC00u);
}

TEST(BitmapDraw, NothingDrawnOutsideClipOrFromFormatsWithoutLayout) {
  Bitmap source(Size{4, 4}, Bitmap::Format32, nullptr);
  source.ColorFill(0xFFFFFFFF);
  Bitmap indexed(Size{4, 4}, Bitmap::Format8, nullptr), data;
  data.Init(Size{4, 4}, 0, Bitmap::FormatData, nullptr, 64);
  Bitmap d(Size{8, 8}, Bitmap::Format32, nullptr);
  d.Blit(source, Point{0, 0}, Rect{0, 0, 4, 4}, 0, Rect{4, 4, 4, 4});
  d.BlitConvert(source, Point{6, 6}, Rect{0, 0, 4, 4}, 0, Rect{0, 0, 4, 4});
  d.Blit(indexed, Point{0, 0}, Rect{0, 0, 4, 4}, 0, Rect{0, 0, 8, 8});
  d.BlitConvert(data, Point{0, 0}, Rect{0, 0, 4, 4}, 0, Rect{0, 0, 8, 8});
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(Pixel32(d, x, y), 0u);
}

TEST(BitmapDraw, ClipLargerThanBitmapStaysInside) {
  Bitmap source(Size{6, 6}, Bitmap::Format32, nullptr);
  source.ColorFill(0xFFABCDEF);
  const Rect huge{-100, -100, 1000, 1000};
  const Point points[] = {{-3, -3}, {2, 2}, {-10, 1}, {3, -2}};
  for (const Point& at : points) {
    for (bool convert : {false, true}) {
      Guarded g(4, 4);
      // The whole source, a rectangle larger than it on all sides, and one past its lower right
      // corner with only 2 x 2 pixels inside.
      const Rect rects[] = {{0, 0, 6, 6}, {-2, -2, 10, 10}, {4, 4, 5, 5}};
      for (const Rect& r : rects) {
        if (convert) g.bitmap.BlitConvert(source, at, r, 0, huge);
        else g.bitmap.Blit(source, at, r, 0, huge);
      }
      g.bitmap.PutPixelClipped(Point{4, 0}, 0xFFFFFFFF, huge);
      g.bitmap.PutPixelClipped(Point{-1, 3}, 0xFFFFFFFF, huge);
      g.bitmap.PutPixelClipped(Point{0, 4}, 0xFFFFFFFF, huge);
      EXPECT_TRUE(g.GuardsIntact()) << at.x << "," << at.y << " convert " << convert;
    }
  }
  Guarded g(4, 4);
  // The source covers columns and rows -3 to 2, so (2, 2) gets its last pixel and (3, 3) keeps the
  // 0xEE filling.
  g.bitmap.Blit(source, Point{-3, -3}, Rect{0, 0, 6, 6}, 0, huge);
  EXPECT_EQ(Pixel32(g.bitmap, 2, 2), 0xFFABCDEFu);
  EXPECT_NE(Pixel32(g.bitmap, 3, 3), 0xFFABCDEFu);
}

TEST(BitmapDraw, PutPixelClippedFillsOnePixelInsideClip) {
  Bitmap d(Size{4, 4}, Bitmap::Format24, nullptr);
  d.PutPixelClipped(Point{1, 1}, 0xFF112233, Rect{0, 0, 2, 2});
  d.PutPixelClipped(Point{2, 2}, 0xFF112233, Rect{0, 0, 2, 2});
  // Pixel 1 of a row takes bytes 3 to 5, blue first. Byte 6 belongs to its neighbour and must stay
  // 0.
  EXPECT_EQ(d.Row(1)[3], 0x33);
  EXPECT_EQ(d.Row(1)[5], 0x11);
  EXPECT_EQ(d.Row(2)[6], 0);
  EXPECT_EQ(d.Row(1)[6], 0);
}

TEST(BitmapDraw, ColorFillAndImage) {
  Bitmap d(Size{3, 2}, Bitmap::Format32, nullptr);
  d.ColorFill(0xFFFFFFFF);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) ASSERT_EQ(Pixel32(d, x, y), 0xFFFFFFFFu);

  Bitmap over(Size{3, 2}, Bitmap::Format32Alpha, nullptr);
  over.ColorFill(0xFF102030);
  SetPixel32(over, 1, 0, 0x00000000);  // transparent: the white stays
  d.Image(over, Point{0, 0}, 0);
  EXPECT_EQ(Pixel32(d, 0, 0), 0xFF102030u);
  EXPECT_EQ(Pixel32(d, 1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel32(d, 2, 1), 0xFF102030u);
}

TEST(BitmapDraw, DownsampleAveragesBoxes) {
  Bitmap src(Size{256, 256}, Bitmap::Format32Alpha, nullptr);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      uint8_t* p = src.Row(y) + x * 4;
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = uint8_t((x * 7 + y * 3) & 255);
      p[3] = uint8_t((x ^ y) & 255);
    }
  std::unique_ptr<Bitmap> small(src.Downsample(64, 64));
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->GetFormat(), Bitmap::Format32Alpha);
  for (int oy : {0, 17, 63})
    for (int ox : {0, 40, 63})
      for (int j = 0; j < 4; ++j) {
        // Recomputes the box behind one output pixel, 256 / 64 = 4 pixels each way. The shift by 4
        // divides by its 16 pixels and rounds down, for alpha as for the colours.
        uint32_t sum = 0;
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 4; ++x) sum += src.Row(oy * 4 + y)[(ox * 4 + x) * 4 + j];
        ASSERT_EQ(small->Row(oy)[ox * 4 + j], sum >> 4) << ox << "," << oy << " byte " << j;
      }
  std::unique_ptr<Bitmap> strip(src.Downsample(256, 1));
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->Row(0)[1], 127);  // the average of y = 0..255 is 127.5

  // Refused sizes return null: 100 does not divide 256, 512 would enlarge, and 0 is empty.
  EXPECT_EQ(src.Downsample(100, 100), nullptr);
  EXPECT_EQ(src.Downsample(512, 256), nullptr);
  EXPECT_EQ(src.Downsample(0, 64), nullptr);
  Bitmap odd(Size{6, 4}, Bitmap::Format24, nullptr);
  // 6 / 2 = 3 and 4 / 2 = 2 leave no remainder, yet the call is refused, so even division alone is
  // not enough.
  EXPECT_EQ(odd.Downsample(2, 2), nullptr);
  Bitmap indexed(Size{4, 4}, Bitmap::Format8, nullptr);
  EXPECT_EQ(indexed.Downsample(2, 2), nullptr);
}
