// The program's list art beside the executable: every keyword the lists can ask for has a
// picture the engine's BMP reader takes, and the icon view's frame has its size.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/CGantrelApp.h"
#include "brov/base/Bitmap.h"
#include "brov/base/BitmapCodec.h"
#include "lists/AssetStatusStrip.h"

namespace {

// Decodes a BMP of the data folder; its size, {0, 0} when it does not read.
Brov::Size Decode(const std::string& relative) {
  std::ifstream in(std::string(GANTREL_DATA_DIR) + "/zaldata/" + relative, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Brov::Bitmap bitmap;
  if (bytes.empty() || !Brov::BitmapCodec::DecodeBmp(bitmap, bytes.data(), bytes.size(), false)) return {0, 0};
  return bitmap.GetSize();
}

TEST(ProgramArt, EveryStatusStripKeywordHasAReadablePicture) {
  // Every combination of a row's flags, with every icon switched on.
  std::set<std::string> keywords;
  for (uint32_t bits = 0; bits < (1u << 14); ++bits) {
    gantrel::StripFlags f;
    bool* fields[] = {&f.enabled,   &f.installed, &f.builtIn, &f.onDownloadService,   &f.archived,
                      &f.modified,  &f.upToDate,  &f.obsolete, &f.openForEdit,        &f.cloned,
                      &f.reskin,    &f.missingDependencies, &f.faulty, &f.faultyDependencies};
    for (int i = 0; i < 14; ++i) *fields[i] = (bits >> i) & 1;
    for (const gantrel::StripIcon& icon : gantrel::StatusStripIcons(f))
      if (icon.keyword) keywords.insert(icon.keyword);
  }
  EXPECT_GE(keywords.size(), 14u);
  for (const std::string& keyword : keywords) {
    const Brov::Size size = Decode("status/" + keyword + ".bmp");
    EXPECT_EQ(size.width, 32) << keyword;
    EXPECT_EQ(size.height, 32) << keyword;
  }
}

TEST(ProgramArt, EveryAssetKindHasAPictureAndTheFrameItsSize) {
  const char* kinds[] = {"building", "commodity", "driver",        "fauna",  "fixedtrack",   "flora",
                         "html",     "mesh",      "misc",          "tintrytemplate", "people", "road",
                         "route",    "rule",      "scenario",      "scenery", "script",      "session",
                         "sound",    "spline",    "textureenv",    "texturenonenv", "track", "trackobjects",
                         "train",    "traincomponent", "vehicle"};
  for (const char* kind : kinds) {
    // Each is a kind the program names.
    std::string text = "?";
    gantrel::CGantrelApp::GetKindText(text, kind);
    EXPECT_NE(text, "?") << kind;
    const Brov::Size size = Decode(std::string("categories/") + kind + ".bmp");
    EXPECT_EQ(size.width, 32) << kind;
    EXPECT_EQ(size.height, 32) << kind;
  }
  const Brov::Size frame = Decode("details_thumbnailsizer.bmp");
  EXPECT_EQ(frame.width, 288);
  EXPECT_EQ(frame.height, 370);
}

}  // namespace
