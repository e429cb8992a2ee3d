#pragma once
// A display pixel format described from its numeric id: bits per pixel and, per channel, the
// lowest bit and the width within a pixel. Texture resources tell the display through it what
// they hand over, and the program inspects formats with it. Also the byte layout of one image
// of a format, as texture files and display textures keep it.
#include <cstdint>

namespace Brov {

enum DFormatId : int32_t {
  DFORMAT_NONE = 0,
  DFORMAT_A8R8G8B8 = 1,  // bytes blue, green, red, alpha
  DFORMAT_A8B8G8R8 = 2,  // bytes red, green, blue, alpha
  DFORMAT_X8R8G8B8 = 3,
  DFORMAT_X8B8G8R8 = 4,
  DFORMAT_R8G8B8 = 5,  // bytes blue, green, red
  DFORMAT_B8G8R8 = 6,  // bytes red, green, blue
  DFORMAT_A4R4G4B4 = 7,
  DFORMAT_R5G6B5 = 8,
  DFORMAT_X1R5G5B5 = 9,
  DFORMAT_DXT1 = 10,
  DFORMAT_DXT3 = 11,
  DFORMAT_DXT5 = 12,
  DFORMAT_L8 = 13,
  DFORMAT_L16 = 14,
  DFORMAT_A8L8 = 15,
  DFORMAT_A8 = 16,
  DFORMAT_D16 = 17,
  DFORMAT_D24 = 18,
  DFORMAT_D32 = 19,
};

struct DisplayFormat {
  uint8_t id = 0;
  uint8_t bitsPerPixel = 0;
  uint8_t redShift = 0, redBits = 0;
  uint8_t greenShift = 0, greenBits = 0;
  uint8_t blueShift = 0, blueBits = 0;
  uint8_t alphaShift = 0, alphaBits = 0;
  uint8_t reserved = 0;
  uint8_t depthBits = 0;

  DisplayFormat() = default;
  explicit DisplayFormat(int formatId) { Set(formatId); }

  // Fills the descriptor from the table of ids; an unknown id gives all zeros.
  void Set(int formatId);

  static bool IsBlockCompressed(int formatId) { return formatId >= DFORMAT_DXT1 && formatId <= DFORMAT_DXT5; }
  static bool IsDepth(int formatId) { return formatId >= DFORMAT_D16 && formatId <= DFORMAT_D32; }
  // Bytes of one row of an uncompressed image: whole pixels, rounded up to 4 bytes as bitmap
  // rows are. 0 for the block-compressed and unknown formats.
  static uint64_t RowBytes(int formatId, uint32_t width);
  // Bytes of one image of that size: rows as above, or 8 (DXT1) or 16 bytes per 4 x 4 block.
  // 0 for an unknown format.
  static uint64_t ImageBytes(int formatId, uint32_t width, uint32_t height);
};

static_assert(sizeof(DisplayFormat) == 12, "the descriptor is twelve bytes");

}  // namespace Brov
