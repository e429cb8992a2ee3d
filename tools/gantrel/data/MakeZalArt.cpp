// Writes the program's own list art below "<folder>/zaldata": one 32 x 32 picture per status
// keyword of the asset lists' status strip in "status/" (those the details panel's generator
// does not write), one per asset kind keyword in "categories/", and the icon view's thumbnail
// frame "details_thumbnailsizer.bmp" (288 x 370). Every picture is a 24-bit bottom-up BMP whose
// width is a multiple of four, so its rows need no padding. Each keyword gets its own colour and
// shape, drawn here from simple figures.
// Usage: gantrel_make_art <folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BmpFile.h"

namespace {

using gantreldata::Rgb;

// Widths a multiple of four: the engine's picture reader wants rows without padding.
bool WriteBmp(const std::filesystem::path& path, int width, int height, const gantreldata::PixelAt& pixel) {
  return width % 4 == 0 && gantreldata::WriteBmp24(path, width, height, pixel);
}

constexpr int kSide = 32;
constexpr Rgb kFace{240, 240, 240};

// Six figures, chosen by a keyword's place: disc, square, triangle, diamond, ring, bars.
bool Figure(int figure, int x, int y) {
  const int dx = x - 16, dy = y - 16;
  switch (figure % 6) {
    case 0: return dx * dx + dy * dy <= 12 * 12;
    case 1: return std::abs(dx) <= 11 && std::abs(dy) <= 11;
    case 2: return y >= 5 && y <= 27 && std::abs(dx) * 2 <= y - 5;
    case 3: return std::abs(dx) + std::abs(dy) <= 13;
    case 4: return dx * dx + dy * dy <= 13 * 13 && dx * dx + dy * dy >= 7 * 7;
    default: return y >= 5 && y <= 27 && (x % 8) >= 2 && (x % 8) <= 5 && x >= 4 && x < 28;
  }
}

// A colour of its own for the n-th keyword of `count`, spread round the hue circle.
Rgb Hue(int n, int count) {
  const double h = 6.0 * n / count;
  const int sector = static_cast<int>(h) % 6;
  const double f = h - std::floor(h);
  const uint8_t hi = 200, lo = 40;
  const auto mid = [&](double t) { return static_cast<uint8_t>(lo + (hi - lo) * t); };
  switch (sector) {
    case 0: return {hi, mid(f), lo};
    case 1: return {mid(1 - f), hi, lo};
    case 2: return {lo, hi, mid(f)};
    case 3: return {lo, mid(1 - f), hi};
    case 4: return {mid(f), lo, hi};
    default: return {hi, lo, mid(1 - f)};
  }
}

bool WriteKeywordSet(const std::filesystem::path& folder, const std::vector<const char*>& keywords) {
  const int count = static_cast<int>(keywords.size());
  for (int i = 0; i < count; ++i) {
    const Rgb ink = Hue(i, count);
    const bool ok = WriteBmp(folder / (std::string(keywords[i]) + ".bmp"), kSide, kSide, [&](int x, int y) {
      const bool in = Figure(i, x, y);
      const bool edge = in && !(Figure(i, x - 1, y) && Figure(i, x + 1, y) && Figure(i, x, y - 1) && Figure(i, x, y + 1));
      return edge ? Rgb{40, 40, 40} : in ? ink : kFace;
    });
    if (!ok) return false;
  }
  return true;
}

// The icon view's frame: a light card with a darker border and a sunken well for the preview.
bool WriteThumbnailFrame(const std::filesystem::path& path) {
  return WriteBmp(path, 288, 370, [](int x, int y) {
    if (x < 2 || y < 2 || x >= 286 || y >= 368) return Rgb{120, 120, 130};
    if (x >= 22 && x < 266 && y >= 22 && y < 206) {
      if (x == 22 || y == 22) return Rgb{150, 150, 160};
      if (x == 265 || y == 205) return Rgb{255, 255, 255};
      return Rgb{225, 228, 235};
    }
    return Rgb{246, 246, 248};
  });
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
  // The status strip's keywords beyond the four location pictures of the details panel.
  const std::vector<const char*> status = {"unknown",     "archived", "modified",
                                           "update",      "obsolete", "openforedit",
                                           "cloned",      "tintry",   "missingdependencies",
                                           "broken",      "brokendependency"};
  // The asset kinds.
  const std::vector<const char*> kinds = {
      "building", "commodity", "driver",   "fauna",   "fixedtrack", "flora",          "html",
      "mesh",     "misc",      "tintrytemplate", "people", "road",   "route",          "rule",
      "scenario", "scenery",   "script",   "session", "sound",      "spline",         "textureenv",
      "texturenonenv", "track", "trackobjects", "train", "traincomponent", "vehicle"};
  const bool ok = WriteKeywordSet(root / "status", status) && WriteKeywordSet(root / "categories", kinds) &&
                  WriteThumbnailFrame(root / "details_thumbnailsizer.bmp");
  if (!ok) std::fprintf(stderr, "gantrel_make_art: cannot write below %s\n", root.string().c_str());
  return ok ? 0 : 1;
}
