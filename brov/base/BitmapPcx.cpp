// ZSoft PCX: run-length encoded 8-bit images with the 256-colour palette at the end.
#include <cstring>

#include "brov/base/BitmapCodec.h"

namespace Brov::BitmapCodec {

bool DecodePcx(Bitmap& bitmap, const unsigned char* data, size_t size, bool eightBit) {
  bitmap.Free();
  constexpr size_t kHeader = 128, kPaletteBlock = 769;  // marker 12 and 256 × red, green, blue
  if (!data || size < kHeader + kPaletteBlock) return false;
  if (data[1] != 5 || data[2] != 1 || data[3] != 8) return false;
  const auto word = [data](size_t at) { return int32_t(data[at] | data[at + 1] << 8); };
  const int32_t width = word(8) - word(4) + 1, height = word(10) - word(6) + 1;
  if (width < 1 || height < 1) return false;
  // Each line is bytesPerLine indices (writers pad odd widths to even); the first width count.
  const int32_t bytesPerLine = word(66);
  if (bytesPerLine < width) return false;
  const size_t paletteAt = size - kPaletteBlock;
  if (data[paletteAt] != 12) return false;
  const unsigned char* map = data + paletteAt + 1;

  // Image data lies between the header and the palette. Two bytes make at most 63 pixels,
  // so a window larger than the data could ever fill is refused before anything is allocated.
  const unsigned char* in = data + kHeader;
  const unsigned char* end = data + paletteAt;
  const uint64_t total = uint64_t(bytesPerLine) * uint64_t(height);
  const uint64_t available = uint64_t(end - in);
  if (total > (available + 1) / 2 * 63) return false;

  const Bitmap::Format format = eightBit ? Bitmap::Format8 : Bitmap::Format32;
  bitmap.Init(Size{width, height}, 0, format, nullptr, 0);
  if (!bitmap.Pixels()) {
    bitmap.Free();
    return false;
  }
  // Palette in the bitmap's order blue, green, red, 0; 32-bit output from the same table.
  unsigned char table[256 * 4];
  for (int i = 0; i < 256; ++i) {
    table[i * 4] = map[i * 3 + 2];
    table[i * 4 + 1] = map[i * 3 + 1];
    table[i * 4 + 2] = map[i * 3];
    table[i * 4 + 3] = 0;
  }
  if (eightBit) {
    unsigned char* own = bitmap.CreatePalette();
    if (!own) {
      bitmap.Free();
      return false;
    }
    std::memcpy(own, table, sizeof table);
  }

  // One run of bytesPerLine × height indices, rows from the top; runs are cut at the image's end.
  int32_t x = 0, y = 0;
  unsigned char* row = bitmap.Row(0);
  uint64_t done = 0;
  while (done < total) {
    if (in == end) {
      bitmap.Free();
      return false;
    }
    uint32_t index = *in++, run = 1;
    if (index >= 192) {
      run = index - 192;
      if (in == end) {
        bitmap.Free();
        return false;
      }
      index = *in++;
    }
    if (run > total - done) run = uint32_t(total - done);
    done += run;
    for (; run > 0; --run) {
      if (x < width && eightBit) {
        row[x] = (unsigned char)index;
      } else if (x < width) {
        std::memcpy(row + size_t(x) * 4, table + index * 4, 3);
        row[size_t(x) * 4 + 3] = 255;
      }
      if (++x == bytesPerLine) {
        x = 0;
        if (++y < height) row = bitmap.Row(y);
      }
    }
  }
  return true;
}

}  // namespace Brov::BitmapCodec
