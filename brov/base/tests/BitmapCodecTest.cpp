/*
 * Decodes small TGA, BMP, PCX and JPEG images built in memory and compares pixels, indices and
 * palettes with values worked out by hand, then loads and saves real files. The image builders
 * come from BitmapTestImages, Decode hands their bytes to the codec, and BitmapFolder puts them on
 * disk for the Load and Save tests. Expected pixels are 0xAARRGGBB words. Refused input must also
 * leave the bitmap in FormatData, which the rejection tests check along with the result.
 */
#include "brov/base/BitmapCodec.h"
#include "brov/base/PString.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <utility>

#include "BitmapTestImages.h"
#include "TempFolder.h"

using Brov::Bitmap;
using namespace BitmapTestImages;
namespace Codec = Brov::BitmapCodec;
namespace fs = std::filesystem;

namespace {

// With eightBit set, palette images keep their indices; otherwise the result has 32 bits per
// pixel. The size passed is exactly the vector's, so a cut file ends where its bytes do.
bool Decode(Bitmap& b, Codec::Kind kind, const Bytes& file, bool eightBit = false) {
  return Codec::Decode(b, kind, file.data(), file.size(), eightBit);
}

// Rows of 24-bit pixels given as 0xRRGGBB words, stored blue, green, red.
Bytes Bgr(std::initializer_list<uint32_t> colours) {
  Bytes b;
  for (uint32_t c : colours) {
    b.push_back(uint8_t(c));
    b.push_back(uint8_t(c >> 8));
    b.push_back(uint8_t(c >> 16));
  }
  return b;
}

// A 4 × 2 24-bit image whose first stored row is red, second blue.
const Bytes kTwoRows = Bgr({0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000,  //
                            0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF});

// A colour map or palette whose entry 1 is pure red and entry 2 (0x10, 0x20, 0x30).
Bytes TgaMap() {
  // 256 entries of three bytes, black unless set below.
  Bytes m(768, 0);
  // Entry 1 starts at byte 3 and its red comes third, at byte 5.
  m[3 + 2] = 0xFF;                            // entry 1: blue, green, red
  m[6] = 0x30, m[7] = 0x20, m[8] = 0x10;      // entry 2
  return m;
}

// A temporary folder for one test. Write and Path take names relative to it and answer full paths.
class BitmapFolder {
 public:
  BitmapFolder() : path_(folder_.Path()) {}
  std::string Write(const std::string& name, const Bytes& bytes) const {
    const fs::path p = path_ / name;
    // A name may contain folders, such as "v1.2/x.tga", so they are made first.
    fs::create_directories(p.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before its path is returned.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                            std::streamsize(bytes.size()));
    return p.string();
  }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  const fs::path& Root() const { return path_; }

 private:
  // Must stay declared before path_: members are initialised in this order, and path_ is made from
  // the folder's path.
  testsupport::TempFolder folder_{"brov-bitmap"};
  fs::path path_;
};

// A file that does not open gives an empty result.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// ---- palette images of the three formats ----

// Decoded to eight bits, a palette image keeps its indices and its palette (entries stored
// blue, green, red, 0; an entry the file does not give is black); decoded to 32 bits, each
// pixel is its entry's colour, opaque, and an index past the palette is black.
TEST(BitmapCodec, PaletteImagesKeepTheirIndicesOrBecomeTheirColours) {
  // BMP entries take four bytes, so entry 1 covers bytes 4 to 7 with its red at byte 6.
  Bytes bmpPalette(16 * 4, 0x55);  // 16 entries of grey 0x55 ...
  bmpPalette[4] = 0, bmpPalette[5] = 0, bmpPalette[6] = 0xFF, bmpPalette[7] = 0;  // ... entry 1 pure red
  Bytes pcxPalette(768, 0);  // red, green, blue
  // PCX entries are three bytes with red first, so entry 1 has its red at byte 3 and entry 5
  // starts at byte 15.
  pcxPalette[3] = 0xFF;                                             // entry 1 pure red
  pcxPalette[15] = 0x10, pcxPalette[16] = 0x20, pcxPalette[17] = 0x30;  // entry 5
  struct Case {
    const char* what;
    Codec::Kind kind;
    Bytes file;
    std::vector<uint8_t> indices;                    // the one row at eight bits
    std::vector<std::pair<int, uint32_t>> entries;   // palette entries as 0x00RRGGBB words
    int blackFrom;                                   // entries from here on are all zero (or 256)
    std::vector<uint32_t> pixels;                    // the one row at 32 bits, 0xAARRGGBB
  } cases[] = {
      // A colour map of 256 entries: 1 pure red, 2 (0x10, 0x20, 0x30).
      {"tga", Codec::Tga, Tga(1, 1, 24, 8, 4, 1, 0x20, TgaMap(), {1, 2, 0, 1}), {1, 2, 0, 1},
       {{0, 0x000000}, {1, 0xFF0000}, {2, 0x102030}}, 256,
       {0xFFFF0000u, 0xFF102030u, 0xFF000000u, 0xFFFF0000u}},
      // A palette of 16 entries; index 200 lies past it.
      {"bmp", Codec::Bmp, Bmp(4, 1, 8, bmpPalette, {1, 0, 200, 1}, 16), {1, 0, 200, 1},
       {{0, 0x555555}, {1, 0xFF0000}, {15, 0x555555}}, 16,
       {0xFFFF0000u, 0xFF555555u, 0xFF000000u, 0xFFFF0000u}},
      // A run of three 5s, then a 1.
      {"pcx", Codec::Pcx, Pcx(4, 1, {0xC3, 5, 1}, pcxPalette), {5, 5, 5, 1},
       {{0, 0x000000}, {1, 0xFF0000}, {5, 0x102030}}, 256,
       {0xFF102030u, 0xFF102030u, 0xFF102030u, 0xFFFF0000u}},
  };
  // Both decodes go into the same bitmap, so the second also shows that the palette and format of
  // the first are replaced.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bitmap b;
    ASSERT_TRUE(Decode(b, c.kind, c.file, true));
    EXPECT_EQ(b.GetFormat(), Bitmap::Format8);
    for (size_t x = 0; x < c.indices.size(); ++x) EXPECT_EQ(b.Row(0)[x], c.indices[x]) << x;
    ASSERT_NE(b.Palette(), nullptr);
    for (const auto& [entry, rgb] : c.entries) {
      // In the decoded palette an entry takes four bytes whatever the file used, and blue comes
      // first.
      const uint8_t* e = b.Palette() + entry * 4;
      EXPECT_EQ(uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0], rgb) << "entry " << entry;
    }
    // Entry 1 whole, its fourth byte included.
    const uint8_t red[4] = {0x00, 0x00, 0xFF, 0x00};
    EXPECT_EQ(std::memcmp(b.Palette() + 4, red, 4), 0);
    // Counts the bytes that are not zero: for the BMP case from byte 16 * 4 = 64 on. With
    // blackFrom at 256 the loop does not run.
    int set = 0;
    for (int i = c.blackFrom * 4; i < 1024; ++i) set += b.Palette()[i] != 0;
    EXPECT_EQ(set, 0) << "bytes set past the file's entries";

    ASSERT_TRUE(Decode(b, c.kind, c.file, false));
    EXPECT_EQ(b.GetFormat(), Bitmap::Format32);
    EXPECT_EQ(b.Palette(), nullptr);
    for (size_t x = 0; x < c.pixels.size(); ++x) EXPECT_EQ(Pixel32(b, int(x), 0), c.pixels[x]) << x;
  }
}

// ---- TGA ----

TEST(BitmapTga, DescriptorGivesRowOrder) {
  // Bit 0x20 says that the first stored row is the top one; without it the rows run from the
  // bottom up. The red row is stored first, so it comes out on top for 0x20 and at the bottom for
  // 0.
  for (int descriptor : {0x00, 0x20}) {
    Bitmap b;
    ASSERT_TRUE(Decode(b, Codec::Tga, Tga(2, 0, 0, 24, 4, 2, descriptor, {}, kTwoRows, 3)));
    EXPECT_EQ(b.GetFormat(), Bitmap::Format32);
    // Four pixels of four bytes each.
    EXPECT_EQ(b.Pitch(), 16);
    const uint32_t top = descriptor ? 0xFFFF0000u : 0xFF0000FFu;
    EXPECT_EQ(Pixel32(b, 0, 0), top) << "descriptor " << descriptor;
    EXPECT_EQ(Pixel32(b, 3, 1), descriptor ? 0xFF0000FFu : 0xFFFF0000u);
  }
}

TEST(BitmapTga, SixteenAndThirtyTwoBitPixels) {
  // Words of five bits per colour, low byte first: 00 7C is 0x7C00, red at 31.
  Bytes words = {0x00, 0x7C, 0x00, 0xFC, 0xE0, 0x03, 0x1F, 0x00};  // red, red + bit 15, green, blue
  Bitmap b;
  ASSERT_TRUE(Decode(b, Codec::Tga, Tga(2, 0, 0, 16, 4, 1, 0x20, {}, words)));
  EXPECT_EQ(b.GetFormat(), Bitmap::Format32);
  // The five bits become the upper bits of the byte and the rest stay zero: 31 << 3 is 0xF8, not
  // 0xFF. Bit 15 makes no difference, so the second pixel is just as opaque.
  EXPECT_EQ(Pixel32(b, 0, 0), 0xFFF80000u);
  EXPECT_EQ(Pixel32(b, 1, 0), 0xFFF80000u);
  EXPECT_EQ(Pixel32(b, 2, 0), 0xFF00F800u);
  EXPECT_EQ(Pixel32(b, 3, 0), 0xFF0000F8u);

  // The fourth byte is kept as alpha, including the zero of the second pixel, whose colours must
  // survive as well.
  Bytes bgra = {0x10, 0x20, 0x30, 0x40, 1, 2, 3, 0};
  ASSERT_TRUE(Decode(b, Codec::Tga, Tga(2, 0, 0, 32, 2, 1, 0x28, {}, bgra)));
  EXPECT_EQ(b.GetFormat(), Bitmap::Format32Alpha);
  EXPECT_EQ(Pixel32(b, 0, 0), 0x40302010u);
  EXPECT_EQ(Pixel32(b, 1, 0), 0x00030201u);
}

// Colour-mapped files as common writers make them: a map only as long as the colours used,
// maybe starting past index 0, and maybe an extension area and footer after the pixels.
TEST(BitmapTga, ColourMapOfTheHeadersLengthAndFirstIndex) {
  // A file gives length entries, and the first of them belongs to index first: with length 20 and
  // first 16 the map covers indices 16 to 35.
  struct Case {
    int length, first;
    bool footer;
  } cases[] = {{8, 0, false}, {60, 0, false}, {225, 0, true}, {256, 0, true}, {20, 16, false}, {8, 250, false}};
  constexpr int kWidth = 5, kHeight = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length) + " first " + std::to_string(c.first));
    Bytes map;
    for (int i = 0; i < c.length; ++i) map.insert(map.end(), {uint8_t(i * 3 + 1), uint8_t(i * 5 + 2), uint8_t(200 - i)});
    Bytes indices;
    // Stepping by 7 scatters the pixels over the map. For first 250 and length 8 the sum can pass
    // 255: pixel 1 gives 257, which wraps to index 1, below the first entry, and so is expected
    // black.
    for (int i = 0; i < kWidth * kHeight; ++i) indices.push_back(uint8_t(c.first + (i * 7) % c.length));
    indices[0] = 0;  // below the first entry when the map starts later: black
    Bytes file = Tga(1, 1, 24, 8, kWidth, kHeight, 0x20, map, indices);
    // Bytes 3 and 4 of the header hold the index of the map's first entry.
    Put16(file, 3, uint32_t(c.first));
    if (c.footer) {
      // The area's first word is its own length, 495. The decoder has to ignore all of this and
      // still find the pixels.
      Bytes extension(495, 0x5A);
      Put16(extension, 0, 495);
      const uint32_t extensionAt = uint32_t(file.size());
      Append(file, extension);
      // The footer: the extension's offset, the developer area's (none) and the signature with
      // its closing zero, written in place.
      const char signature[] = "TRUEVISION-XFILE.";
      Bytes footer(8 + sizeof signature, 0);
      Put32(footer, 0, extensionAt);
      std::memcpy(footer.data() + 8, signature, sizeof signature);
      Append(file, footer);
    }
    // Looks the colour up in the stored map, with opaque black outside it. For first 16, index 17
    // is entry 1, whose bytes are 4, 7, 199, which gives 0xFFC70704.
    auto expected = [&](int i) -> uint32_t {
      const int entry = indices[size_t(i)] - c.first;
      if (entry < 0 || entry >= c.length) return 0xFF000000u;
      const uint8_t* e = map.data() + entry * 3;
      return 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
    };
    Bitmap b;
    ASSERT_TRUE(Decode(b, Codec::Tga, file, false));
    for (int i = 0; i < kWidth * kHeight; ++i) EXPECT_EQ(Pixel32(b, i % kWidth, i / kWidth), expected(i)) << i;
    ASSERT_TRUE(Decode(b, Codec::Tga, file, true));
    ASSERT_NE(b.Palette(), nullptr);
    for (int i = 0; i < kWidth * kHeight; ++i) {
      // The stored index is kept as it is, not reduced by first, so the palette must hold the
      // map's entries from position first on.
      const uint8_t index = b.Row(i / kWidth)[i % kWidth];
      EXPECT_EQ(index, indices[size_t(i)]) << i;
      uint32_t entry;
      std::memcpy(&entry, b.Palette() + index * 4, 4);
      // Only the colours are compared; the fourth palette byte is masked by setting it on this
      // side.
      EXPECT_EQ(entry | 0xFF000000u, expected(i)) << i;
    }
  }
}

// The two rows hold 24 bytes, so the header claiming 4 × 3 pixels at 24 bits needs 36 and must be
// refused rather than filled in part.
TEST(BitmapTga, Rejections) {
  const Bytes rows = kTwoRows;
  Bytes shortMap = Tga(1, 1, 24, 8, 1, 1, 0, Bytes(700, 0), {});
  // Bytes 5 and 6 of the header hold the number of map entries.
  Put16(shortMap, 5, 256);  // 256 entries claimed, 233 present
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"run-length type 10", Tga(10, 0, 0, 24, 4, 2, 0, {}, rows)},
      {"right-to-left", Tga(2, 0, 0, 24, 4, 2, 0x10, {}, rows)},
      {"descriptor 64", Tga(2, 0, 0, 24, 4, 2, 0x40, {}, rows)},
      {"depth 15", Tga(2, 0, 0, 15, 4, 2, 0, {}, rows)},
      {"true colour with map type 1", Tga(2, 1, 24, 24, 4, 2, 0, {}, rows)},
      {"16-bit colour map", Tga(1, 1, 16, 8, 4, 1, 0, Bytes(512, 0), {0, 0, 0, 0})},
      {"zero width", Tga(2, 0, 0, 24, 0, 2, 0, {}, rows)},
      {"rows cut short", Tga(2, 0, 0, 24, 4, 3, 0, {}, rows)},
      {"colour map cut short", shortMap},
      {"ID field past the end", Tga(2, 0, 0, 24, 4, 2, 0, {}, {}, 200)},
      {"header cut short", Bytes(17, 0)},
  };
  for (const Case& c : cases) {
    // The bitmap starts out with an image, so the checks below show that a refused file frees the
    // old one instead of leaving it in place.
    Bitmap b(Brov::Size{2, 2}, Bitmap::Format32, nullptr);
    EXPECT_FALSE(Decode(b, Codec::Tga, c.file)) << c.what;
    EXPECT_EQ(b.GetFormat(), Bitmap::FormatData) << c.what;
    EXPECT_EQ(b.Pixels(), nullptr) << c.what;
  }
}

// ---- BMP ----

TEST(BitmapBmp, HeightSignGivesRowOrder) {
  Bitmap b;
  ASSERT_TRUE(Decode(b, Codec::Bmp, Bmp(4, 2, 24, {}, kTwoRows)));
  EXPECT_EQ(b.GetFormat(), Bitmap::Format32);
  EXPECT_EQ(Pixel32(b, 0, 0), 0xFF0000FFu);  // first stored row at the bottom
  ASSERT_TRUE(Decode(b, Codec::Bmp, Bmp(4, -2, 24, {}, kTwoRows)));
  EXPECT_EQ(Pixel32(b, 0, 0), 0xFFFF0000u);
  // A negative height only turns the row order round; the bitmap still reports 2.
  EXPECT_EQ(b.Height(), 2);

  Bytes bgra(32, 0);
  // Sets the first pixel's blue and its fourth byte, which a 32-bit BMP delivers as alpha here.
  bgra[0] = 0x11, bgra[3] = 0x7F;
  ASSERT_TRUE(Decode(b, Codec::Bmp, Bmp(4, -2, 32, {}, bgra)));
  EXPECT_EQ(b.GetFormat(), Bitmap::Format32Alpha);
  EXPECT_EQ(Pixel32(b, 0, 0), 0x7F000011u);
}

// The pixels start where the file header's offset says: a gap after the headers (or after
// the palette) is passed over, and an offset into the headers or past the file is refused.
TEST(BitmapBmp, PixelsStartAtTheStoredOffset) {
  // Puts filler bytes after the headers and moves the stored offset, at byte 10, by the same
  // amount. A decoder that took the pixels right after the headers would read the 0x5A filler.
  auto withGap = [](Bytes file, uint32_t headers, uint32_t gap) {
    file.insert(file.begin() + headers, gap, 0x5A);
    Put32(file, 10, headers + gap);
    return file;
  };
  const Bytes red = Bgr({0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000});
  Bitmap b;
  // The file and info headers take 14 + 40 = 54 bytes. The palette case below adds two entries of
  // four bytes, so its pixels would start at 62.
  ASSERT_TRUE(Decode(b, Codec::Bmp, withGap(Bmp(4, 1, 24, {}, red), 54, 4)));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel32(b, x, 0), 0xFFFF0000u) << x;
  const Bytes palette = {0, 0, 0, 0, 0, 0, 255, 0};  // black, red
  ASSERT_TRUE(Decode(b, Codec::Bmp, withGap(Bmp(4, 1, 8, palette, {1, 1, 1, 1}, 2), 62, 6)));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel32(b, x, 0), 0xFFFF0000u) << x;

  Bytes intoHeaders = Bmp(4, 1, 24, {}, red);
  // 50 lies before the end of the headers at 54, and 58 below lies before the end of the palette
  // at 62.
  Put32(intoHeaders, 10, 50);
  Bytes intoPalette = Bmp(4, 1, 8, palette, {1, 1, 1, 1}, 2);
  Put32(intoPalette, 10, 58);
  Bytes pastTheEnd = Bmp(4, 1, 24, {}, red);
  // One past the size: an offset with no byte behind it.
  Put32(pastTheEnd, 10, uint32_t(pastTheEnd.size() + 1));
  Bytes rowsCut = Bmp(4, 1, 24, {}, red);
  // The offset is inside the file, but the file has 54 + 12 = 66 bytes and a row of 12 from 58
  // would need 70.
  Put32(rowsCut, 10, 58);
  const char* names[] = {"into the headers", "into the palette", "past the end", "rows cut"};
  int n = 0;
  for (const Bytes& file : {intoHeaders, intoPalette, pastTheEnd, rowsCut}) {
    Bitmap refused;
    EXPECT_FALSE(Decode(refused, Codec::Bmp, file)) << names[n++];
  }
}

// The two extreme heights probe the size arithmetic: rows times 0x7FFFFFFF overflows 32 bits, and
// -0x80000000 has no positive counterpart in an int. Width 6 is refused because the reader takes
// only multiples of 4.
TEST(BitmapBmp, Rejections) {
  Bytes file = Bmp(4, 2, 24, {}, kTwoRows);
  Bytes wrongMagic = file;
  wrongMagic[1] = 'A';
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"width 6", Bmp(6, 1, 24, {}, Bytes(18, 0))},
      {"compressed", Bmp(4, 2, 24, {}, kTwoRows, 0, 1)},
      {"two planes", Bmp(4, 2, 24, {}, kTwoRows, 0, 0, 2)},
      {"header size 108", Bmp(4, 2, 24, {}, kTwoRows, 0, 0, 1, 108)},
      {"not BM", wrongMagic},
      {"16 bits", Bmp(4, 2, 16, {}, Bytes(16, 0))},
      {"height 0", Bmp(4, 0, 24, {}, {})},
      {"height 0x7FFFFFFF", Bmp(4, 0x7FFFFFFF, 24, {}, kTwoRows)},
      {"height -0x80000000", Bmp(4, int(0x80000000u), 24, {}, kTwoRows)},
      {"rows cut short", Bmp(4, 3, 24, {}, kTwoRows)},
      {"palette cut short", Bmp(4, 1, 8, Bytes(100, 0), {})},
      {"headers cut short", Bytes(file.begin(), file.begin() + 50)},
  };
  for (const Case& c : cases) {
    Bitmap b;
    EXPECT_FALSE(Decode(b, Codec::Bmp, c.file)) << c.what;
    EXPECT_EQ(b.GetFormat(), Bitmap::FormatData) << c.what;
  }
}

// ---- PCX ----

TEST(BitmapPcx, RunsAreCutAtTheImageEnd) {
  // 63 pixels asked for, 6 in the image: rows of 3 at the bitmap's pitch.
  Bitmap b;
  // In a run byte the low six bits are the length: 0xFF asks for 63 pixels of index 7.
  ASSERT_TRUE(Decode(b, Codec::Pcx, Pcx(3, 2, {0xFF, 7}, {}), true));
  // A row of 3 bytes is rounded up to 4, so the sixth pixel written is the last of row 1, checked
  // next.
  EXPECT_EQ(b.Pitch(), 4);
  EXPECT_EQ(b.Row(1)[2], 7);
  EXPECT_EQ(b.Row(0)[3], 0);  // row padding untouched
}

// Odd widths with every line padded to an even byte count, as common writers do.
TEST(BitmapPcx, LinesOfTheHeadersBytesPerLine) {
  Bytes palette(768);
  // The product wraps at 256, which gives neighbouring entries different colours.
  for (int i = 0; i < 768; ++i) palette[size_t(i)] = uint8_t(i * 13);
  for (int width : {1, 3, 5, 7}) {
    SCOPED_TRACE("width " + std::to_string(width));
    constexpr int kHeight = 4;
    // One more than an odd width is even: 3 pixels take 4 bytes.
    const int bytesPerLine = width + 1;
    Bytes indices, encoded;
    for (int y = 0; y < kHeight; ++y) {
      Bytes line;
      for (int x = 0; x < width; ++x) line.push_back(uint8_t(y * 50 + x * 9 + 3));
      Append(indices, line);
      // 0xEE is 238, above the largest index used, 3 * 50 + 6 * 9 + 3 = 207, so padding taken for
      // a pixel would show as a wrong index.
      line.push_back(0xEE);  // the padding byte
      // Each line is encoded by itself, so no run crosses from one line into the next.
      Append(encoded, PcxEncode(line));
    }
    Bytes file = Pcx(width, kHeight, encoded, palette);
    // Bytes 66 and 67 of the header hold the bytes per line, padding included.
    Put16(file, 66, uint32_t(bytesPerLine));
    Bitmap b;
    ASSERT_TRUE(Decode(b, Codec::Pcx, file, true));
    for (int i = 0; i < width * kHeight; ++i) EXPECT_EQ(b.Row(i / width)[i % width], indices[size_t(i)]) << i;
    ASSERT_TRUE(Decode(b, Codec::Pcx, file, false));
    for (int i = 0; i < width * kHeight; ++i) {
      const uint8_t* rgb = palette.data() + indices[size_t(i)] * 3;
      EXPECT_EQ(Pixel32(b, i % width, i / width), 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2])
          << i;
    }
  }
}

// Most cases change one thing in a good 2 × 2 file. In "run without index" the data ends with
// 0xC1, a run of one whose index byte is missing.
TEST(BitmapPcx, Rejections) {
  Bytes base = Pcx(2, 2, {1, 2, 3, 4}, {});
  auto with = [&](size_t at, uint8_t v) {
    Bytes f = base;
    f[at] = v;
    return f;
  };
  Bytes huge = Pcx(2, 2, {0xFF, 1, 0xFF, 1, 0xFF, 1}, {});
  // Bytes 8 to 11 hold xmax and ymax. With the minimum at 0, 0xFFFE gives 65534 + 1 = 65535 pixels
  // a side, against three runs of 63 in the data.
  huge[8] = 0xFE, huge[9] = 0xFF, huge[10] = 0xFE, huge[11] = 0xFF;  // window 65535 × 65535
  Bytes wide = Pcx(2, 2, Bytes(1000, 0xFF), {});  // 500 runs of 63 against 4.3e9 pixels
  // 65536 * 65536 is 2^32, which would be 0 in 32-bit arithmetic and make an image with no pixels
  // to fill, so the size has to be worked out in a wider type.
  wide[8] = 0xFF, wide[9] = 0xFF, wide[10] = 0xFF, wide[11] = 0xFF;
  Bytes backwards = base;
  backwards[4] = 9;  // xmin above xmax
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"no marker 12", Pcx(2, 2, {1, 2, 3, 4}, {}, 10)},
      {"version 3", with(1, 3)},
      {"encoding 0", with(2, 0)},
      {"4 bits", with(3, 4)},
      {"too few indices", Pcx(2, 2, {1, 2, 3}, {})},
      {"run without index", Pcx(2, 2, {1, 2, 3, 0xC1}, {})},
      {"window 65535 x 65535", huge},
      {"window 65536 x 65536", wide},
      {"xmin above xmax", backwards},
      {"bytes per line below the width", with(66, 1)},
      {"shorter than header and palette", Bytes(base.begin(), base.begin() + 800)},
  };
  for (const Case& c : cases) {
    Bitmap b;
    EXPECT_FALSE(Decode(b, Codec::Pcx, c.file)) << c.what;
    EXPECT_EQ(b.GetFormat(), Bitmap::FormatData) << c.what;
  }
}

// ---- JPEG ----

TEST(BitmapJpeg, DecodesToOpaqueBgraTopRowFirst) {
  // JPEG loses detail, so colours are compared with a tolerance. Smooth content keeps the error
  // small; the sampled rows and columns include the corners, where a flipped or shifted image
  // would differ.
  const Bytes rgb = SmoothRgb(32, 16);
  for (bool progressive : {false, true}) {
    Bitmap b;
    ASSERT_TRUE(Decode(b, Codec::Jpeg, Jpeg(32, 16, rgb, 3, 95, progressive), true));
    EXPECT_EQ(b.GetFormat(), Bitmap::Format32);  // eight-bit output is ignored
    EXPECT_EQ(b.Width(), 32);
    EXPECT_EQ(b.Height(), 16);
    for (int y : {0, 7, 15})
      for (int x : {0, 20, 31}) {
        const uint32_t p = Pixel32(b, x, y);
        // The source has red first and three bytes per pixel, while the decoded word has blue
        // lowest.
        const uint8_t* want = rgb.data() + (y * 32 + x) * 3;
        EXPECT_EQ(p >> 24, 255u);
        EXPECT_NEAR(int(p >> 16 & 255), want[0], 10) << x << "," << y;
        EXPECT_NEAR(int(p >> 8 & 255), want[1], 10) << x << "," << y;
        EXPECT_NEAR(int(p & 255), want[2], 10) << x << "," << y;
      }
  }
}

TEST(BitmapJpeg, GreyscaleComesOutGrey) {
  Bytes grey(8 * 8);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(i * 4);
  Bitmap b;
  ASSERT_TRUE(Decode(b, Codec::Jpeg, Jpeg(8, 8, grey, 1)));
  // Pixel 5 of row 6 is item 53 of the source, value 212.
  const uint32_t p = Pixel32(b, 5, 6);
  EXPECT_EQ(p >> 24, 255u);
  // The three colours must be exactly equal; only their common value may be off by the
  // compression.
  EXPECT_EQ(p >> 16 & 255, p & 255);
  EXPECT_EQ(p >> 8 & 255, p & 255);
  EXPECT_NEAR(int(p & 255), grey[6 * 8 + 5], 8);
}

// Each file must be refused without an exception, a crash or a line on stderr, and without leaving
// a partly decoded image behind.
TEST(BitmapJpeg, BadDataFailsQuietly) {
  const Bytes good = Jpeg(32, 16, SmoothRgb(32, 16));
  Bytes noStart = good;
  // Breaks the second byte of the marker FF D8 that opens a JPEG.
  noStart[1] = 0x00;
  Bytes zeroWidth = good;
  // Looks for the baseline frame header. After its marker come two bytes of length, one of
  // precision, two of height and then two of width, hence offsets 7 and 8.
  for (size_t i = 2; i + 8 < zeroWidth.size(); ++i) {
    if (zeroWidth[i] == 0xFF && zeroWidth[i + 1] == 0xC0) {  // start of frame
      zeroWidth[i + 7] = 0, zeroWidth[i + 8] = 0;
      break;
    }
  }
  Bytes corrupted = good;  // garbage in the headers
  for (size_t i = 20; i < 120 && i < corrupted.size(); ++i) corrupted[i] = uint8_t(i * 37);
  Bytes cmykPixels(8 * 8 * 4, 0x40);
  Bytes cmyk;
  {
    // Encodes four components per pixel with libjpeg directly. The file itself is valid; the
    // decoder refuses it for its colour space.
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = 8;
    info.image_height = 8;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    // Must come after in_color_space is set, because the defaults depend on it.
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines moves next_scanline on, which ends the loop; a row is 8 * 4 = 32 bytes.
    while (info.next_scanline < 8) {
      JSAMPROW row = cmykPixels.data() + info.next_scanline * 32;
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    cmyk.assign(out, out + size);
    // jpeg_mem_dest allocated the buffer and leaves it to the caller, so it is freed here, after
    // the copy.
    std::free(out);
  }
  // Without its last two bytes a file lacks just its end marker. libjpeg on its own only warns
  // about data that ends early and goes on, so the decoder has to treat that warning as a failure.
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"truncated half way", Bytes(good.begin(), good.begin() + good.size() / 2)},
      {"truncated before the last two bytes", Bytes(good.begin(), good.end() - 2)},
      {"no start marker", noStart},
      {"zero width", zeroWidth},
      {"corrupted headers", corrupted},
      {"CMYK", cmyk},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    // libjpeg's standard error handling prints to stderr, so the output is captured to show that
    // the decoder keeps it silent. Each capture is ended by the matching GetCapturedStderr before
    // the next begins.
    testing::internal::CaptureStderr();
    Bitmap b;
    EXPECT_FALSE(Decode(b, Codec::Jpeg, c.file)) << c.what;
    EXPECT_EQ(b.GetFormat(), Bitmap::FormatData) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
  }
}

// ---- Load and Save ----

TEST(BitmapLoad, ExtensionIsTakenFromTheFileName) {
  BitmapFolder folder;
  const Bytes tga = Tga(2, 0, 0, 24, 4, 2, 0, {}, kTwoRows);
  // The extension starts at the first dot of the last path part, in either case of letters. So
  // "a.b.tga" fails because it begins with "b", while dots in folder names do not count. Its first
  // three letters are enough for TGA: "x.tgax" loads.
  struct Case {
    std::string name;
    bool loads;
  } cases[] = {
      {"x.TGA", true},         {"x.tgax", true},         {"a.b.tga", false},
      {"v1.2/x.tga", true},    {".local/img.Tga", true}, {"noext", false},
      {"x.txt", false},        {"x.", false},
  };
  for (const Case& c : cases) {
    const std::string path = folder.Write(c.name, tga);
    Bitmap b;
    EXPECT_EQ(b.Load(path.c_str(), "", false), c.loads) << c.name;
  }
  EXPECT_EQ(Codec::KindOfName("photo.JPEG"), Codec::Jpeg);
  EXPECT_EQ(Codec::KindOfName("photo.jpg"), Codec::Jpeg);
  // Three letters are not enough here: "jpe" matches neither "jpg" nor "jpeg".
  EXPECT_EQ(Codec::KindOfName("photo.jpe"), Codec::Unknown);
  // A backslash separates folders as well, so the dot before it belongs to the folder and the file
  // has no extension.
  EXPECT_EQ(Codec::KindOfName("dir.bmp\\photo"), Codec::Unknown);
  EXPECT_EQ(Codec::KindOfName("x.pcx"), Codec::Pcx);
  EXPECT_EQ(Codec::KindOfName("x.BMP"), Codec::Bmp);

  const std::string jpeg = folder.Write("p.jpeg", Jpeg(8, 8, SmoothRgb(8, 8)));
  Bitmap b;
  // A null substitution is accepted like the empty one.
  EXPECT_TRUE(b.Load(jpeg.c_str(), nullptr, false));
}

TEST(BitmapLoad, EveryFailureLeavesTheBitmapFreed) {
  BitmapFolder folder;
  const std::string good = folder.Write("good.tga", Tga(2, 0, 0, 24, 4, 2, 0, {}, kTwoRows));
  const std::string bad = folder.Write("bad.tga", Tga(10, 0, 0, 24, 4, 2, 0, {}, kTwoRows));
  // TGA bytes under a BMP name: the name alone picks the decoder, and the contents then fail its
  // checks.
  const std::string wrongKind = folder.Write("tga.bmp", ReadFile(good));
  const std::string missing = folder.Path("missing.tga"), dir = folder.Path("dir.tga");
  // A folder whose name looks like an image, which must fail as a file does.
  fs::create_directories(dir);
  const char* failing[] = {bad.c_str(), wrongKind.c_str(), "", nullptr, missing.c_str(),
                           dir.c_str()};
  for (const char* name : failing) {
    Bitmap b;
    // Loads a good image first, so that each failure has something to free.
    ASSERT_TRUE(b.Load(good.c_str(), "", false));
    EXPECT_FALSE(b.Load(name, "", false)) << (name ? name : "null");
    EXPECT_EQ(b.GetFormat(), Bitmap::FormatData);
    EXPECT_EQ(b.Pixels(), nullptr);
  }
}

// The file layer is reached through BitmapFileAccess: name and substitution go to it as given.
TEST(BitmapLoad, ReadsThroughTheFileAccess) {
  // Stands in for the disk: ReadAll notes what it was asked for and delivers the prepared bytes
  // unless they exceed the limit, and Replace refuses, which must make Save answer false.
  struct Fake : Brov::BitmapFileAccess {
    std::string name, substitution;
    Bytes bytes;
    bool ReadAll(const char* n, const char* s, size_t limit, Brov::BitmapBytes& out) override {
      name = n;
      substitution = s ? s : "";
      return bytes.size() <= limit && out.Append(bytes.data(), bytes.size());
    }
    bool Replace(const char*, const unsigned char*, size_t) override { return false; }
  } fake;
  fake.bytes = Pcx(2, 1, {3, 4}, {});
  // The current access is shared by the whole program and fake lives on this function's stack. The
  // results are therefore kept in variables and the access is reset before they are checked, so
  // later tests reach the disk again.
  Brov::BitmapFileAccess::SetCurrent(&fake);
  Bitmap b;
  const bool loaded = b.Load("textures/rail.pcx", "assets", true);
  const bool saved = b.Save("x.bmp");
  Brov::BitmapFileAccess::SetCurrent(nullptr);
  EXPECT_TRUE(loaded);
  EXPECT_FALSE(saved);
  EXPECT_EQ(fake.name, "textures/rail.pcx");
  EXPECT_EQ(fake.substitution, "assets");
  // Loaded at eight bits, the second pixel is its stored index.
  EXPECT_EQ(b.Row(0)[1], 4);
}

// Each format is filled with a pattern, saved, checked byte by byte in the file and then loaded
// back. Formats without alpha are written at 24 bits, Format32Alpha at 32 and Format8 with its
// palette.
TEST(BitmapSave, WritesUncompressedBmpThatLoadsBack) {
  BitmapFolder folder;
  struct Case {
    Bitmap::Format format;
    int width;
    int bits;
  } cases[] = {
      {Bitmap::Format32, 8, 24}, {Bitmap::Format32Alpha, 8, 32}, {Bitmap::Format24, 8, 24},
      {Bitmap::Format16, 8, 24}, {Bitmap::Format8, 8, 8},        {Bitmap::Format32, 5, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " width " << c.width);
    Bitmap src(Brov::Size{c.width, 3}, c.format, nullptr);
    for (int y = 0; y < 3; ++y)
      for (int i = 0; i < c.width * src.BytesPerPixel(); ++i) src.Row(y)[i] = uint8_t(y * 50 + i * 7);
    if (c.format == Bitmap::Format8) {
      uint8_t* pal = src.CreatePalette();
      // The fourth byte of each entry is 0, as the reader leaves it, so that the palettes can be
      // compared whole after loading.
      for (int i = 0; i < 1024; ++i) pal[i] = (i % 4 == 3) ? 0 : uint8_t(i);
    }
    const std::string path = folder.Path("out.bmp");
    ASSERT_TRUE(src.Save(path.c_str()));

    const Bytes file = ReadFile(path);
    // File rows are padded to a multiple of four: width 5 at 24 bits needs 15 bytes and takes 16.
    const size_t rowBytes = (size_t(c.width) * c.bits / 8 + 3) & ~size_t(3);
    // Headers of 14 + 40 bytes, then for eight bits a palette of 256 * 4 bytes.
    const size_t offset = 54 + (c.bits == 8 ? 1024 : 0);
    ASSERT_EQ(file.size(), offset + rowBytes * 3);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[14], 40);
    // Two bytes are compared because 54 + 1024 = 1078 does not fit in one.
    EXPECT_EQ(file[10] | file[11] << 8, int(offset));
    EXPECT_EQ(file[22], 3);     // positive height: bottom row first
    EXPECT_EQ(file[28], c.bits);
    EXPECT_EQ(file[30], 0);     // no compression
    // The bottom row comes first in the file.
    if (c.bits == 8) {
      EXPECT_EQ(file[offset], src.Row(2)[0]);
    } else {
      uint32_t want;
      // ReadRow32 converts the source pixel to 32 bits, so one comparison serves the formats of
      // 16, 24 and 32 bits.
      src.ReadRow32(reinterpret_cast<uint8_t*>(&want), src.Row(2), 1);
      uint32_t first = 0;
      // Copies three or four bytes into a zeroed word; at 24 bits the top byte stays 0, which is
      // why alpha is masked off in the expected value.
      std::memcpy(&first, file.data() + offset, size_t(c.bits / 8));
      EXPECT_EQ(first, c.bits == 32 ? want : want & 0xFFFFFF);
    }

    if (c.width % 4 != 0) continue;  // the reader takes widths of multiples of 4 only
    Bitmap back;
    ASSERT_TRUE(back.Load(path.c_str(), "", c.bits == 8));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < c.width; ++x) {
        // Eight-bit images are compared by index here and by palette after the loop; the others by
        // colour.
        if (c.bits == 8) {
          ASSERT_EQ(back.Row(y)[x], src.Row(y)[x]);
          continue;
        }
        uint32_t want, got;
        src.ReadRow32(reinterpret_cast<uint8_t*>(&want), src.Row(y) + x * src.BytesPerPixel(), 1);
        back.ReadRow32(reinterpret_cast<uint8_t*>(&got), back.Row(y) + x * 4, 1);
        if (c.bits == 24) want |= 0xFF000000u;  // loaded back opaque
        ASSERT_EQ(got, want) << x << "," << y;
      }
    if (c.bits == 8) {
      EXPECT_EQ(std::memcmp(back.Palette(), src.Palette(), 1024), 0);
    }
  }
  // Only the finished file is left behind.
  int files = 0;
  // All the saves went to the same name, so a temporary file left by one of them would raise the
  // count above 1.
  for (const auto& e : fs::directory_iterator(folder.Root())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

// Width 5 makes both forms pad their rows, and Format8 brings in the palette, so the two outputs
// are compared with all their parts.
TEST(BitmapSave, MemoryFormHoldsTheFileBytes) {
  BitmapFolder folder;
  for (Bitmap::Format format : {Bitmap::Format32, Bitmap::Format8}) {
    Bitmap src(Brov::Size{5, 3}, format, nullptr);
    for (int y = 0; y < 3; ++y)
      for (int i = 0; i < 5 * src.BytesPerPixel(); ++i) src.Row(y)[i] = uint8_t(y * 31 + i * 5);
    if (format == Bitmap::Format8) src.CreatePalette()[4] = 9;
    const std::string path = folder.Path("mem.bmp");
    ASSERT_TRUE(src.Save(path.c_str()));
    // Starts with other contents to show that SaveToMemory replaces them rather than appending,
    // and that the failing call further down clears them.
    std::vector<unsigned char> memory{1, 2, 3};
    ASSERT_TRUE(src.SaveToMemory(memory));
    EXPECT_EQ(memory, ReadFile(path));
  }
  Bitmap empty;
  std::vector<unsigned char> memory{1, 2, 3};
  EXPECT_FALSE(empty.SaveToMemory(memory));
  EXPECT_TRUE(memory.empty());
}

// Saving over a file must carry its mode over, while a new file gets the usual one.
TEST(BitmapSave, AReplacedFileKeepsItsPermissions) {
  BitmapFolder folder;
  // Fixes the mask so that the expected mode of a new file is known: 0666 without 022 is 0644. The
  // mask belongs to the whole process, so it is put back at the end.
  const mode_t mask = ::umask(022);
  Bitmap b(Brov::Size{4, 4}, Bitmap::Format32, nullptr);
  const std::string fresh = folder.Path("fresh.bmp"), kept = folder.Path("kept.bmp");
  ASSERT_TRUE(b.Save(fresh.c_str()));
  ASSERT_TRUE(b.Save(kept.c_str()));
  // 0640 differs from what the mask gives a new file, so a save that lost the old mode would show
  // 0644.
  ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
  ASSERT_TRUE(b.Save(kept.c_str()));
  EXPECT_EQ(fs::status(fresh).permissions(), fs::perms(0644));
  EXPECT_EQ(fs::status(kept).permissions(), fs::perms(0640));
  ::umask(mask);
}

// Covers a bitmap without an image and a target whose folders do not exist. Save must not create
// those folders, and the empty root at the end shows that no partial or temporary file stays
// behind either.
TEST(BitmapSave, FailuresWriteNothing) {
  BitmapFolder folder;
  Bitmap empty;
  EXPECT_FALSE(empty.Save(folder.Path("empty.bmp").c_str()));
  Bitmap b(Brov::Size{4, 4}, Bitmap::Format32, nullptr);
  EXPECT_FALSE(b.Save(folder.Path("no/such/folder/x.bmp").c_str()));
  EXPECT_TRUE(fs::is_empty(folder.Root()));
}
