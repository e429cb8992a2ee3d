#pragma once
// The picture file the program-data generators write: a 24-bit bottom-up BMP with the 40-byte
// header, 2835 pixels a metre, rows padded to four bytes. The pixel function is asked in
// top-down coordinates, so generators draw as the picture is seen.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>

namespace gantreldata {

struct Rgb {
  uint8_t r, g, b;
};

using PixelAt = std::function<Rgb(int x, int y)>;

inline void PutLittleEndian(std::FILE* f, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), f);
}

inline bool WriteBmp24(const std::filesystem::path& path, int width, int height, const PixelAt& pixel) {
  if (width <= 0 || height <= 0) return false;
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (!f) return false;
  const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  const uint32_t bytes = stride * static_cast<uint32_t>(height);
  std::fputc('B', f);
  std::fputc('M', f);
  const uint32_t header[] = {54 + bytes, 0, 54, 40, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  for (uint32_t v : header) PutLittleEndian(f, v, 4);
  PutLittleEndian(f, 1, 2);   // planes
  PutLittleEndian(f, 24, 2);  // bits a pixel
  const uint32_t rest[] = {0, bytes, 2835, 2835, 0, 0};
  for (uint32_t v : rest) PutLittleEndian(f, v, 4);
  for (int row = height - 1; row >= 0; --row) {
    uint32_t written = 0;
    for (int x = 0; x < width; ++x, written += 3) {
      const Rgb c = pixel(x, row);
      std::fputc(c.b, f);
      std::fputc(c.g, f);
      std::fputc(c.r, f);
    }
    for (; written < stride; ++written) std::fputc(0, f);
  }
  return std::fclose(f) == 0;
}

}  // namespace gantreldata
