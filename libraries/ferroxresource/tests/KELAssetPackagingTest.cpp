/*
 * Packs assets from a temporary asset root and checks both the returned package asset and the log
 * it writes to. Setup opens six local assets, then gives them files and spoils three, so each of
 * those is refused for its own reason while the other three pack. One test compares the
 * configuration and files of the good packages, the other the error entry and the empty result of
 * each refusal.
 */
#include "packages/KELAssetPackaging.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "AssetLifeCycleSupport.h"
#include "search/KELAssetFiles.h"

namespace {

using namespace LifeCycleTest;

// Each constant repeats the kuid tag of one row in SetUp, so the two must change together. Number
// 999 stays unused for the refusal of an unknown asset.
const KUID kOld(1234, 500, 0);
const KUID kNew(1234, 501, 0);
const KUID kNamed(1234, 502, 0);
const KUID kEdited(1234, 503, 0);
const KUID kNoConfig(1234, 504, 0);
const KUID kBadFile(1234, 505, 0);

struct Packing : LifeCycleRoot {
  void SetUp() override {
    Open({{"local", "old", Config("<kuid:1234:500>", "Old", "ferrox-build 2.0"), "", ""},
          {"local", "new", Config("<kuid:1234:501>", "New", "ferrox-build 2.5"), "", ""},
          {"local", "named", Config("<kuid:1234:502>", "Named", "asset-filename \"body\""), "", ""},
          {"local", "edited", Config("<kuid:1234:503>", "Edited"), "", ""},
          {"local", "noconfig", Config("<kuid:1234:504>", "NoConfig"), "", ""},
          {"local", "badfile", Config("<kuid:1234:505>", "BadFile"), "", ""}});
    // "badfile" is left out because the name of its only mesh file is what makes it fail.
    for (const char* folder : {"old", "new", "named", "edited", "noconfig"})
      fixtures::WriteBytes(Path(std::string("local/") + folder + "/body.im"), "mesh");
    fixtures::WriteBytes(Path("local/badfile/bad#name.im"), "mesh");
    KELOpenAsset(kEdited, true, nullptr);
    // Deleted only after Open, so the asset is known but its configuration can no longer be read
    // from disk.
    std::remove(Path("local/noconfig/config.txt").c_str());
    // Without this read, a cached configuration of kNoConfig could stand in for the deleted file.
    KELGetAssetConfig(kOld);  // the index's one-entry configuration cache holds another asset
  }
};

TEST_F(Packing, PackedAssetsCarryConfigurationAndFilesWithoutTheConfigurationFile) {
  // Build 2.0 without a filename tag takes the folder name "old", build 2.5 gets no tag, and an
  // asset naming its own "body" keeps it.
  const struct {
    KUID kuid;
    const char* assetFilename;  // expected "asset-filename", null for none
  } cases[] = {{kOld, "old"}, {kNew, nullptr}, {kNamed, "body"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kuid.GetString().Text());
    ResultsLog log;
    const PackageAsset asset = KELCreateAssetPackage(c.kuid, log);
    EXPECT_EQ(log.GetEntryCount(), 0u);
    EXPECT_EQ(asset.GetKUID(), c.kuid);
    EXPECT_STREQ(asset.GetCompression().Text(), "LZSS");
    EXPECT_STREQ(asset.GetString("kind").Text(), "scenery");
    EXPECT_FALSE(asset.GetFiles().GetRawData("body.im").IsEmpty());
    EXPECT_TRUE(asset.GetFiles().GetRawData("config.txt").IsEmpty());
    const Brov::PString name = asset.GetString("asset-filename");
    // EXPECT_STREQ treats null and "" as different, so both sides turn null into "" first.
    EXPECT_STREQ(name.Text() ? name.Text() : "", c.assetFilename ? c.assetFilename : "");
  }
  // The index's configuration is not changed by packing.
  EXPECT_EQ(KELGetAssetConfig(kOld).GetString("asset-filename").Length(), 0);
}

TEST_F(Packing, RefusalsGiveAnEmptyPackageAssetAndOneEntry) {
  const struct {
    KUID kuid;
    const char* key;
  } cases[] = {
      {KUID(1234, 999, 0), "$kel_unable_to_open"},
      {kEdited, "$kel_already_open_for_edit"},
      {kNoConfig, "$kel_unable_read_config"},
      {kBadFile, "$kel_unable_read_files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ResultsLog log;
    const PackageAsset asset = KELCreateAssetPackage(c.kuid, log);
    EXPECT_FALSE(asset.HasKUID());
    EXPECT_STREQ(asset.GetCompression().Text(), "LZSS");
    EXPECT_TRUE(asset.GetFiles().IsNull());
    const std::vector<Entry> entries = Entries(log);
    // Must stop the test here, since back() on an empty vector is undefined.
    ASSERT_FALSE(entries.empty());
    // rfind with position 0 gives 0 only when the text starts with the key, so whatever follows
    // the key is free to vary.
    EXPECT_EQ(entries.back().text.rfind(c.key, 0), 0u) << entries.back().text;
    EXPECT_EQ(entries.back().type, ResultsLog::kError);
    EXPECT_EQ(entries.back().context, c.kuid);
  }
}

}  // namespace
