// Device-independent bitmaps: the block's layout, pixel and palette access, resampling, and
// reading JPEG data that the tests compress themselves with the JPEG library.
#include "TempFolder.h"
#include "images/DIBImage.h"
#include "images/DIBImageJPEG.h"
#include "images/ImageStream.h"
#include "images/JPEGDataManager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace {

using gantrel::DIBImage;
using gantrel::DIBImageJPEG;
using gantrel::DIBRGBQuad;
using gantrel::ImageStream;
using gantrel::JPEGDataManager;
using Bytes = std::vector<uint8_t>;

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The library's own message text for a code, as the standard error manager formats it.
std::string LibraryMessage(int code) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  err.msg_code = code;
  char text[JMSG_LENGTH_MAX];
  err.format_message(reinterpret_cast<j_common_ptr>(&cinfo), text);
  jpeg_destroy_decompress(&cinfo);
  return text;
}

// Pixels of a test picture: components bytes per pixel, top row first.
Bytes Pattern(int width, int height, int components) {
  Bytes p(size_t(width) * height * components);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c)
        p[(size_t(y) * width + x) * components + c] = uint8_t((x * 37 + y * 11 + c * 80) & 0xFF);
  return p;
}

// Compresses the pixels; with fullChroma every component keeps one sample per pixel (no
// subsampling, so flat blocks of colour stay flat after decoding).
Bytes Compress(const Bytes& pixels, int width, int height, int components, J_COLOR_SPACE space,
               int quality = 95, bool progressive = false, bool fullChroma = false) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (fullChroma)
    for (int c = 0; c < cinfo.num_components; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(&pixels[size_t(cinfo.next_scanline) * width * components]);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes jpeg(out, out + size);
  std::free(out);
  return jpeg;
}

// A memory stream over a copy of the bytes (owned, freed by the stream).
ImageStream* MemoryStream(const Bytes& bytes) {
  auto* copy = static_cast<uint8_t*>(std::malloc(bytes.size() ? bytes.size() : 1));
  if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
  return new ImageStream(copy, bytes.size(), true);
}

bool DecodeBytes(DIBImage& image, const Bytes& bytes, uint32_t type = 0) {
  ImageStream* stream = MemoryStream(bytes);
  bool ok = image.Decode(*stream, type);
  delete stream;
  return ok;
}

class TempDir {
 public:
  TempDir() : path_(folder_.Path()) {}
  std::string Write(const char* name, const Bytes& bytes) const {
    std::string file = (path_ / name).string();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file;
  }
  std::string Path(const char* name) const { return (path_ / name).string(); }

 private:
  testsupport::TempFolder folder_{"gantrel-dib"};
  std::filesystem::path path_;
};

// ---- the block ----

TEST(GantrelDIBImage, CreateLaysOutHeaderPaletteAndRows) {
  struct Case {
    uint32_t width, height, bpp;
    uint16_t bits;
    uint32_t palette, stride;
  } cases[] = {
      {33, 2, 1, 1, 2, 8},     {5, 3, 3, 4, 16, 4},     {7, 2, 8, 8, 256, 8},
      {1, 1, 24, 24, 0, 4},    {258, 48, 16, 24, 0, 776}, {258, 2, 32, 24, 0, 776},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " bpp " << c.bpp);
    DIBImage image;
    ASSERT_NE(image.Create(c.width, c.height, c.bpp, 0), nullptr);
    EXPECT_EQ(image.GetBpp(), c.bits);
    EXPECT_EQ(image.GetNumColors(), c.palette);
    EXPECT_EQ(image.GetEffWidth(), c.stride);
    EXPECT_EQ(image.GetColorType(), c.bits <= 8 ? 1 : 2);
    const uint8_t* b = image.GetDIB();
    EXPECT_EQ(Le32(b + 0), 40u);
    EXPECT_EQ(Le32(b + 4), c.width);
    EXPECT_EQ(Le32(b + 8), c.height);
    EXPECT_EQ(Le16(b + 12), 1);
    EXPECT_EQ(Le16(b + 14), c.bits);
    EXPECT_EQ(Le32(b + 16), 0u);
    EXPECT_EQ(Le32(b + 20), c.stride * c.height);
    EXPECT_EQ(Le32(b + 24), 2835u);
    EXPECT_EQ(Le32(b + 28), 2835u);
    EXPECT_EQ(Le32(b + 32), c.palette);
    EXPECT_EQ(Le32(b + 36), 0u);
    for (uint32_t i = 0; i < c.palette * 4; ++i) ASSERT_EQ(b[40 + i], 0) << "palette byte " << i;
    EXPECT_EQ(image.GetBits(), b + 40 + c.palette * 4);
    EXPECT_EQ(image.GetSize(), 40u + c.palette * 4 + c.stride * c.height);
  }
}

TEST(GantrelDIBImage, StartupDefaults) {
  DIBImage image(3);
  EXPECT_FALSE(image.IsValid());
  EXPECT_EQ(image.GetBits(), nullptr);
  EXPECT_EQ(image.GetPalette(), nullptr);
  const auto& info = image.GetInfo();
  EXPECT_EQ(info.type, 3u);
  EXPECT_EQ(info.quality, 75);
  EXPECT_EQ(info.xDpi, 72);
  EXPECT_EQ(info.yDpi, 72);
  EXPECT_EQ(info.backgroundIndex, -1);
  EXPECT_EQ(info.alphaMax, 255);
  EXPECT_TRUE(info.enabled);
  EXPECT_EQ(image.GetHeader().size, 40u);
  EXPECT_EQ(image.GetHeader().xPelsPerMeter, 2835);
  EXPECT_EQ(image.GetHeader().yPelsPerMeter, 2835);
}

TEST(GantrelDIBImage, SizesAreWorkedOutIn64BitsAndBoundedBeforeAllocating) {
  // A 65500 x 65500 colour frame: 196500 bytes a row, about 12.9 GB, which 32 bits wrap.
  EXPECT_EQ(DIBImage::BlockSize(65500, 65500, 24), 40u + uint64_t(196500) * 65500);
  EXPECT_EQ(DIBImage::BlockSize(1, 1, 24), 44u);
  DIBImage image;
  ASSERT_NE(image.Create(4, 4, 24, 0), nullptr);
  EXPECT_EQ(image.Create(65500, 65500, 24, 0), nullptr);
  EXPECT_FALSE(image.IsValid());
  EXPECT_STRNE(image.GetLastError(), "");
  // Just inside the limit is allowed to be asked for; just outside is refused.
  uint32_t side = 16384;  // 16384 x 16384 x 3 = 768 MiB
  EXPECT_GT(DIBImage::BlockSize(side, side, 24), DIBImage::kBlockLimit);
  EXPECT_EQ(image.Create(side, side, 24, 0), nullptr);
}

TEST(GantrelDIBImage, TransferLeavesTheSourceEmptyAndCopyInfoOnlyFillsAnEmptyImage) {
  DIBImage from, to;
  ASSERT_TRUE(from.Create(3, 2, 24, 0));
  from.SetPixelColor(1, 1, DIBRGBQuad{1, 2, 3, 0});
  from.GetInfo().quality = 50;
  to.CopyInfo(from);
  EXPECT_EQ(to.GetInfo().quality, 50);
  ASSERT_TRUE(to.Create(1, 1, 8, 0));
  from.GetInfo().quality = 60;
  to.CopyInfo(from);
  EXPECT_EQ(to.GetInfo().quality, 50);
  to.Transfer(from);
  EXPECT_FALSE(from.IsValid());
  EXPECT_EQ(from.GetWidth(), 0u);
  EXPECT_EQ(from.GetBits(), nullptr);
  EXPECT_EQ(to.GetWidth(), 3u);
  EXPECT_EQ(to.GetInfo().quality, 60);
  EXPECT_EQ(to.GetPixelColor(1, 1), (DIBRGBQuad{1, 2, 3, 0}));
}

// ---- pixels and palette ----

TEST(GantrelDIBImage, PixelIndexAddressingOverDepths) {
  struct Case {
    uint32_t bpp;
    int64_t x;
    uint8_t index;
    size_t byte;    // byte of the row that holds the pixel
    uint8_t value;  // that byte afterwards, from zero
  } cases[] = {
      {8, 3, 200, 3, 200}, {4, 2, 0xA, 1, 0xA0}, {4, 3, 0x5, 1, 0x05},
      {1, 0, 1, 0, 0x80},  {1, 9, 1, 1, 0x40},   {1, 15, 1, 1, 0x01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bpp " << c.bpp << " x " << c.x);
    DIBImage image;
    ASSERT_TRUE(image.Create(16, 2, c.bpp, 0));
    std::memset(image.GetBits(), 0, image.GetHeader().sizeImage);
    image.SetPixelIndex(c.x, 1, c.index);
    const uint8_t* row1 = image.GetBits() + image.GetEffWidth();
    EXPECT_EQ(row1[c.byte], c.value);
    EXPECT_EQ(image.GetPixelIndex(c.x, 1), c.index);
    EXPECT_EQ(image.GetPixelIndex(c.x, 0), 0);
    // Outside: no write, and the background index when there is one.
    Bytes before(image.GetBits(), image.GetBits() + image.GetHeader().sizeImage);
    for (auto [x, y] : {std::pair<int64_t, int64_t>{-1, 0}, {16, 0}, {0, 2}, {0, -1}}) {
      image.SetPixelIndex(x, y, 1);
      EXPECT_EQ(image.GetPixelIndex(x, y), 0);
    }
    EXPECT_EQ(Bytes(image.GetBits(), image.GetBits() + image.GetHeader().sizeImage), before);
    image.GetInfo().backgroundIndex = 1;
    EXPECT_EQ(image.GetPixelIndex(-5, 0), 1);
  }
  DIBImage colour;
  ASSERT_TRUE(colour.Create(2, 2, 24, 0));
  EXPECT_EQ(colour.GetPixelIndex(0, 0), 0);  // no palette
}

TEST(GantrelDIBImage, PixelColours) {
  DIBImage pal;
  ASSERT_TRUE(pal.Create(4, 1, 4, 0));
  const uint8_t red[] = {0, 255, 0, 0}, green[] = {0, 0, 255, 0}, blue[] = {0, 0, 0, 255};
  pal.SetPalette(4, red, green, blue);
  // Palette images store the nearest index; the Windows value has red in its low byte.
  pal.SetPixelColor(0, 0, DIBRGBQuad{10, 240, 5, 0});
  EXPECT_EQ(pal.GetPixelIndex(0, 0), 2);
  pal.SetPixelColor(1, 0, uint32_t(0x0000F0));  // red
  EXPECT_EQ(pal.GetPixelIndex(1, 0), 1);
  pal.SetPixelColor(2, 0, uint32_t(0xFF0000));  // blue
  EXPECT_EQ(pal.GetPixelIndex(2, 0), 3);
  EXPECT_EQ(pal.GetPixelColor(2, 0), (DIBRGBQuad{255, 0, 0, 0}));
  // Outside: the background index's colour on palette images, else the background colour.
  pal.GetInfo().backgroundColour = DIBRGBQuad{9, 9, 9, 9};
  EXPECT_EQ(pal.GetPixelColor(-1, 0), (DIBRGBQuad{9, 9, 9, 9}));
  pal.GetInfo().backgroundIndex = 1;
  EXPECT_EQ(pal.GetPixelColor(4, 0), (DIBRGBQuad{0, 0, 255, 0}));

  DIBImage rgb;
  ASSERT_TRUE(rgb.Create(2, 1, 24, 0));
  rgb.GetInfo().backgroundColour = DIBRGBQuad{1, 2, 3, 7};
  rgb.SetPixelColor(1, 0, uint32_t(0x112233));
  const uint8_t* p = rgb.GetBits() + 3;
  EXPECT_EQ(p[0], 0x11);  // blue
  EXPECT_EQ(p[1], 0x22);
  EXPECT_EQ(p[2], 0x33);  // red
  EXPECT_EQ(rgb.GetPixelColor(1, 0), (DIBRGBQuad{0x11, 0x22, 0x33, 7}));
  rgb.GetInfo().backgroundIndex = 0;  // ignored at 24 bpp
  EXPECT_EQ(rgb.GetPixelColor(5, 5), (DIBRGBQuad{1, 2, 3, 7}));
  rgb.SetPixelColor(2, 0, DIBRGBQuad{50, 50, 50, 0});  // outside: nothing written
  EXPECT_EQ(rgb.GetPixelColor(1, 0).blue, 0x11);
}

TEST(GantrelDIBImage, NearestIndexAndPalettes) {
  DIBImage image;
  ASSERT_TRUE(image.Create(1, 1, 4, 0));
  DIBRGBQuad entries[16] = {};
  entries[3] = {100, 100, 100, 0};
  entries[5] = {100, 100, 100, 0};  // the same colour again
  entries[7] = {10, 0, 0, 0};
  entries[8] = {0, 0, 10, 0};       // as far from (5, 0, 5) as entry 7
  for (int i : {0, 1, 2, 4, 6}) entries[i] = {255, 255, 255, 0};
  for (int i = 9; i < 16; ++i) entries[i] = {200, 200, 200, 0};
  image.SetPalette(entries, 16);
  EXPECT_EQ(image.GetNearestIndex(DIBRGBQuad{100, 100, 100, 0}), 3);
  EXPECT_EQ(image.GetNearestIndex(DIBRGBQuad{5, 0, 5, 0}), 7);
  EXPECT_EQ(image.GetNearestIndex(DIBRGBQuad{99, 101, 100, 0}), 3);
  EXPECT_EQ(image.GetPaletteColor(16), DIBRGBQuad());

  image.SetGrayPalette();
  for (uint32_t i = 0; i < 16; ++i) {
    uint8_t v = uint8_t(i * 17);
    EXPECT_EQ(image.GetPaletteColor(i), (DIBRGBQuad{v, v, v, 0})) << i;
  }
  const uint8_t red[] = {1, 2, 3};
  image.SetPalette(3, red);  // green and blue follow red
  EXPECT_EQ(image.GetPaletteColor(2), (DIBRGBQuad{3, 3, 3, 0}));
  EXPECT_EQ(image.GetPaletteColor(3), (DIBRGBQuad{51, 51, 51, 0}));
}

TEST(GantrelDIBImage, AlphaPlaneAndPicture) {
  DIBImage image;
  ASSERT_TRUE(image.Create(2, 2, 24, 0));
  image.SetPixelColor(0, 1, uint32_t(0x0000FF));  // top-left red
  image.SetPixelColor(1, 0, uint32_t(0xFF0000));  // bottom-right blue
  image.SetPixelColor(1, 1, uint32_t(0x00FF00));
  image.SetPixelColor(0, 0, uint32_t(0x000000));
  ASSERT_TRUE(image.AlphaCreate());
  EXPECT_EQ(image.GetColorType(), 4);
  image.AlphaSet(1, 1, 77);
  image.AlphaSet(2, 1, 1);  // outside
  EXPECT_EQ(image.AlphaGet(1, 1), 77);
  EXPECT_EQ(image.AlphaGet(0, 0), 0);
  image.AlphaDelete();
  EXPECT_EQ(image.GetColorType(), 2);

  gantrel::DIBPicture picture = image.MakeBitmap();
  ASSERT_EQ(picture.width, 2);
  ASSERT_EQ(picture.height, 2);
  EXPECT_EQ(picture.pixels, (std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0xFF000000u, 0xFF0000FFu}));
  EXPECT_TRUE(DIBImage().MakeBitmap().pixels.empty());
}

// ---- resampling ----

DIBImage* Filled(uint32_t w, uint32_t h, DIBRGBQuad (*colour)(uint32_t x, uint32_t y)) {
  auto* image = new DIBImage;
  image->Create(w, h, 24, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) image->SetPixelColor(x, y, colour(x, y));
  return image;
}

TEST(GantrelDIBImage, ResampleShrinkAveragesAreas) {
  // Columns alternate black and white (white on odd columns): each new pixel is the share of
  // white it covers, worked out by hand. 6 -> 4: new pixels span 1.5 columns, so the first two
  // hold half a white column (85) and the last two a whole one (170).
  const struct {
    uint32_t from, to;
    std::vector<int> blue;  // per new column; red is 255 minus it
  } cases[] = {
      {6, 4, {85, 85, 170, 170}},
      {4, 2, {128, 128}},
      {3, 2, {85, 85}},
      {300, 258, {}},  // the thumbnail's size: checked by its first and last columns only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    std::unique_ptr<DIBImage> image(Filled(c.from, 60, [](uint32_t x, uint32_t) {
      uint8_t v = x % 2 ? 255 : 0;
      return DIBRGBQuad{v, v, uint8_t(255 - v), 0};
    }));
    ASSERT_TRUE(image->Resample(c.to, 48));
    ASSERT_EQ(image->GetWidth(), c.to);
    ASSERT_EQ(image->GetHeight(), 48u);
    std::vector<int> blue = c.blue;
    // 300 -> 258: the first new column covers [0, 1.1628): 0.1628 of white over 1.1628 is 35.7;
    // the last covers [298.837, 300): 1 of white over 1.1628 is 219.3.
    if (blue.empty()) blue = {36};
    for (uint32_t x = 0; x < blue.size(); ++x)
      for (uint32_t y : {0u, 23u, 47u}) {
        const DIBRGBQuad p = image->GetPixelColor(x, y);
        EXPECT_NEAR(p.blue, blue[x], 1.0) << x << "," << y;
        EXPECT_NEAR(p.red, 255 - blue[x], 1.0) << x << "," << y;
      }
    if (c.blue.empty()) {
      EXPECT_NEAR(image->GetPixelColor(257, 10).blue, 219, 1.0);
    }
  }
}

TEST(GantrelDIBImage, ResampleGrowInterpolates) {
  std::unique_ptr<DIBImage> image(Filled(200, 40, [](uint32_t x, uint32_t y) {
    return DIBRGBQuad{uint8_t(x), uint8_t(y * 5), 0, 0};
  }));
  ASSERT_TRUE(image->Resample(258, 48));
  for (uint32_t y = 0; y < 48; ++y) {
    EXPECT_EQ(image->GetPixelColor(0, y).blue, 0);
    EXPECT_EQ(image->GetPixelColor(257, y).blue, 199);
    for (uint32_t x = 1; x < 258; ++x)
      ASSERT_LE(image->GetPixelColor(x - 1, y).blue, image->GetPixelColor(x, y).blue) << x << "," << y;
  }
  EXPECT_EQ(image->GetPixelColor(5, 0).green, 0);
  EXPECT_EQ(image->GetPixelColor(5, 47).green, 195);
}

TEST(GantrelDIBImage, ResampleSameSizeFastAlphaAndRefusals) {
  auto colour = [](uint32_t x, uint32_t y) { return DIBRGBQuad{uint8_t(x * 7), uint8_t(y * 13), uint8_t(x ^ y), 0}; };
  std::unique_ptr<DIBImage> image(Filled(30, 20, colour));
  Bytes before(image->GetDIB(), image->GetDIB() + image->GetSize());
  EXPECT_TRUE(image->Resample(30, 20));
  EXPECT_EQ(Bytes(image->GetDIB(), image->GetDIB() + image->GetSize()), before);
  EXPECT_FALSE(image->Resample(0, 10));
  EXPECT_FALSE(image->Resample(10, 0));

  // The cancel flag stops it with the image as it was.
  image->GetInfo().cancel = true;
  EXPECT_FALSE(image->Resample(12, 7));
  EXPECT_EQ(Bytes(image->GetDIB(), image->GetDIB() + image->GetSize()), before);
  image->GetInfo().cancel = false;

  ASSERT_TRUE(image->AlphaCreate());
  for (uint32_t y = 0; y < 20; ++y)
    for (uint32_t x = 0; x < 30; ++x) image->AlphaSet(x, y, uint8_t(x * 8 + y));
  ASSERT_TRUE(image->Resample(12, 7, true));
  const double xs = 30.0 / 12, ys = 20.0 / 7;
  for (uint32_t y = 0; y < 7; ++y)
    for (uint32_t x = 0; x < 12; ++x) {
      uint32_t sx = uint32_t(x * xs), sy = uint32_t(y * ys);
      ASSERT_EQ(image->GetPixelColor(x, y), colour(sx, sy)) << x << "," << y;
      ASSERT_EQ(image->AlphaGet(x, y), uint8_t(sx * 8 + sy)) << x << "," << y;
    }
  EXPECT_EQ(image->GetColorType(), 4);

  // Palette images interpolate palette colours and store the nearest entry.
  DIBImage grey;
  ASSERT_TRUE(grey.Create(4, 4, 8, 0));
  grey.SetGrayPalette();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) grey.SetPixelIndex(x, y, uint8_t(x * 60));
  ASSERT_TRUE(grey.Resample(8, 8));
  EXPECT_EQ(grey.GetBpp(), 8);
  EXPECT_EQ(grey.GetPixelIndex(0, 0), 0);
  EXPECT_EQ(grey.GetPixelIndex(1, 3), 30);
}

// ---- streams ----

TEST(GantrelDIBImage, MemoryStreamsReadWriteAndGrowByPages) {
  ImageStream out(nullptr, 0, true);
  Bytes data(5000, 0x5A);
  EXPECT_EQ(out.Write(data.data(), data.size()), 5000u);
  EXPECT_EQ(out.Size(), 5000u);
  EXPECT_EQ(out.Position(), 5000u);
  EXPECT_TRUE(out.Error());  // at the end

  Bytes bytes = {1, 2, 3, 4, 5};
  ImageStream in(bytes.data(), bytes.size(), false);
  uint8_t buffer[8] = {};
  EXPECT_EQ(in.Read(buffer, 3), 3u);
  EXPECT_FALSE(in.Error());
  EXPECT_EQ(in.Read(buffer, 8), 2u);
  EXPECT_EQ(buffer[1], 5);
  EXPECT_EQ(in.Read(buffer, 8), 0u);
  // Someone else's block is never moved: writes stop at its end.
  ImageStream fixed(bytes.data(), bytes.size(), false);
  EXPECT_EQ(fixed.Write(data.data(), 10), 5u);
}

// The encoder side of the data manager writes what the decoder side reads back.
TEST(GantrelDIBImage, DataManagerWritesAndReadsAJpeg) {
  const int w = 120, h = 40;  // more than one 4096-byte flush
  Bytes pixels = Pattern(w, h, 3);
  auto* stream = new ImageStream(nullptr, 0, true);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  JPEGDataManager manager(stream, false);
  manager.AttachDestination(&cinfo);
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 100, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = &pixels[size_t(cinfo.next_scanline) * w * 3];
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes written(stream->Data(), stream->Data() + stream->Size());
  delete stream;
  ASSERT_GT(written.size(), 4096u);
  EXPECT_EQ(written[0], 0xFF);
  EXPECT_EQ(written[1], 0xD8);

  DIBImage image;
  ASSERT_TRUE(DecodeBytes(image, written)) << image.GetLastError();
  EXPECT_EQ(image.GetWidth(), uint32_t(w));
  EXPECT_EQ(image.GetHeight(), uint32_t(h));
}

// ---- JPEG ----

// A 21 x 13 picture of six flat blocks, two rows of three: the blocks fall on the 8 x 8 grid
// of the coder (the last column and row are partial; the coder repeats their edge), so at
// quality 100 each decodes to its own colour. Grey and CMYK samples come back exact; RGB goes
// through YCbCr and back in 8-bit steps, which may move a channel by up to 2.
TEST(GantrelDIBImage, JpegPixelsAreTheBlocksColours) {
  constexpr int kWidth = 21, kHeight = 13;
  struct Case {
    const char* what;
    int components;
    J_COLOR_SPACE space;
    uint16_t bpp;
    int tolerance;
    std::vector<std::vector<uint8_t>> blocks;  // samples of each block, top row of blocks first
    std::vector<std::vector<uint8_t>> bgr;     // the block's pixel as stored: blue, green, red (or one index)
  } cases[] = {
      {"grey", 1, JCS_GRAYSCALE, 8, 0,
       {{0}, {90}, {255}, {17}, {200}, {128}},
       {{0}, {90}, {255}, {17}, {200}, {128}}},
      {"colour", 3, JCS_RGB, 24, 2,
       {{200, 30, 30}, {30, 180, 40}, {20, 40, 220}, {250, 250, 250}, {10, 10, 10}, {120, 80, 160}},
       {{30, 30, 200}, {40, 180, 30}, {220, 40, 20}, {250, 250, 250}, {10, 10, 10}, {160, 80, 120}}},
      // Stored inverted, as the common writers of CMYK files do: red = C * K / 255 and so on.
      {"cmyk", 4, JCS_CMYK, 24, 0,
       {{255, 0, 0, 255}, {255, 255, 255, 128}, {100, 200, 50, 51}, {0, 0, 0, 255}, {255, 255, 255, 255}, {51, 102, 204, 5}},
       {{0, 0, 255}, {128, 128, 128}, {10, 40, 20}, {0, 0, 0}, {255, 255, 255}, {4, 2, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes pixels;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const std::vector<uint8_t>& block = c.blocks[size_t(y / 8 * 3 + x / 8)];
        pixels.insert(pixels.end(), block.begin(), block.end());
      }
    const Bytes jpeg = Compress(pixels, kWidth, kHeight, c.components, c.space, 100, false, true);
    DIBImage image;
    ASSERT_TRUE(DecodeBytes(image, jpeg)) << image.GetLastError();
    ASSERT_EQ(image.GetBpp(), c.bpp);
    ASSERT_EQ(image.GetWidth(), uint32_t(kWidth));
    ASSERT_EQ(image.GetHeight(), uint32_t(kHeight));
    // Rows are padded to four bytes.
    EXPECT_EQ(image.GetEffWidth(), c.components == 1 ? 24u : 64u);
    if (c.components == 1) {
      for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(image.GetPaletteColor(i), (DIBRGBQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0}));
    }
    const int bytes = c.components == 1 ? 1 : 3;
    for (int top = 0; top < kHeight; ++top) {
      // The file's top scanline is the block's last row.
      const uint8_t* row = image.GetBits() + size_t(kHeight - 1 - top) * image.GetEffWidth();
      for (int x = 0; x < kWidth; ++x) {
        const std::vector<uint8_t>& want = c.bgr[size_t(top / 8 * 3 + x / 8)];
        for (int k = 0; k < bytes; ++k)
          ASSERT_NEAR(row[x * bytes + k], want[size_t(k)], c.tolerance) << x << "," << top << " byte " << k;
      }
    }
  }
}

TEST(GantrelDIBImage, JpegFailuresLeaveTheImageUntouched) {
  TempDir dir;
  const Bytes good = Compress(Pattern(16, 8, 3), 16, 8, 3, JCS_RGB);
  DIBImage image;
  ASSERT_TRUE(image.Create(3, 3, 24, 0));
  image.SetPixelColor(1, 1, uint32_t(0xABCDEF));
  const Bytes before(image.GetDIB(), image.GetDIB() + image.GetSize());
  auto unchanged = [&] { return Bytes(image.GetDIB(), image.GetDIB() + image.GetSize()) == before; };

  EXPECT_FALSE(DecodeBytes(image, good, 1));
  EXPECT_STREQ(image.GetLastError(), "Unsupported operation for this format");
  EXPECT_TRUE(unchanged());

  FILE* empty = std::fopen(dir.Write("empty.jpg", {}).c_str(), "rb");
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(image.Decode(empty, 0));
  std::fclose(empty);
  EXPECT_EQ(image.GetLastError(), LibraryMessage(JERR_INPUT_EMPTY));
  EXPECT_TRUE(unchanged());

  // A frame header patched to 65500 x 65500 is refused before anything that size is made.
  Bytes huge = good;
  size_t sof = 2;
  while (sof + 9 < huge.size() && !(huge[sof] == 0xFF && (huge[sof + 1] == 0xC0 || huge[sof + 1] == 0xC2)))
    ++sof;
  ASSERT_LT(sof + 9, huge.size());
  huge[sof + 5] = 0xFF;  // height
  huge[sof + 6] = 0xDC;
  huge[sof + 7] = 0xFF;  // width
  huge[sof + 8] = 0xDC;
  EXPECT_FALSE(DecodeBytes(image, huge));
  EXPECT_STREQ(image.GetLastError(), "The image is too large to decode");
  EXPECT_TRUE(unchanged());

  EXPECT_FALSE(DecodeBytes(image, Bytes{0x00, 0x01, 0x02, 0x03}));
  EXPECT_STRNE(image.GetLastError(), "");
  EXPECT_TRUE(unchanged());

  EXPECT_FALSE(DIBImage(dir.Path("missing.jpg").c_str(), 0).IsValid());
  DIBImage fromFile(dir.Write("good.jpg", good).c_str(), 0);
  EXPECT_TRUE(fromFile.IsValid());
  EXPECT_EQ(fromFile.GetWidth(), 16u);
}

TEST(GantrelDIBImage, TruncatedJpegDecodesWithTheWarning) {
  const int w = 32, h = 32;
  Bytes jpeg = Compress(Pattern(w, h, 3), w, h, 3, JCS_RGB);
  // Cut a little after the start of scan, so the header is whole and the data is not.
  size_t sos = 2;
  while (sos + 1 < jpeg.size() && !(jpeg[sos] == 0xFF && jpeg[sos + 1] == 0xDA)) ++sos;
  ASSERT_LT(sos + 40, jpeg.size());
  Bytes cut(jpeg.begin(), jpeg.begin() + long(sos + 40));

  DIBImageJPEG decoder;
  ImageStream stream(cut.data(), cut.size(), false);
  ASSERT_TRUE(decoder.DecodeJPEG(stream)) << decoder.GetLastError();
  EXPECT_GE(decoder.WarningCount(), 1);
  EXPECT_EQ(decoder.GetWidth(), uint32_t(w));

  DIBImage image;
  EXPECT_TRUE(DecodeBytes(image, cut));
  EXPECT_EQ(image.GetHeight(), uint32_t(h));
}

// A progressive file whose last scan repeats without end is refused, not walked scan by scan.
TEST(GantrelDIBImage, EndlessScansAreRefused) {
  Bytes jpeg = Compress(Pattern(8, 8, 1), 8, 8, 1, JCS_GRAYSCALE, 90, true);
  size_t last = 0;
  for (size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) last = i;
  ASSERT_GT(last, 0u);
  ASSERT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  const Bytes scan(jpeg.begin() + long(last), jpeg.end() - 2);
  Bytes endless(jpeg.begin(), jpeg.end() - 2);
  for (int i = 0; i < 1100; ++i) endless.insert(endless.end(), scan.begin(), scan.end());
  endless.push_back(0xFF);
  endless.push_back(0xD9);
  DIBImage image;
  EXPECT_FALSE(DecodeBytes(image, endless));
  EXPECT_STREQ(image.GetLastError(), "Too many scans in the JPEG data");
  EXPECT_TRUE(DecodeBytes(image, jpeg)) << image.GetLastError();
}

// Broken files of every kind go through the failure path; under the address sanitizer
// nothing of the decoder, its data manager or the images leaks.
TEST(GantrelDIBImage, BrokenFilesReleaseEverything) {
  const Bytes good = Compress(Pattern(8, 8, 3), 8, 8, 3, JCS_RGB);
  int failures = 0;
  for (int i = 0; i < 1000; ++i) {
    Bytes broken(good.begin(), good.begin() + long(i % good.size()));
    if (i % 3 == 1 && !broken.empty()) broken[broken.size() / 2] ^= 0x5A;
    if (i % 7 == 2 && broken.size() > 4) broken[3] = 0x00;  // a damaged marker
    DIBImage image;
    if (!DecodeBytes(image, broken)) ++failures;
  }
  EXPECT_GT(failures, 0);
}

}  // namespace
