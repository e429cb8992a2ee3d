// The queue of assets whose rendered preview is still to come.
#include "brov/base/Bitmap.h"
#include "brov/base/files/File.h"
#include "brov/base/Options.h"
#include "brov/hub/PluginSystem.h"
#include "brov/load/ResourceSystem.h"
#include "brov/load/ResourceType.h"
#include "database/FerroxResourceDatabase.h"
#include "files/RootPath.h"
#include "images/AssetPreview.h"
#include "images/PendingPreviews.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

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
  // Contents 0 to 4 fall off the front, leaving 5 to 29, which is 25 entries; taking out 10 as
  // well leaves 24.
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
  // Entry 0 already went with the five oldest, so nothing more is taken out: 30 - 5 = 25.
  EXPECT_EQ(full.Entries().size(), 25u);
  EXPECT_EQ(full.Entries().front(), KUID(1, 5, 0));
}

// The asset database's answers as a table: the query fills what it was given.
struct FakeThumbnails {
  int answer = 1;
  std::string database = "thumbs", path = "preview.tga";
  // The call count and the last width asked for, kept so that a test can check how the loader used
  // the query.
  int asked = 0, width = 0;
  gantrel::AssetThumbnailQuery Query() {
    // The lambda captures this, so the fake must outlive any query made from it. Both strings are
    // filled whatever the answer is, so only the answer tells whether they count.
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
  // The answer is what the query returns, the result what the loader must return for it: -1 passes
  // through, 2 counts as not found, and 1 still ends as 0 when the database or the resource cannot
  // be had. No file is written to "thumbs", which is what makes the last case fail.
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

// An image resource of the tests' own: its file holds the width and height of a bitmap whose
// pixels are opaque blue, except the first, which is transparent.
class FakeImage : public Brov::Resource {
 public:
  FakeImage(const Brov::PString& name, const Brov::ResourceDatabase* db) : Brov::Resource(name, db) { last = this; }
  ~FakeImage() override {
    // Cleared only by the newest instance, so that destroying an older one does not lose the
    // pointer to its successor.
    if (last == this) last = nullptr;
  }
  int Load(const char* path) override {
    const Brov::PString full = GetDatabase()->GetFileName(Brov::PString(path));
    Brov::File file;
    if (file.Open(full.Text(), Brov::File::kModeRead).Failed()) return RES_FAILED_TO_LOAD;
    // Zero-filled and read to at most 31 bytes, so the text stays terminated for sscanf; "6 4"
    // gives w = 6 and h = 4.
    char text[32] = {};
    file.Read(text, sizeof(text) - 1, 1);
    int w = 0, h = 0;
    if (std::sscanf(text, "%d %d", &w, &h) != 2) return RES_FAILED_TO_LOAD;
    bitmap.Init(Brov::Size{w, h}, 0, Brov::Bitmap::Format32Alpha, nullptr, 0);
    bitmap.ColorFill(0xFF0000FFu);
    // Must follow the fill, which would otherwise paint this pixel opaque blue too.
    reinterpret_cast<uint32_t*>(bitmap.Row(0))[0] = 0x00000000u;
    return RES_OK;
  }
  Brov::Bitmap bitmap;
  static FakeImage* last;
};
FakeImage* FakeImage::last = nullptr;

// Shared by the registered type and the plugins.ini line the test writes, which have to name the
// same id.
constexpr const char* kFakeImageId = "5A1E0311-0000-4000-8000-000000000311";

void MakeFakeImageType() {
  new Brov::ResourceType<FakeImage>(Brov::PString("fakeimg"), Brov::UId(kFakeImageId),
                                    Brov::kResourceFactoryGroupId);
}

class FakeImageConverter : public gantrel::PreviewImageConverter {
 public:
  // Hands out the resource's own bitmap, so the owning pointer stays unset and the result is valid
  // only as long as the resource. Null means the resource is of another type.
  const Brov::Bitmap* GetBitmap(Brov::Resource& resource, std::unique_ptr<Brov::Bitmap>&) override {
    auto* image = dynamic_cast<FakeImage*>(&resource);
    return image ? &image->bitmap : nullptr;
  }
};

TEST(GantrelAssetPreview, FoundImageBecomesAnOpaqueWhiteBackedBitmap) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("gantrel-found-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "bin");
  fs::create_directories(root / "db" / "thumbs");
  // Ties the extension "fakeimg" to the id under which MakeFakeImageType registers the class.
  std::ofstream(root / "bin" / "plugins.ini")
      << "+Plugin=*:fakeimg:" << kFakeImageId << ":4C414E80-BBDA-11d4-9AD7-0001025364B8\n";
  std::ofstream(root / "db" / "thumbs" / "preview.fakeimg") << "6 4";
  Brov::PluginSystem::SetProgramFolder((root / "bin").c_str());
  Brov::PluginSystem::SetStaticPluginList(MakeFakeImageType);
  KELSetRootPath((root / "db").string().append("/").c_str());
  {
    Brov::Options options;
    options.Parse("-ResourceCaching");
    // Lives in the inner scope so that it is destroyed before the root path, plugin list and
    // program folder are reset below.
    auto system = std::make_unique<Brov::ResourceSystem>();
    system->Init(&options);
    FakeImageConverter converter;
    gantrel::RegisterPreviewImageConverter(&converter);

    FakeThumbnails fake;
    fake.path = "preview.fakeimg";
    Brov::Bitmap bitmap;
    EXPECT_EQ(gantrel::LoadAssetPreview(fake.Query(), KUID(3, 4, 0), bitmap), 1);
    ASSERT_NE(bitmap.Pixels(), nullptr);
    EXPECT_EQ(bitmap.Width(), 6);
    EXPECT_EQ(bitmap.Height(), 4);
    EXPECT_EQ(bitmap.BytesPerPixel(), 4);
    const auto* first = reinterpret_cast<const uint32_t*>(bitmap.Row(0));
    // A pixel with alpha 0 over white gives 0xFFFFFFFF, while the opaque blue ones keep their
    // value. Row 3, column 5 is the last pixel of the 6 x 4 image.
    EXPECT_EQ(first[0], 0xFFFFFFFFu) << "white shows through the transparent pixel";
    EXPECT_EQ(first[1], 0xFF0000FFu);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(bitmap.Row(3))[5], 0xFF0000FFu);
    // The bitmap is filled but the resource object still exists, so its user and lock counts can
    // be read here.
    ASSERT_NE(FakeImage::last, nullptr);
    EXPECT_EQ(FakeImage::last->GetUsers(), 0) << "the resource was released";
    EXPECT_EQ(FakeImage::last->GetLockCount(), 0);
    EXPECT_EQ(GetResourceCacheUses("thumbs"), 0) << "the database was released";

    // The converter is a local registered by address, so it has to be taken out before the scope
    // ends.
    gantrel::UnregisterPreviewImageConverter(&converter);
    Brov::Bitmap none;
    // The file and the query's answer are as before; only the converter is missing, and that alone
    // turns 1 into 0.
    EXPECT_EQ(gantrel::LoadAssetPreview(fake.Query(), KUID(3, 4, 0), none), 0) << "no converter knows it";
    EXPECT_EQ(none.Pixels(), nullptr);
    FlushResourceCache();
  }
  KELSetRootPath("");
  Brov::PluginSystem::SetStaticPluginList(nullptr);
  Brov::PluginSystem::SetProgramFolder(nullptr);
  fs::remove_all(root);
}

}  // namespace
