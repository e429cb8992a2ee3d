// The image decoders fed every truncation and a few thousand seeded corruptions of small
// valid files. This program is built with the address and undefined-behaviour sanitizers, so
// a read outside the file or the pixel buffer fails it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../BitmapTestImages.h"
#include "brov/base/BitmapCodec.h"

using Brov::Bitmap;
using namespace BitmapTestImages;
namespace Codec = Brov::BitmapCodec;

namespace {

// Each sample adds its index to this, so every run repeats the same corruptions: sample 2 starts
// from 0x5EED091A.
constexpr uint32_t kSeed = 0x5EED0918;
constexpr int kCorruptions = 3000;

// A header value's place as a byte offset into the file. JPEG stores the high byte first, the
// other formats the low byte first.
struct Field {
  size_t at;
  int width;  // bytes
  bool bigEndian;
};

struct Sample {
  const char* name;
  Codec::Kind kind;
  Bytes file;
  std::vector<Field> fields;  // header fields worth setting to extreme values
  std::vector<Bitmap::Format> formats;  // what a successful decode may give
};

// The low byte of i * 31 + salt: salt 3 gives 3, 34, 65. As 31 is odd, 256 bytes in a row are all
// different.
Bytes Pattern(size_t n, uint32_t salt) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 31 + salt);
  return b;
}

// Gives the offset of the 0xFF byte before the marker. The search starts past the two-byte start
// marker, so 0 can only mean that none was found.
size_t FindMarker(const Bytes& jpeg, uint8_t marker) {
  for (size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) return i;
  return 0;
}

std::vector<Sample> Samples() {
  const std::vector<Field> tga = {{0, 1, false},  {1, 1, false},  {2, 1, false},  {7, 1, false},
                                  {12, 2, false}, {14, 2, false}, {16, 1, false}, {17, 1, false}};
  const std::vector<Field> bmp = {{2, 4, false},  {10, 4, false}, {14, 4, false}, {18, 4, false},
                                  {22, 4, false}, {26, 2, false}, {28, 2, false}, {30, 4, false},
                                  {46, 4, false}};
  const std::vector<Field> pcx = {{1, 1, false}, {2, 1, false}, {3, 1, false}, {4, 2, false},
                                  {6, 2, false}, {8, 2, false}, {10, 2, false}};
  Bytes map = Pattern(768, 3);
  Bytes pcxData;
  // Eight run pairs, each a count byte (0xC0 plus 4) and a value, give 32 pixels, which fills the
  // 8 by 4 image.
  for (int i = 0; i < 8; ++i) {
    pcxData.push_back(uint8_t(0xC0 + 4));
    pcxData.push_back(uint8_t(i * 9));
  }
  const Bytes jpeg = Jpeg(16, 16, SmoothRgb(16, 16), 3, 75);
  const Bytes progressive = Jpeg(16, 16, SmoothRgb(16, 16), 3, 75, true);
  // Baseline and progressive files mark their frame header differently. From the 0xFF byte, marker
  // and length take four bytes, so precision is at +4, height at +5, width at +7 and the component
  // count at +9.
  const size_t sof = FindMarker(jpeg, 0xC0), psof = FindMarker(progressive, 0xC2);
  const std::vector<Bitmap::Format> indexedOr32 = {Bitmap::Format8, Bitmap::Format32};
  // Test parameters index this list, so its length must agree with the range given to the suite
  // below.
  return {
      {"tga8", Codec::Tga, Tga(1, 1, 24, 8, 8, 4, 0x20, map, Pattern(32, 1)), tga, indexedOr32},
      {"tga16", Codec::Tga, Tga(2, 0, 0, 16, 8, 4, 0, {}, Pattern(64, 2), 2), tga, {Bitmap::Format32}},
      {"tga24", Codec::Tga, Tga(2, 0, 0, 24, 8, 4, 0x20, {}, Pattern(96, 3)), tga, {Bitmap::Format32}},
      {"tga32", Codec::Tga, Tga(2, 0, 0, 32, 8, 4, 0x28, {}, Pattern(128, 4)), tga,
       {Bitmap::Format32Alpha, Bitmap::Format32}},
      {"bmp8", Codec::Bmp, Bmp(8, 4, 8, Pattern(64, 5), Pattern(32, 6), 16), bmp, indexedOr32},
      {"bmp24", Codec::Bmp, Bmp(8, -4, 24, {}, Pattern(96, 7)), bmp, {Bitmap::Format32}},
      {"bmp32", Codec::Bmp, Bmp(8, 4, 32, {}, Pattern(128, 8)), bmp,
       {Bitmap::Format32Alpha, Bitmap::Format32}},
      {"pcx", Codec::Pcx, Pcx(8, 4, pcxData, Pattern(768, 9)), pcx, indexedOr32},
      {"jpeg", Codec::Jpeg, jpeg,
       {{sof + 4, 1, true}, {sof + 5, 2, true}, {sof + 7, 2, true}, {sof + 9, 1, true},
        {sof + 11, 1, true}, {sof + 13, 1, true}, {2, 2, true}, {4, 2, true}},
       {Bitmap::Format32}},
      {"jpegprogressive", Codec::Jpeg, progressive,
       {{psof + 5, 2, true}, {psof + 7, 2, true}, {psof + 9, 1, true}},
       {Bitmap::Format32}},
  };
}

// Decodes from a heap block of exactly the file's size, so reading past it is caught.
void DecodeAndCheck(const Sample& s, const Bytes& file, bool eightBit, const std::string& what) {
  // An empty file still gets one byte, since malloc(0) may answer null; the decoder is told the
  // true size, 0.
  unsigned char* data = static_cast<unsigned char*>(std::malloc(file.size() ? file.size() : 1));
  if (!file.empty()) std::memcpy(data, file.data(), file.size());
  Bitmap b;
  const bool ok = Codec::Decode(b, s.kind, data, file.size(), eightBit);
  // Freed before the bitmap is looked at, so pixels still pointing into the file would be reported
  // when they are read below.
  std::free(data);
  if (!ok) {
    // A failed decode must leave the bitmap empty, with no half-filled pixels.
    ASSERT_EQ(b.GetFormat(), Bitmap::FormatData) << what;
    ASSERT_EQ(b.Pixels(), nullptr) << what;
    return;
  }
  bool knownFormat = false;
  for (Bitmap::Format f : s.formats) knownFormat |= b.GetFormat() == f;
  ASSERT_TRUE(knownFormat) << what << " format " << b.GetFormat();
  ASSERT_GT(b.Width(), 0) << what;
  ASSERT_GT(b.Height(), 0) << what;
  ASSERT_NE(b.Pixels(), nullptr) << what;
  // Rows are padded to a multiple of four bytes: 7 pixels of one byte give (7 + 3) & ~3 = 8.
  ASSERT_EQ(b.Pitch(), (b.Width() * b.BytesPerPixel() + 3) & ~3) << what;
  // Multiplied in 64 bits, so a product that wrapped in 32 bits cannot pass as the right size.
  ASSERT_EQ(uint64_t(b.DataSize()), uint64_t(b.Pitch()) * uint64_t(b.Height())) << what;
  ASSERT_LE(b.DataSize(), Bitmap::DecodeLimit) << what;
  if (b.GetFormat() == Bitmap::Format8) {
    ASSERT_NE(b.Palette(), nullptr) << what;
  }
  // Every byte of the buffer is readable.
  unsigned sum = 0;
  for (uint32_t i = 0; i < b.DataSize(); ++i) sum += b.Pixels()[i];
  (void)sum;
}

// Writes the low field.width bytes of value; the rest is dropped, so 0x80000000 in a two-byte
// field stores 0. Big-endian fields are filled from their last byte: 0x7FFF at offset 5 puts 0xFF
// at 6 and 0x7F at 5. Bytes past the end of the file are skipped.
void Store(Bytes& f, const Field& field, uint32_t value) {
  for (int i = 0; i < field.width; ++i) {
    const size_t at = field.at + size_t(field.bigEndian ? field.width - 1 - i : i);
    if (at < f.size()) f[at] = uint8_t(value >> (8 * i));
  }
}

class BitmapFuzz : public ::testing::TestWithParam<int> {};

TEST_P(BitmapFuzz, TruncationsAndCorruptionsFailCleanly) {
  const std::vector<Sample> samples = Samples();
  const Sample& s = samples[size_t(GetParam())];
  ASSERT_FALSE(s.file.empty());
  {
    Bitmap b;
    // The untouched file must decode first; otherwise the cuts and corruptions could all be
    // refused for a reason of their own and prove little.
    ASSERT_TRUE(Codec::Decode(b, s.kind, s.file.data(), s.file.size(), true)) << s.name;
  }
  // Every length from 0 to one byte short of the whole, with the eight-bit request alternating
  // between even and odd lengths.
  for (size_t n = 0; n < s.file.size(); ++n) {
    DecodeAndCheck(s, Bytes(s.file.begin(), s.file.begin() + ptrdiff_t(n)), n % 2 == 0,
                   std::string(s.name) + " cut to " + std::to_string(n));
    // An ASSERT in DecodeAndCheck returns from that function only, so the loop has to stop itself.
    if (HasFatalFailure()) return;
  }

  const uint32_t seed = kSeed + uint32_t(GetParam());
  std::printf("%s: seed 0x%08X\n", s.name, seed);
  std::mt19937 random(seed);
  const uint32_t extremes[] = {0, 1, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu,
                               0x8000, 0x7FFF};
  for (int i = 0; i < kCorruptions; ++i) {
    Bytes f = s.file;
    // Kind 0 changes random bytes, 1 sets a header field, 2 sets a field and cuts the file, 3
    // changes bytes and then sets a field.
    const int kind = int(random() % 4);
    if (kind == 0 || kind == 3) {  // random bytes
      const int count = 1 + int(random() % 8);
      for (int k = 0; k < count; ++k) f[random() % f.size()] = uint8_t(random());
    }
    if (kind >= 1) {  // an extreme header value, sometimes with a negative height field
      const Field& field = s.fields[random() % s.fields.size()];
      Store(f, field, extremes[random() % std::size(extremes)]);
    }
    // The + 1 lets the new length be anything from 0 to the full size.
    if (kind == 2) f.resize(random() % (f.size() + 1));  // and cut short
    DecodeAndCheck(s, f, random() % 2 == 0, std::string(s.name) + " corruption " + std::to_string(i) +
                                                " seed " + std::to_string(seed));
    if (HasFatalFailure()) return;
  }
}

// The range excludes its end, giving indices 0 to 9 for the ten samples; a sample added to the
// list is not run until the end is raised. Names become part of the test names, so they must be
// unique and free of punctuation.
INSTANTIATE_TEST_SUITE_P(Decoders, BitmapFuzz, ::testing::Range(0, 10),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(Samples()[size_t(info.param)].name);
                         });

// A window of 65535 × 65535 or a height of 0x7FFFFFFF with a few bytes of data is refused
// before any pixel buffer is made.
TEST(BitmapFuzzLimits, HugeHeadersWithLittleData) {
  Bytes pcx = Pcx(2, 2, {0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF, 1}, {});
  // Bytes 8 to 11 hold the last column and row, low byte first: 0xFFFE counted from 0 makes 65535
  // of each. The four runs of 63 supply only 252 pixels.
  pcx[8] = 0xFE, pcx[9] = 0xFF, pcx[10] = 0xFE, pcx[11] = 0xFF;
  // 8 pixels of 4 bytes over 0x7FFFFFFF rows come to 68,719,476,704 bytes, which does not fit in
  // 32 bits.
  Bytes bmp = Bmp(8, 0x7FFFFFFF, 32, {}, Pattern(256, 1));
  // A negative height means rows stored from the top; its magnitude must be refused just the same.
  Bytes bmpTop = Bmp(8, -0x7FFFFFFF, 8, Bytes(1024, 0), Pattern(256, 1));
  Bytes tga = Tga(2, 0, 0, 32, 0xFFFF, 0xFFFF, 0, {}, Pattern(256, 1));
  Bitmap b;
  EXPECT_FALSE(Codec::Decode(b, Codec::Pcx, pcx.data(), pcx.size(), false));
  EXPECT_FALSE(Codec::Decode(b, Codec::Pcx, pcx.data(), pcx.size(), true));
  EXPECT_FALSE(Codec::Decode(b, Codec::Bmp, bmp.data(), bmp.size(), false));
  EXPECT_FALSE(Codec::Decode(b, Codec::Bmp, bmpTop.data(), bmpTop.size(), true));
  EXPECT_FALSE(Codec::Decode(b, Codec::Tga, tga.data(), tga.size(), false));
}

}  // namespace
