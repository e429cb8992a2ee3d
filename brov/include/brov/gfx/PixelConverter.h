#pragma once
// The processor's converter of display pixel formats: every colour format (the 32-, 24- and
// 16-bit ones, luminance, alpha, and the block-compressed DXT1, DXT3 and DXT5) is decoded to a
// 32-bit bitmap with alpha (word 0xAARRGGBB), and such pixels are packed into any format that
// is not block-compressed. Channels narrower than 8 bits expand by bit replication; the
// colours and alphas that DXT blocks interpolate round to nearest.
#include <cstdint>

#include "brov/gfx/DisplayFormatConverter.h"

namespace Brov {

class PixelConverter : public DisplayFormatConverter {
 public:
  // A new 32-bit bitmap (format Format32Alpha) of width x height decoded from `bytes` bytes
  // of an image in formatId (rows as DisplayFormat::RowBytes, or 4 x 4 blocks); null for depth
  // and unknown formats, an empty size, or too few bytes.
  static Bitmap* Decode(const unsigned char* data, uint64_t bytes, int formatId, int32_t width, int32_t height);
  // Packs a 32-bit bitmap (Format32 or Format32Alpha) into out, which holds
  // DisplayFormat::ImageBytes(formatId, width, height) bytes; false for block-compressed,
  // depth and unknown formats.
  static bool Encode(const Bitmap& argb, int formatId, unsigned char* out, uint64_t outBytes);
  // The whole image bytes of a bitmap handed over in a display format.
  static uint64_t BitmapBytes(const Bitmap& bitmap);

  // To any format Encode can write; block-compressed targets give null.
  Bitmap* Convert(const Bitmap& source, const DisplayFormat& from, const DisplayFormat& to) override;
};

}  // namespace Brov
