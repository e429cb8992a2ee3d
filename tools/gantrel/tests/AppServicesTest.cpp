// The application object's services for the views: titles, kind texts, sizes, caption height
// and the asset lists' lock.
#include "AssetListLock.h"
#include "CGantrelApp.h"
#include "RecordingPainter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using gantrel::CGantrelApp;

// Checks the application object's small services one by one. Titles, kind texts and sizes come
// from static functions run over tables of input and expected text, so they need no application
// object. The caption height needs an instance and a source of metrics, and the list lock needs a
// second thread.
TEST(AppServices, ColumnTitlesByKind) {
  const struct {
    int kind;
    const char* title;
  } cases[] = {{0, "Type"},  {1, "Status"},   {2, ""},     {3, "Name"},  {4, "Author ID"},
               {5, "Asset KUID"}, {6, "Installation Time"}, {7, "Modification Time"},
               {8, "Region"}, {9, "Era"},     {10, "Size"}, {11, ""},    {12, "Rating"},
               {13, ""},     {-1, ""}};
  for (const auto& c : cases) EXPECT_EQ(CGantrelApp::GetColumnTitle(c.kind), c.title) << c.kind;
}

TEST(AppServices, KindTextsAreExactKeywordsOnly) {
  const struct {
    const char* keyword;
    const char* text;
  } cases[] = {{"building", "Buildings"},   {"tintrytemplate", "Favorite Locos"},
               {"road", "Road"},            {"misc", "Miscellaneous"},
               {"texturenonenv", "Textures (Non-Environment)"},
               {"vehicle", "Vehicle"},      {"Building", "unchanged"},
               {"", "unchanged"},           {"buildings", "unchanged"}};
  for (const auto& c : cases) {
    // Starting from a marker shows that an unknown keyword leaves the caller's text as it was;
    // matching is case-sensitive, so "Building" finds nothing.
    std::string text = "unchanged";
    CGantrelApp::GetKindText(text, c.keyword);
    EXPECT_EQ(text, c.text) << c.keyword;
  }
}

// The unit goes up only above 1024: 1024 stays in bytes, while 1025 / 1024 prints as 1.00 KB. Only
// -1 means unknown; -2 is formatted as a number.
TEST(AppServices, SizesAsText) {
  const struct {
    int64_t size;
    const char* text;
  } cases[] = {{0, "0.00 bytes"},         {1024, "1024.00 bytes"},   {1025, "1.00 KB"},
               {1536, "1.50 KB"},         {1048576, "1024.00 KB"},   {1048577, "1.00 MB"},
               {2147483647, "2.00 GB"},   {-1, "unknown"},           {-2, "-2.00 bytes"}};
  for (const auto& c : cases)
    EXPECT_EQ(CGantrelApp::FormatSize(static_cast<int32_t>(c.size)), c.text) << c.size;
  // The 64-bit form for sums; past GB the unit stays GB.
  EXPECT_EQ(CGantrelApp::FormatSize64(3LL << 30), "3.00 GB");
  EXPECT_EQ(CGantrelApp::FormatSize64(5LL << 40), "5120.00 GB");
  EXPECT_EQ(CGantrelApp::FormatSize64(-1), "unknown");
}

TEST(AppServices, CaptionHeightFromTheSystemsSizes) {
  CGantrelApp app;
  EXPECT_EQ(app.GetCaptionHeight(), 0);
  gantrel::FakeSystemMetrics metrics;
  app.UpdateCaptionHeight(metrics);
  EXPECT_EQ(app.GetCaptionHeight(), 25);
  EXPECT_EQ(CGantrelApp::Current(), &app);
}

TEST(AppServices, AssetListLockIsRecursiveAndExcludesOtherThreads) {
  gantrel::AssetListGuard outer;
  {
    gantrel::AssetListGuard inner;  // the same thread takes it again
  }
  // The value -1 tells a thread that never stored its answer from one that was refused, which
  // stores 0.
  std::atomic<int> tried{-1};
  std::thread other([&] {
    const bool got = gantrel::AssetListLock::TryLock();
    if (got) gantrel::AssetListLock::Unlock();
    tried = got ? 1 : 0;
  });
  // `outer` is still held here, so the other thread's whole attempt runs against a taken lock.
  other.join();
  EXPECT_EQ(tried.load(), 0);
}
