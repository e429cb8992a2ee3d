#pragma once
// Small writers of TGA, BMP, PCX and JPEG files for the bitmap tests. Every image the tests
// read is made here.
#include <jpeglib.h>

#include "brov/base/Bitmap.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace BitmapTestImages {

using Bytes = std::vector<uint8_t>;

// The pixel at (x, y) of a 32-bit bitmap, as its four bytes lie in memory.
inline uint32_t Pixel32(const Brov::Bitmap& b, int x, int y) {
  uint32_t v;
  std::memcpy(&v, b.Row(y) + x * 4, 4);
  return v;
}

inline void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// Header of 18 bytes, the ID field, the colour map (given as bytes), the pixel rows as given.
inline Bytes Tga(int type, int mapType, int mapBits, int depth, int width, int height,
                 int descriptor, const Bytes& map, const Bytes& pixels, int idLength = 0) {
  Bytes b(18, 0);
  b[0] = uint8_t(idLength);
  b[1] = uint8_t(mapType);
  b[2] = uint8_t(type);
  Put16(b, 5, uint32_t(map.size() / 3));
  b[7] = uint8_t(mapBits);
  Put16(b, 12, uint32_t(width));
  Put16(b, 14, uint32_t(height));
  b[16] = uint8_t(depth);
  b[17] = uint8_t(descriptor);
  b.insert(b.end(), size_t(idLength), uint8_t('i'));
  Append(b, map);
  Append(b, pixels);
  return b;
}

// File header, 40-byte information header, palette (4 bytes per entry), rows as given.
inline Bytes Bmp(int width, int height, int bits, const Bytes& palette, const Bytes& rows,
                 uint32_t colorsUsed = 0, int compression = 0, int planes = 1,
                 uint32_t headerSize = 40) {
  Bytes b(54, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, uint32_t(54 + palette.size() + rows.size()));
  Put32(b, 10, uint32_t(54 + palette.size()));
  Put32(b, 14, headerSize);
  Put32(b, 18, uint32_t(width));
  Put32(b, 22, uint32_t(height));
  Put16(b, 26, uint32_t(planes));
  Put16(b, 28, uint32_t(bits));
  Put32(b, 30, uint32_t(compression));
  Put32(b, 34, uint32_t(rows.size()));
  Put32(b, 46, colorsUsed);
  Append(b, palette);
  Append(b, rows);
  return b;
}

// 128-byte header for the window (0, 0)-(width-1, height-1), the encoded data as given, the
// marker and 256 palette entries of red, green, blue.
inline Bytes Pcx(int width, int height, const Bytes& encoded, const Bytes& palette,
                 int marker = 12) {
  Bytes b(128, 0);
  b[0] = 10;
  b[1] = 5;
  b[2] = 1;
  b[3] = 8;
  Put16(b, 8, uint32_t(width - 1));
  Put16(b, 10, uint32_t(height - 1));
  b[65] = 1;
  Put16(b, 66, uint32_t(width));
  Append(b, encoded);
  b.push_back(uint8_t(marker));
  Bytes pal = palette;
  pal.resize(768, 0);
  Append(b, pal);
  return b;
}

// Indices written one byte each, runs used for values of 192 or more.
inline Bytes PcxEncode(const Bytes& indices) {
  Bytes out;
  for (uint8_t i : indices) {
    if (i >= 192) out.push_back(0xC1);
    out.push_back(i);
  }
  return out;
}

// A JPEG of 8-bit red, green, blue pixels (or grey when components is 1).
inline Bytes Jpeg(int width, int height, const Bytes& pixels, int components = 3,
                  int quality = 95, bool progressive = false) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + size_t(info.next_scanline) * width * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes b(out, out + size);
  std::free(out);
  return b;
}

// A pattern of red, green, blue bytes that compresses well and decodes near itself.
inline Bytes SmoothRgb(int width, int height) {
  Bytes p;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      p.push_back(uint8_t(x * 255 / (width > 1 ? width - 1 : 1)));
      p.push_back(uint8_t(y * 255 / (height > 1 ? height - 1 : 1)));
      p.push_back(128);
    }
  return p;
}

}  // namespace BitmapTestImages
