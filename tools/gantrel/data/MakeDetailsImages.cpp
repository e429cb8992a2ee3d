// Writes the asset details panel's pictures beside the executable, each 32 x 32, drawn here
// from simple shapes: "zaldata/status/haulmark.bmp" (on the download service, a blue globe),
// "local.bmp" (built in, a grey house), "localcustom.bmp" (installed by the user, a green house),
// "uninstalled.bmp" (disabled, a red cross), "zaldata/categories/animals.bmp" (the category
// picture the dialog starts from, a brown paw), and one picture per asset kind keyword
// ("zaldata/categories/building.bmp" ...): two letters on a tile of the kind's colour.
// Usage: gantrel_make_details_images <folder of the executable>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 32;

struct Rgb {
  uint8_t r, g, b;
};

using Shape = std::function<bool(int x, int y)>;

void Put16(std::FILE* f, uint16_t v) {
  std::fputc(v & 0xFF, f);
  std::fputc(v >> 8, f);
}
void Put32(std::FILE* f, uint32_t v) {
  Put16(f, static_cast<uint16_t>(v & 0xFFFF));
  Put16(f, static_cast<uint16_t>(v >> 16));
}

using Painter = std::function<Rgb(int x, int y)>;

// A 24-bit bottom-up BMP whose pixel (x, y), y from the top, is paint(x, y).
bool WriteImage(const std::filesystem::path& path, const Painter& paint) {
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (!f) return false;
  const uint32_t stride = kSide * 3;  // already a multiple of four
  std::fputc('B', f);
  std::fputc('M', f);
  Put32(f, 54 + stride * kSide);
  Put32(f, 0);
  Put32(f, 54);
  Put32(f, 40);
  Put32(f, kSide);
  Put32(f, kSide);
  Put16(f, 1);
  Put16(f, 24);
  Put32(f, 0);
  Put32(f, stride * kSide);
  Put32(f, 2835);
  Put32(f, 2835);
  Put32(f, 0);
  Put32(f, 0);
  for (int row = kSide - 1; row >= 0; --row)
    for (int x = 0; x < kSide; ++x) {
      Rgb c = paint(x, row);
      std::fputc(c.b, f);
      std::fputc(c.g, f);
      std::fputc(c.r, f);
    }
  return std::fclose(f) == 0;
}

constexpr Rgb kFace{240, 240, 240};

// The shape in `ink` on the button face.
bool WriteIcon(const std::filesystem::path& path, const Shape& shape, Rgb ink) {
  return WriteImage(path, [&](int x, int y) { return shape(x, y) ? ink : kFace; });
}

// Capital letters 5 x 7, one text row per pixel row.
struct Glyph {
  char letter;
  const char* rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
};

const Glyph* FindGlyph(char letter) {
  for (const Glyph& g : kGlyphs)
    if (g.letter == letter) return &g;
  return nullptr;
}

// The kinds' keywords (the class texts in lower case) with their letters and tile colours.
struct Kind {
  const char* keyword;
  const char* letters;
  Rgb tile;
};
constexpr Kind kKinds[] = {
    {"tintrytemplate", "TT", {150, 90, 170}}, {"building", "BD", {170, 90, 60}},
    {"script", "SC", {90, 90, 90}},           {"html", "HT", {60, 120, 170}},
    {"people", "PP", {200, 120, 80}},         {"mesh", "ME", {110, 110, 140}},
    {"commodity", "CY", {180, 140, 40}},      {"road", "RD", {80, 80, 80}},
    {"route", "RT", {40, 130, 90}},           {"rule", "RU", {120, 80, 160}},
    {"scenario", "SN", {160, 60, 110}},       {"session", "SS", {60, 100, 150}},
    {"topology", "TP", {100, 130, 60}},       {"textureenv", "TE", {70, 140, 140}},
    {"texturenonenv", "TX", {90, 120, 120}},  {"track", "TK", {120, 90, 50}},
    {"trackobjects", "TO", {150, 110, 50}},   {"vehicle", "VE", {50, 90, 160}},
    {"sound", "SD", {140, 60, 140}},          {"fauna", "FA", {140, 100, 50}},
    {"flora", "FL", {50, 140, 60}},           {"driver", "DR", {170, 70, 70}},
    {"train", "TR", {30, 80, 140}},           {"scenery", "SY", {80, 130, 80}},
    {"misc", "MS", {120, 120, 120}},
};

// Two letters, each drawn twice as large, on a tile with cut corners.
Painter KindPicture(const Kind& kind) {
  return [&kind](int x, int y) {
    const int fromEdgeX = std::min(x, 31 - x), fromEdgeY = std::min(y, 31 - y);
    if (fromEdgeX < 1 || fromEdgeY < 1 || fromEdgeX + fromEdgeY < 4) return kFace;
    const int left = 5, top = 9;
    for (int i = 0; i < 2; ++i) {
      const Glyph* g = FindGlyph(kind.letters[i]);
      const int gx = (x - left - i * 12) / 2, gy = (y - top) / 2;
      if (g && x >= left + i * 12 && gx < 5 && y >= top && gy < 7 && g->rows[gy][gx] == '#')
        return Rgb{255, 255, 255};
    }
    return kind.tile;
  };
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
  for (const Kind& kind : kKinds)
    ok = ok && WriteImage(root / "categories" / (std::string(kind.keyword) + ".bmp"), KindPicture(kind));
  if (!ok) std::fprintf(stderr, "gantrel_make_details_images: cannot write below %s\n", root.string().c_str());
  return ok ? 0 : 1;
}
