// The queue of assets whose rendered preview is still to come.
#include "AssetPreview.h"
#include "FerroxResourceDatabase.h"
#include "PendingPreviews.h"
#include "RootPath.h"
#include "brov/Bitmap.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace {

using gantrel::PendingPreviews;

TEST(GantrelPendingPreviews, FailuresQueueOnceAndSuccessCutsBack) {
  PendingPreviews q;
  for (int i = 0; i < 30; ++i) q.Failed(KUID(100, i, 0));
  q.Failed(KUID(100, 3, 0));  // already queued
  ASSERT_EQ(q.Entries().size(), 30u);

  // A success of a queued asset among the last 25: the 5 oldest go, and the asset itself.
  q.Succeeded(KUID(100, 10, 0));
  ASSERT_EQ(q.Entries().size(), 24u);
  EXPECT_EQ(q.Entries().front(), KUID(100, 5, 0));
  EXPECT_FALSE(q.Contains(KUID(100, 10, 0)));
  EXPECT_EQ(q.Entries().back(), KUID(100, 29, 0));

  // A success of an asset not queued changes nothing below 25 entries.
  q.Succeeded(KUID(7, 7, 0));
  EXPECT_EQ(q.Entries().size(), 24u);

  PendingPreviews full;
  for (int i = 0; i < 30; ++i) full.Failed(KUID(1, i, 0));
  full.Succeeded(KUID(1, 0, 0));  // among the dropped ones
  EXPECT_EQ(full.Entries().size(), 25u);
  EXPECT_EQ(full.Entries().front(), KUID(1, 5, 0));
}

// The asset database's answers as a table: the query fills what it was given.
struct FakeThumbnails {
  int answer = 1;
  std::string database = "thumbs", path = "preview.tga";
  int asked = 0, width = 0;
  gantrel::AssetThumbnailQuery Query() {
    return [this](const KUID&, int w, std::string& db, std::string& p) {
      ++asked;
      width = w;
      db = database;
      p = path;
      return answer;
    };
  }
};

TEST(GantrelAssetPreview, AnswersOtherThanFoundFillNothing) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("gantrel-preview-" + std::to_string(::getpid()));
  fs::create_directories(root / "thumbs");
  KELSetRootPath((root.string() + "/").c_str());
  struct Case {
    const char* what;
    int answer;
    std::string database;
    int result;
  } cases[] = {
      {"none", 0, "thumbs", 0},
      {"asked of the download service", -1, "thumbs", -1},
      {"another answer", 2, "thumbs", 0},
      {"database that cannot be opened", 1, "../outside", 0},
      {"resource that is not there", 1, "thumbs", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeThumbnails fake;
    fake.answer = c.answer;
    fake.database = c.database;
    Brov::Bitmap bitmap;
    EXPECT_EQ(gantrel::LoadAssetPreview(fake.Query(), KUID(1, 2, 0), bitmap), c.result);
    EXPECT_EQ(fake.asked, 1);
    EXPECT_EQ(fake.width, 240);
    EXPECT_EQ(bitmap.Pixels(), nullptr);
    EXPECT_LE(GetResourceCacheUses("thumbs"), 0);  // no use left held
  }
  Brov::Bitmap bitmap;
  EXPECT_EQ(gantrel::LoadAssetPreview(nullptr, KUID(1, 2, 0), bitmap), 0);
  FlushResourceCache();
  KELSetRootPath("");
  fs::remove_all(root);
}

}  // namespace
