// Writes the asset details panel's pictures beside the executable, each 32 x 32, drawn here
// from simple shapes: "zaldata/status/haulmark.bmp" (on the download service, a blue globe),
// "local.bmp" (built in, a grey house), "localcustom.bmp" (installed by the user, a green house),
// "uninstalled.bmp" (disabled, a red cross), "zaldata/categories/animals.bmp" (the category
// picture the dialog starts from, a brown paw) and "zaldata/categories/topology.bmp" (hills: the
// one class text without a kind text; the kinds' pictures come with the lists' art).
// Usage: gantrel_make_details_images <folder of the executable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BmpFile.h"

namespace {

constexpr int kSide = 32;

using gantreldata::Rgb;

using Shape = std::function<bool(int x, int y)>;

// A 32 x 32 picture of the shape in `ink` on the button face.
bool WriteIcon(const std::filesystem::path& path, const Shape& shape, Rgb ink) {
  return gantreldata::WriteBmp24(path, kSide, kSide,
                                 [&](int x, int y) { return shape(x, y) ? ink : Rgb{240, 240, 240}; });
}

bool Disc(int x, int y, int cx, int cy, int r) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }

bool House(int x, int y) {
  const bool roof = y >= 4 && y < 16 && std::abs(x - 16) <= y - 4;
  const bool walls = y >= 16 && y < 28 && x >= 7 && x < 25;
  const bool door = y >= 20 && x >= 14 && x < 18;
  return (roof || walls) && !door;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = std::filesystem::path(argv[1]) / "zaldata";
  std::error_code ec;
  std::filesystem::create_directories(root / "status", ec);
  std::filesystem::create_directories(root / "categories", ec);
  const Shape globe = [](int x, int y) {
    return Disc(x, y, 16, 16, 12) && !(Disc(x, y, 16, 16, 10) && (x == 16 || y == 16 || std::abs(x - 16) == 6));
  };
  const Shape cross = [](int x, int y) {
    return x >= 5 && x < 27 && y >= 5 && y < 27 && (std::abs(x - y) <= 2 || std::abs(x + y - 31) <= 2);
  };
  const Shape paw = [](int x, int y) {
    return Disc(x, y, 16, 21, 7) || Disc(x, y, 8, 12, 3) || Disc(x, y, 13, 7, 3) || Disc(x, y, 19, 7, 3) ||
           Disc(x, y, 24, 12, 3);
  };
  bool ok = WriteIcon(root / "status" / "haulmark.bmp", globe, Rgb{40, 90, 180}) &&
            WriteIcon(root / "status" / "local.bmp", House, Rgb{110, 110, 120}) &&
            WriteIcon(root / "status" / "localcustom.bmp", House, Rgb{50, 140, 70}) &&
            WriteIcon(root / "status" / "uninstalled.bmp", cross, Rgb{190, 40, 40}) &&
            WriteIcon(root / "categories" / "animals.bmp", paw, Rgb{120, 80, 40});
  const Shape hills = [](int x, int y) {
    return y >= 6 && y < 27 && (y >= 8 + std::abs(x - 11) || y >= 14 + std::abs(x - 22));
  };
  ok = ok && WriteIcon(root / "categories" / "topology.bmp", hills, Rgb{100, 130, 60});
  if (!ok) std::fprintf(stderr, "gantrel_make_details_images: cannot write below %s\n", root.string().c_str());
  return ok ? 0 : 1;
}
