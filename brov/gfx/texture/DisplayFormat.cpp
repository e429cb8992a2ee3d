/*
 * Describes pixel layouts by numeric id and works out how many bytes an image takes in them. Set
 * copies one table row into the object, while RowBytes and ImageBytes work from the id alone. Ids
 * outside 1 to 19 are unknown: Set then stores id 0 with all fields zero, and RowBytes returns 0.
 */
#include "brov/gfx/DisplayFormat.h"

namespace Brov {

namespace {
// Shifts count from the lowest bit of the pixel value. {11, 5, 5, 6, 0, 5, 0, 0} puts red in bits
// 11 to 15, green in 5 to 10 and blue in 0 to 4, with no alpha.
struct FormatRow {
  uint8_t bits;
  uint8_t channel[8];  // red, green, blue, alpha: shift, bits
  uint8_t depth;
};

// Indexed by id; row 0 stands for every unknown id.
const FormatRow kFormats[20] = {
    {0, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
    {32, {16, 8, 8, 8, 0, 8, 24, 8}, 0},
    {32, {0, 8, 8, 8, 16, 8, 24, 8}, 0},
    {32, {16, 8, 8, 8, 0, 8, 0, 0}, 0},
    {32, {0, 8, 8, 8, 16, 8, 0, 0}, 0},
    {24, {16, 8, 8, 8, 0, 8, 0, 0}, 0},
    {24, {0, 8, 8, 8, 16, 8, 0, 0}, 0},
    {16, {8, 4, 4, 4, 0, 4, 12, 4}, 0},
    {16, {11, 5, 5, 6, 0, 5, 0, 0}, 0},
    {16, {10, 5, 5, 5, 0, 5, 0, 0}, 0},
    {32, {0, 8, 0, 8, 0, 8, 0, 1}, 0},
    {32, {0, 8, 0, 8, 0, 8, 0, 8}, 0},
    {32, {0, 8, 0, 8, 0, 8, 0, 8}, 0},
    {8, {0, 8, 0, 8, 0, 8, 0, 0}, 0},
    {16, {0, 16, 0, 16, 0, 16, 0, 0}, 0},
    {16, {0, 8, 0, 8, 0, 8, 8, 8}, 0},
    {8, {0, 0, 0, 0, 0, 0, 0, 8}, 0},
    {16, {0, 0, 0, 0, 0, 0, 0, 0}, 16},
    {24, {0, 0, 0, 0, 0, 0, 0, 0}, 24},
    {32, {0, 0, 0, 0, 0, 0, 0, 0}, 32},
};
}  // namespace

void DisplayFormat::Set(int formatId) {
  const bool known = formatId > 0 && formatId < 20;
  const FormatRow& row = kFormats[known ? formatId : 0];
  id = known ? static_cast<uint8_t>(formatId) : 0;
  bitsPerPixel = row.bits;
  redShift = row.channel[0];
  redBits = row.channel[1];
  greenShift = row.channel[2];
  greenBits = row.channel[3];
  blueShift = row.channel[4];
  blueBits = row.channel[5];
  alphaShift = row.channel[6];
  alphaBits = row.channel[7];
  reserved = 0;
  depthBits = row.depth;
}

uint64_t DisplayFormat::RowBytes(int formatId, uint32_t width) {
  if (formatId <= 0 || formatId >= 20 || IsBlockCompressed(formatId)) return 0;
  const uint64_t bytes = uint64_t(width) * (kFormats[formatId].bits / 8);
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes, padded to 16.
  return (bytes + 3) & ~uint64_t(3);
}

uint64_t DisplayFormat::ImageBytes(int formatId, uint32_t width, uint32_t height) {
  if (IsBlockCompressed(formatId)) {
    // Partly used blocks count whole, so 5 x 5 pixels need 2 x 2 = 4 blocks: 32 bytes in DXT1, 64
    // in the others.
    const uint64_t blocks = (uint64_t(width) + 3) / 4 * ((uint64_t(height) + 3) / 4);
    return blocks * (formatId == DFORMAT_DXT1 ? 8 : 16);
  }
  return RowBytes(formatId, width) * height;
}

}  // namespace Brov
