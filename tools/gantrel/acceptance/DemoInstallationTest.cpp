// The demonstration installation: what it holds, the same bytes on every run, files that the
// project's readers take exactly as written, and the engine's path limit.
#include "DemoTestSupport.h"

#include "ProgramPlugins.h"
#include "app/AppSystem.h"
#include "brov/base/Log.h"
#include "database/AssetRef.h"
#include "database/KELDatabase.h"
#include "index/AssetIndex.h"
#include "lifecycle/KELAssetLifeCycle.h"
#include "lifecycle/KELValidateAsset.h"
#include "log/ResultsLog.h"
#include "packages/KELDataFolders.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "FerroxLODMeshFile.h"
#include "brov/base/Bitmap.h"
#include "brov/base/files/File.h"
#include "brov/gfx/DisplayFormat.h"
#include "brov/gfx/TextureTable.h"

namespace {

namespace fs = std::filesystem;
using gantrel_test::DemoInstallation;
using gantrel_test::ReadFile;

// Every file below root with its bytes.
std::map<std::string, std::string> Contents(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = ReadFile(entry.path());
  return files;
}

TEST_F(DemoInstallation, SameBytesOnEveryRunAndTheMarkerLast) {
  const fs::path demo = root_ / "demo";
  ASSERT_EQ(Make(demo), "");
  const auto first = Contents(demo);
  for (const char* file : {"registry/HKLM.hive", "ferrox/bin/ferrox.exe", "ferrox/data/interfacetext.chump",
                           "ferrox/world/extra.ja", "ferrox/world/core/track/main line/config.txt",
                           "ferrox/local/brewery/config.txt", "ferrox/local/brewery/thumbnail.texture.txt",
                           "ferrox/local/coal wagon/wagon.lm", "ferrox/world/core/scenery/water tower/water tower.texture",
                           "zaldata/details_nopreview.bmp", "OvelData/logo.jpg",
                           ".zal-demo"})
    EXPECT_EQ(first.count(file), 1u) << file;
  EXPECT_FALSE(fs::exists(demo / "registry/HKCU.hive"));
  EXPECT_FALSE(fs::exists(demo / "ferrox/assets.tdx"));
  struct stat st {};
  ASSERT_EQ(::stat((demo / "xdg/runtime").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The product as the program looks it up, and the framework key.
  const std::string product = std::string(kProductsRootKey) + "FerroxClassic\\0";
  EXPECT_EQ(Default(platform::RegLocalMachine(), product, "ProductBuild"), "3000");
  EXPECT_EQ(Default(platform::RegLocalMachine(), product, "ProductLanguage"), "US");
  EXPECT_EQ(Default(platform::RegLocalMachine(), product, "ProductInstallPath"), (demo / "ferrox").string());
  platform::RegKey key = nullptr;
  EXPECT_EQ(platform::RegOpenKey(platform::RegLocalMachine(), "SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v1.1.4322",
                                 platform::RegAccess::Read, &key),
            platform::RegResult::Success);
  if (key) platform::RegCloseKey(key);

  // A folder that already holds something is refused; made again afresh, every byte repeats.
  EXPECT_NE(Make(demo).find("not empty"), std::string::npos);
  fs::remove_all(demo);
  ASSERT_EQ(Make(demo), "");
  EXPECT_TRUE(Contents(demo) == first);
}

uint32_t U32At(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + size_t(i)]);
  return v;
}

TEST_F(DemoInstallation, ItsImagesTexturesAndLODMeshReadBackExactlyAsWritten) {
  const fs::path demo = root_ / "demo";
  ASSERT_EQ(Make(demo), "");
  const fs::path sim = demo / "ferrox";
  // Texture files: every level's block holds exactly the bytes its size and format need.
  struct TextureCase {
    const char* path;
    uint32_t side, levels;
  } textures[] = {{"world/core/scenery/water tower/water tower.texture", 256, 1},
                  {"local/branch line/thumbnail.texture", 256, 1},
                  {"local/coal wagon/wagon.texture", 64, 7}};
  for (const TextureCase& t : textures) {
    SCOPED_TRACE(t.path);
    Brov::File file;
    ASSERT_FALSE(file.Open((sim / t.path).c_str(), Brov::File::kModeRead).Failed());
    std::unique_ptr<Brov::TextureTable> table;
    ASSERT_EQ(Brov::TextureTable::Read(file, table), 0);
    file.Close();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->width, t.side);
    EXPECT_EQ(table->height, t.side);
    ASSERT_EQ(table->levels, t.levels);
    uint64_t blocks = 0;
    for (uint32_t level = 0; level < t.levels; ++level) {
      const uint32_t side = t.side >> level;
      EXPECT_EQ(table->ImageBytes(level, 0), Brov::DisplayFormat::ImageBytes(int(table->format), side, side)) << level;
      blocks += 8 + table->ImageBytes(level, 0);
    }
    // The container, its form, the INFO record and the level blocks, nothing more.
    EXPECT_EQ(fs::file_size(sim / t.path), 12 + 8 + Brov::TextureTable::kInfoSize + blocks);
  }
  // Windows bitmaps: the header's size and pixel offset agree with the 24-bit rows that follow.
  for (const char* path : {"world/core/track/main line/thumbnail.bmp", "local/brewery/thumbnail.bmp",
                           "local/coal wagon/coal.bmp"}) {
    SCOPED_TRACE(path);
    const std::string bytes = ReadFile(sim / path);
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(U32At(bytes, 2), bytes.size());
    Brov::Bitmap image;
    ASSERT_TRUE(image.Load(Brov::PString((sim / path).c_str()), Brov::PString(), false));
    const uint64_t rows = uint64_t((image.Width() * 3 + 3) / 4 * 4) * uint64_t(image.Height());
    EXPECT_EQ(U32At(bytes, 10) + rows, bytes.size());
  }
  for (const char* path : {"world/core/scenery/signal box/thumbnail.jpg", "local/coal wagon/thumbnail.jpg"}) {
    SCOPED_TRACE(path);
    Brov::Bitmap image;
    ASSERT_TRUE(image.Load(Brov::PString((sim / path).c_str()), Brov::PString(), false));
    EXPECT_EQ(image.Width(), 240);
    EXPECT_EQ(image.Height(), 180);
  }
  // The LOD mesh: two levels of one chunk, one material naming the texture beside it.
  const std::string lod = ReadFile(sim / "local/coal wagon/wagon.lm");
  FerroxLODMeshFile mesh;
  ASSERT_EQ(mesh.Read(lod.data(), uint32_t(lod.size())), 0);
  ASSERT_EQ(mesh.levels.size(), 2u);
  EXPECT_EQ(mesh.levels[0].chunks.size(), 1u);
  ASSERT_EQ(mesh.materials.size(), 1u);
  ASSERT_EQ(mesh.materials[0].textures.size(), 1u);
  EXPECT_STREQ(mesh.materials[0].textures[0].fileName.Text(), "wagon.texture");
}

TEST_F(DemoInstallation, RootsWhoseDeepestPathPassesTheEngineLimitAreRefused) {
  // The deepest path below the root decides: find the root length where it just fits.
  size_t deepest = 0;
  for (const std::string& file : fixtures::DemoFiles(GANTREL_DATA_DIR)) deepest = std::max(deepest, file.size());
  const std::string base = root_.string() + "/";
  const size_t fits = fixtures::kDemoPathLimit - deepest - 1;  // root + "/" + file
  ASSERT_GT(fits, base.size());
  const std::string atLimit = base + std::string(fits - base.size(), 'a');
  const std::string overLimit = atLimit + "b";
  EXPECT_EQ(fixtures::DemoPathTooLong(atLimit, GANTREL_DATA_DIR), "");
  const std::string error = Make(overLimit);
  EXPECT_NE(error.find("259"), std::string::npos) << error;
  EXPECT_NE(error.find(overLimit + "/"), std::string::npos) << error;
  EXPECT_NE(error.find(std::to_string(fixtures::kDemoPathLimit + 1)), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(overLimit));
}

// The program's check of an asset (commit, the error list): the demo opened as the program
// opens it, the validation library started by the program's own start-up step on the demo's
// template folder, each asset opened and checked as the error list checks it.
TEST_F(DemoInstallation, EveryDemoAssetValidatesAndExportsCleanly) {
  const fs::path demo = root_ / "demo";
  ASSERT_EQ(Make(demo), "");
  // As zal starts: every row of the plugin table has its maker before the engine starts.
  gantrel::InstallMaterialPluginMakers();
  gantrel::InstallMeshResourceMakers();
  gantrel::DefaultAppSystem system;
  system.StartEngine("-render=OpenGL -hidewindow -NoLog");
  system.StartRenderKernel();
  system.StartValidation((demo / "OvelData").string());
  ASSERT_NE(KELGetValidationLibrary(), nullptr);
  const std::string simulator = (demo / "ferrox").string();
  KELDatabaseParams params;
  params.SetRootPath(simulator.c_str());
  KELCreateDataFolders(Brov::File::Path(simulator.c_str()));
  KELOpenDatabase(params);
  KELStopThreads();

  std::vector<KUID> kuids;
  AssetIndex& index = KELGetAssetIndex();
  for (auto it = index.GetRecords().Begin(); it != index.GetRecords().End(); ++it) kuids.push_back((*it)->kuid);
  EXPECT_EQ(kuids.size(), fixtures::DemoAssets().size());
  for (const KUID& kuid : kuids) {
    SCOPED_TRACE(kuid.GetString().Text());
    AssetRef asset = KELOpenAsset(kuid, false, nullptr);
    Brov::PString archive;
    Brov::File::Path folder;
    ASSERT_TRUE(asset.IsValid() && asset.GetAssetPath(archive, folder));
    ResultsLog log;
    EXPECT_TRUE(KELValidateAsset(archive, folder.Text(), log));
    std::vector<std::string> entries;
    ResultsLog::Entry entry;
    for (uint32_t i = 0; log.GetEntry(i, entry); ++i) entries.push_back(std::to_string(entry.type) + " " + entry.text.Text());
    EXPECT_EQ(entries, std::vector<std::string>{});
  }

  KELCloseDatabase();
  KELGetAssetIndex().Clear();
  system.StopValidation();
  system.StopEngine();
  Brov::Log::ResetForTest();
}

}  // namespace
