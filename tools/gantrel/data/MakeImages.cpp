// Writes the program's own pictures beside the executable: "zaldata/details_nopreview.bmp", the
// 240 x 180 placeholder shown where an asset has no preview, and "OvelData/logo.jpg", the
// validation library's logo. Both are drawn here from simple shapes.
// Usage: gantrel_make_images <folder of the executable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "BmpFile.h"

namespace {

using gantreldata::Rgb;

using Image = std::vector<Rgb>;

// A soft grey field with a framed picture sign (a sun over two hills) in the middle.
Image DrawPlaceholder(int w, int h) {
  // Pixels are stored row by row from the top, so (x, y) is at y * w + x; the writers below rely
  // on this order.
  Image image(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Darkens downwards: at a height of 180 the grey runs from 232 in the top row to 209 in the
      // last.
      const uint8_t v = static_cast<uint8_t>(232 - (y * 24) / h);
      Rgb c{v, v, static_cast<uint8_t>(v + 8 > 255 ? 255 : v + 8)};
      // Offsets from the middle, with fy growing downwards, so a negative fy lies above it.
      const int fx = x - w / 2, fy = y - h / 2;
      // The outer edge is 81 x 61 pixels and the line three thick: 38 to 40 across, 28 to 30 down.
      // It shares no pixel with the inside.
      const bool frame = (std::abs(fx) <= 40 && std::abs(fy) <= 30) && (std::abs(fx) >= 38 || std::abs(fy) >= 28);
      const bool inside = std::abs(fx) < 38 && std::abs(fy) < 28;
      if (frame) c = {150, 150, 160};
      if (inside) {
        c = {200, 215, 235};
        // A disc of radius 6, 16 right of the middle and 12 above it.
        if ((fx - 16) * (fx - 16) + (fy + 12) * (fy + 12) <= 36) c = {235, 200, 90};
        if (fy > 10 - std::abs(fx + 10) / 2 || fy > 14 - std::abs(fx - 18) / 3) c = {120, 160, 110};
      }
      image[static_cast<size_t>(y) * w + x] = c;
    }
  return image;
}

// Three slanted coloured bars on white.
Image DrawLogo(int w, int h) {
  Image image(static_cast<size_t>(w) * h, Rgb{255, 255, 255});
  const Rgb colours[] = {{40, 90, 160}, {60, 150, 90}, {200, 120, 40}};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int i = 0; i < 3; ++i) {
        // For 160 x 60 the bars start 0, 46 and 93 pixels along and are 35 wide, so they never
        // overlap. The last term moves them from 17 pixels right at row 9 to 3 at row 51; the
        // furthest right edge is column 154, inside the picture.
        const int start = 10 + i * (w - 20) / 3 + (h - y) / 3;
        if (x >= start && x < start + (w - 20) / 4 && y > 8 && y < h - 8)
          image[static_cast<size_t>(y) * w + x] = colours[i];
      }
  return image;
}

bool WriteBmp(const std::string& path, const Image& image, int w, int h) {
  // No flip is needed here: WriteBmp24 stores the rows bottom-up but asks for them in top-down
  // coordinates.
  return gantreldata::WriteBmp24(path, w, h, [&](int x, int y) { return image[static_cast<size_t>(y) * w + x]; });
}

bool WriteJpeg(const std::string& path, const Image& image, int w, int h) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The error handler must be set before the compressor is created, since creation can already
  // report errors. The standard handler ends the program on a fatal one.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, f);
  info.image_width = static_cast<JDIMENSION>(w);
  info.image_height = static_cast<JDIMENSION>(h);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first; the quality comes after,
  // or the defaults would overwrite it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
  while (info.next_scanline < info.image_height) {
    const size_t y = info.next_scanline;
    for (int x = 0; x < w; ++x) {
      const Rgb& c = image[y * w + x];
      row[x * 3] = c.r;
      row[x * 3 + 1] = c.g;
      row[x * 3 + 2] = c.b;
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  // Finishing writes the last data to the file, so it must come before fclose; libjpeg does not
  // close the file itself.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path root = argv[1];
  std::error_code ec;
  // A folder that cannot be made is noticed when the file in it fails to open.
  fs::create_directories(root / "zaldata", ec);
  fs::create_directories(root / "OvelData", ec);
  bool ok = WriteBmp((root / "zaldata" / "details_nopreview.bmp").string(), DrawPlaceholder(240, 180), 240, 180);
  // The call stands before "&& ok" so that the logo is written even when the placeholder failed.
  ok = WriteJpeg((root / "OvelData" / "logo.jpg").string(), DrawLogo(160, 60), 160, 60) && ok;
  if (!ok) std::fprintf(stderr, "cannot write the program's pictures below %s\n", argv[1]);
  return ok ? 0 : 1;
}
