// Truevision TGA: colour-mapped 8-bit images with a 24-bit map, and uncompressed true-colour
// images of 16, 24 and 32 bits. Whatever follows the pixels (extension area, footer) is not read.
#include <cstring>

#include "brov/base/BitmapCodec.h"

namespace Brov::BitmapCodec {

bool DecodeTga(Bitmap& bitmap, const unsigned char* data, size_t size, bool eightBit) {
  bitmap.Free();
  Cursor in(data, size);
  const unsigned char* header = in.Take(18);
  if (!header) return false;
  const uint32_t idLength = header[0], mapType = header[1], imageType = header[2];
  const uint32_t mapFirst = header[3] | header[4] << 8, mapLength = header[5] | header[6] << 8;
  const uint32_t mapEntryBits = header[7];
  const int32_t width = header[12] | header[13] << 8;
  const int32_t height = header[14] | header[15] << 8;
  const uint32_t depth = header[16], descriptor = header[17];
  // Right-to-left rows and interleaving are not read.
  if ((descriptor & 0x10) || descriptor >= 64) return false;
  const bool topFirst = (descriptor & 0x20) != 0;
  if (!in.Skip(idLength) || width == 0 || height == 0) return false;

  // The map as pixels index it: 256 entries of blue, green, red. The file holds the entries
  // from its first index on, as many as its length says; the others stay black.
  unsigned char fullMap[256 * 3] = {};
  const unsigned char* map = nullptr;
  Bitmap::Format format;
  size_t fileBpp;
  if (imageType == 1 && mapType == 1 && mapEntryBits == 24 && depth == 8) {
    const unsigned char* entries = in.Take(size_t(mapLength) * 3);
    if (!entries) return false;
    for (uint32_t i = 0; i < mapLength && mapFirst + i < 256; ++i)
      std::memcpy(fullMap + (mapFirst + i) * 3, entries + size_t(i) * 3, 3);
    map = fullMap;
    fileBpp = 1;
    format = eightBit ? Bitmap::Format8 : Bitmap::Format32;
  } else if (imageType == 2 && mapType == 0 && (depth == 16 || depth == 24 || depth == 32)) {
    fileBpp = depth / 8;
    format = depth == 32 ? Bitmap::Format32Alpha : Bitmap::Format32;
  } else {
    return false;
  }
  const size_t rowBytes = size_t(width) * fileBpp;
  if (in.Remaining() / rowBytes < size_t(height)) return false;
  const unsigned char* rows = in.Take(rowBytes * size_t(height));

  bitmap.Init(Size{width, height}, 0, format, nullptr, 0);
  if (!bitmap.Pixels()) {
    bitmap.Free();
    return false;
  }
  if (format == Bitmap::Format8) {
    unsigned char* palette = bitmap.CreatePalette();
    if (!palette) {
      bitmap.Free();
      return false;
    }
    for (int i = 0; i < 256; ++i) {
      std::memcpy(palette + i * 4, map + i * 3, 3);
      palette[i * 4 + 3] = 0;
    }
  }
  for (int32_t r = 0; r < height; ++r) {
    const unsigned char* src = rows + size_t(r) * rowBytes;
    unsigned char* dst = bitmap.Row(topFirst ? r : height - 1 - r);
    if (map && format == Bitmap::Format8) {
      std::memcpy(dst, src, size_t(width));
    } else if (map) {
      for (int32_t x = 0; x < width; ++x, dst += 4) {
        const unsigned char* e = map + size_t(src[x]) * 3;
        dst[0] = e[0];
        dst[1] = e[1];
        dst[2] = e[2];
        dst[3] = 255;
      }
    } else if (depth == 16) {
      // Bits 10-14 red, 5-9 green, 0-4 blue; bit 15 ignored.
      for (int32_t x = 0; x < width; ++x, dst += 4, src += 2) {
        const uint32_t w = uint32_t(src[0]) | uint32_t(src[1]) << 8;
        dst[0] = (unsigned char)((w & 31) << 3);
        dst[1] = (unsigned char)(((w >> 5) & 31) << 3);
        dst[2] = (unsigned char)(((w >> 10) & 31) << 3);
        dst[3] = 255;
      }
    } else if (depth == 24) {
      bitmap.FromRow24(dst, src, width);
    } else {
      std::memcpy(dst, src, rowBytes);
    }
  }
  return true;
}

}  // namespace Brov::BitmapCodec
