/*
 * Checks how asset folders on disk become records in the index. Most tests write a temporary data
 * root, run KELRebuildDatabase over it and look the records up by KUID; one hands a record to the
 * folder reader directly, and the two tables at the end call the name and category functions
 * without a root. The index, its reader, the product flag and the name tag are shared by the whole
 * process, so the fixture sets them before a test and puts them back after it. Flags and tags must
 * be set before the rebuild, because that is when the records are filled.
 */
#include "packages/KELAssetFolderReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "AssetDataRoot.h"
#include "ResourceTestSupport.h"
#include "database/FerroxResourceDatabase.h"
#include "database/KELDatabase.h"
#include "search/KELVocabulary.h"
#include "values/VersionData.h"

namespace {

using fixtures::AssetFolder;
using fixtures::ConfigText;
using ResourceTest::TempRoot;

// Needs a text whose Text() is not null, since std::string cannot be built from a null pointer.
// originalArchive may be null and is compared below without this helper.
std::string Text(const Brov::String& text) { return text.Text(); }

// The data root that the rebuild tests share: every place an asset can lie.
std::vector<AssetFolder> PlacesRoot() {
  // A row gives the place, the folder in it, and then the configuration as text, as chump and as
  // raw chump bytes, with "" for one that is not written. Five of the seven rows are assets.
  // "Bravo.JA" is expected back as "world/bravo", in lower case and without its extension.
  return {
      {"world/alpha", "group/a1", ConfigText({"kuid <kuid:100:1>", "kind scenery", "username \"Alpha one\""}), "", ""},
      {"world/Bravo.JA", "group/b1", ConfigText({"kuid <kuid:100:2>", "kind scenery", "username \"Bravo one\""}), "",
       ""},
      {"trains", "group/t1", ConfigText({"kuid <kuid:100:3>", "kind traincar", "username \"Train one\""}), "", ""},
      {"local", "l1", "", ConfigText({"kuid <kuid:100:4>", "kind scenery", "username \"Local one\""}), ""},
      {"editing", "e1", ConfigText({"kuid <kuid:100:5>", "kind scenery", "username \"Editing one\""}), "", ""},
      // Not assets: a folder without a configuration and one whose configuration has no KUID.
      {"world/alpha", "group/bare", "", "", ""},
      {"local", "nokuid", ConfigText({"kind scenery", "username \"No KUID\""}), "", ""},
  };
}

struct FolderRecordTest : ::testing::Test {
  TempRoot root;
  // A reference to the process-wide index, not a copy; what one test leaves in it the next would
  // find.
  AssetIndex& index = KELGetAssetIndex();
  void SetUp() override {
    FlushResourceCache();
    index.Clear();
    // Configurations are read through this reader, so it must be in place before a rebuild or a
    // GetAssetConfig call.
    index.SetConfigReader(&KELGetAssetFolderReader());
    YWSetProductFlag(false);
  }
  void TearDown() override {
    index.Clear();
    // Comes after Clear, so that the emptied index is not left marked as changed.
    index.SetUnchanged();
    index.SetConfigReader(nullptr);
    FlushResourceCache();
    YWSetProductFlag(false);
    // One test switches this global to "username-nl"; without the reset later tests would look for
    // names under that tag.
    gKELUserNameTag = Brov::PString("username");
  }
  // Null when the index has no record with this KUID, which some tests expect.
  AssetIndexRec* Find(const char* kuid) { return index.LookUp(KUID(kuid)); }
};

TEST_F(FolderRecordTest, RebuildReadsEveryPlaceWithItsPaths) {
  fixtures::MakeAssetDataRoot(root.path, PlacesRoot());
  // A loose file directly in "world" must not add a record or stop the scan.
  fixtures::WriteBytes(root / "world/readme.txt", "not content");
  KELRebuildDatabase();
  // The folder without a configuration and the one without a KUID are left out.
  EXPECT_EQ(index.GetRecordCount(), 5u);
  EXPECT_TRUE(index.IsChanged());
  // Each asset lies in one place, so just the columns of that place are filled. Checking the empty
  // ones too shows that no path ends up in a second field.
  struct Expect {
    const char* kuid;
    const char* name;
    const char* archive;
    const char* original;
    const char* local;
    const char* editing;
  } const rows[] = {
      {"<kuid:100:1>", "Alpha one", "world/alpha", "group/a1", "", ""},
      {"<kuid:100:2>", "Bravo one", "world/bravo", "group/b1", "", ""},
      {"<kuid:100:3>", "Train one", "trains", "group/t1", "", ""},
      {"<kuid:100:4>", "Local one", "", "", "local/l1", ""},
      {"<kuid:100:5>", "Editing one", "", "", "", "editing/e1"},
  };
  for (const Expect& row : rows) {
    SCOPED_TRACE(row.kuid);
    AssetIndexRec* record = Find(row.kuid);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Text(record->userName), row.name);
    EXPECT_STREQ(record->originalArchive.Text() ? record->originalArchive.Text() : "", row.archive);
    EXPECT_EQ(Text(record->originalPath), row.original);
    EXPECT_EQ(Text(record->localPath), row.local);
    EXPECT_EQ(Text(record->editingPath), row.editing);
    // Only the copies in "world" and "trains" have a path in this column. Both flags must follow
    // it and stay off for the local and the editing asset.
    const bool builtIn = *row.original != 0;
    EXPECT_EQ(record->flags1.Test(AssetIndexRec::BUILT_IN), builtIn);
    EXPECT_EQ(record->flags0.Test(AssetIndexRec::IN_ORIGINAL_ARCHIVE), builtIn);
  }
  // The configurations are read again through the index's reader.
  EXPECT_EQ(Text(DetermineCategoryClass(index.GetAssetConfig(Find("<kuid:100:2>")))), "SY;SCEN");
}

TEST_F(FolderRecordTest, TheProductFlagCountsOnlyArchivesAndSkipsTheUserFolders) {
  fixtures::MakeAssetDataRoot(root.path, PlacesRoot());
  // Set before the rebuild, which decides by it what to scan. Of the five assets, "alpha" (a plain
  // folder in "world"), "l1" and "e1" drop out, which leaves two.
  YWSetProductFlag(true);
  KELRebuildDatabase();
  EXPECT_EQ(index.GetRecordCount(), 2u);
  EXPECT_NE(Find("<kuid:100:2>"), nullptr);  // the ".ja" archive
  EXPECT_NE(Find("<kuid:100:3>"), nullptr);  // "trains"
}

TEST_F(FolderRecordTest, FieldsFromConfigurations) {
  struct Row {
    const char* label;
    AssetFolder folder;
    // Null means not checked. With empty name tags the last part of the folder path serves as the
    // name, "My_Asset" from "abc/My_Asset". A tag made of blanks and underscores gives "Untitled"
    // and not the folder name.
    const char* name;
    // Numbered era tags are cleaned and joined: "1950s" gives 1950, " 85" gives 85 and "195" is
    // dropped, hence "1950;85". The single tag "category-era" is taken over unchanged, with its
    // "s".
    const char* era;
    // A build of 0.5 beside a mesh table is raised to 2.0, and 150 is replaced by 1.3. Values such
    // as 2.4 and 2.5 come through as written.
    float build;   // 0: not checked
    // 1 expects PERMIT_LISTING set, 0 expects it clear. Below build 2.5 a secret scenery asset is
    // still listed and a secret template is not; at 2.5 the secret scenery asset is hidden as
    // well.
    int listed;    // -1: not checked
  };
  // The length is given because the bytes contain zeros: 4 + 4 + 7 = 15. Built without it, the
  // string would end after the fifth byte.
  const std::string thirdChump("ACS$\x01\x00\x00\x00garbage", 15);
  const Row rows[] = {
      {"chump preferred",
       {"world/alpha", "g/both", ConfigText({"kuid <kuid:7:1>", "username \"From text\""}),
        ConfigText({"kuid <kuid:7:1>", "username \"From chump\""}), ""},
       "From chump", nullptr, 0, -1},
      {"broken chump falls back to text",
       {"world/alpha", "g/broken", ConfigText({"kuid <kuid:7:2>", "username \"Text wins\""}), "", thirdChump},
       "Text wins", nullptr, 0, -1},
      {"name from the folder",
       {"world/alpha", "abc/My_Asset", ConfigText({"kuid <kuid:7:3>", "username \"\"", "name \"\""}), "", ""},
       "My_Asset", nullptr, 0, -1},
      {"blanks and underscores",
       {"world/alpha", "g/blank", ConfigText({"kuid <kuid:7:4>", "username \" __ _ \""}), "", ""}, "Untitled",
       nullptr, 0, -1},
      {"typographic quotes",
       {"local", "quoted", ConfigText({"kuid <kuid:7:5>", "username \"\xE2\x80\x9CQuoted\xE2\x80\x9D\""}), "", ""},
       "Quoted", nullptr, 0, -1},
      {"era list",
       {"local", "era",
        ConfigText({"kuid <kuid:7:6>", "category-era-0 \"1950s\"", "category-era-1 \" 85\"", "category-era-2 \"195\""}),
        "", ""},
       nullptr, "1950;85", 0, -1},
      {"era text as is", {"local", "eratext", ConfigText({"kuid <kuid:7:7>", "category-era \"1900s\""}), "", ""},
       nullptr, "1900s", 0, -1},
      {"low build with a mesh table",
       {"local", "mesh", ConfigText({"kuid <kuid:7:8>", "ferrox-build 0.5", "mesh-table {", "}"}), "", ""}, nullptr,
       nullptr, 2.0f, -1},
      {"build out of range", {"local", "high", ConfigText({"kuid <kuid:7:9>", "ferrox-build 150"}), "", ""}, nullptr,
       nullptr, 1.3f, -1},
      {"secret template",
       {"local", "tpl", ConfigText({"kuid <kuid:7:10>", "ferrox-build 2.4", "secret 1", "product-type template"}), "",
        ""},
       nullptr, nullptr, 2.4f, 0},
      {"secret scenery",
       {"local", "scn", ConfigText({"kuid <kuid:7:11>", "ferrox-build 2.4", "secret 1", "product-type scenery"}), "",
        ""},
       nullptr, nullptr, 2.4f, 1},
      {"secret from build 2.5 on",
       {"local", "newer", ConfigText({"kuid <kuid:7:12>", "ferrox-build 2.5", "secret 1", "product-type scenery"}), "",
        ""},
       nullptr, nullptr, 2.5f, 0},
  };
  std::vector<AssetFolder> folders;
  for (const Row& row : rows) folders.push_back(row.folder);
  // All rows share one root and one rebuild, which works because every row has its own KUID.
  fixtures::MakeAssetDataRoot(root.path, folders);
  KELRebuildDatabase();
  for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.label);
    // The row's position gives its KUID: row 0 is <kuid:7:1>. A row put in the middle would need
    // the ones after it renumbered.
    AssetIndexRec* record = index.LookUp(KUID(7, i + 1, 0));
    ASSERT_NE(record, nullptr);
    if (row.name) {
      EXPECT_EQ(Text(record->userName), row.name);
    }
    if (row.era) {
      EXPECT_EQ(Text(record->era), row.era);
    }
    if (row.build != 0) {
      // Compared as floats, since a value such as 2.4 has no exact binary form.
      EXPECT_FLOAT_EQ(record->build, row.build);
    }
    if (row.listed >= 0) {
      EXPECT_EQ(record->flags2.Test(AssetIndexRec::PERMIT_LISTING), row.listed == 1);
    }
  }
}

// Numbered region tags: each value a code, or a region's name turned into its code, taken once in
// first-seen order; many tags, most of them repeats, give the same list as a few.
TEST_F(FolderRecordTest, RegionListsFromNumberedTags) {
  // One round gives US, GB and DE; "de  " is DE again once trimmed, "Nowhere" names no region and
  // is dropped, "usa" and "Great Britain" repeat US and GB, and FR is new. The result is
  // "US;GB;DE;FR".
  const char* const cycle[] = {"US", "gb", "Germany", "de  ", "Nowhere", "usa", "Great Britain", "FR"};
  std::vector<std::string> many = {"kuid <kuid:8:1>"};
  // 900 tags run through the eight values more than a hundred times, so a list that kept repeats
  // would differ at once.
  for (int i = 0; i < 900; ++i)
    many.push_back("category-region-" + std::to_string(i) + " \"" + cycle[i % std::size(cycle)] + "\"");
  const struct {
    std::vector<std::string> lines;
    // The second row has no tag number 3, and reading stops at that gap, so the FR under number 4
    // is not taken. At build 2.4 both "to" and "Tonga" give "00", kept once; at 2.5 the same "to"
    // gives "TO". In the last row the single tag "category-region" is used as it stands, repeats
    // included, and the numbered one is ignored.
    const char* region;
  } rows[] = {
      {many, "US;GB;DE;FR"},
      {{"kuid <kuid:8:2>", "category-region-0 \"Tonga\"", "category-region-1 \"Nowhere\"", "category-region-2 \"DE\"",
        "category-region-4 \"FR\""},
       "TO;DE"},
      {{"kuid <kuid:8:3>", "ferrox-build 2.4", "category-region-0 \"to\"", "category-region-1 \"Tonga\""}, "00"},
      {{"kuid <kuid:8:4>", "ferrox-build 2.5", "category-region-0 \"to\""}, "TO"},
      {{"kuid <kuid:8:5>", "category-region \"US;us;US\"", "category-region-0 \"DE\""}, "US;us;US"},
  };
  std::vector<AssetFolder> folders;
  for (int i = 0; i < static_cast<int>(std::size(rows)); ++i)
    folders.push_back({"local", "region" + std::to_string(i), ConfigText(rows[i].lines), "", ""});
  fixtures::MakeAssetDataRoot(root.path, folders);
  KELRebuildDatabase();
  for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) {
    SCOPED_TRACE(i);
    // Found by position as in the table above: the row at i carries <kuid:8:i+1>.
    AssetIndexRec* record = index.LookUp(KUID(8, i + 1, 0));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Text(record->region), rows[i].region);
  }
}

TEST_F(FolderRecordTest, TheNameTagFollowsTheLanguage) {
  fixtures::MakeAssetDataRoot(
      root.path, {{"local", "nl", ConfigText({"kuid <kuid:8:1>", "username \"English\"", "username-nl \"Nederlands\""}),
                   "", ""}});
  // The name is taken from the configuration during the rebuild, so a later change of the tag
  // would come too late for this record.
  gKELUserNameTag = Brov::PString("username-nl");
  KELRebuildDatabase();
  ASSERT_NE(Find("<kuid:8:1>"), nullptr);
  EXPECT_EQ(Text(Find("<kuid:8:1>")->userName), "Nederlands");
}

TEST_F(FolderRecordTest, ABuiltInCopyWithoutArchiveLiesBelowTheRoot) {
  fixtures::MakeAssetDataRoot(root.path, {{"loose", "asset", ConfigText({"kuid <kuid:8:4>", "kind scenery"}), "", ""}});
  // Built by hand and not part of the index: the reader gets all it needs from the paths in the
  // record. originalArchive stays unset, so the path counts from the data root.
  AssetIndexRec record;
  record.originalPath = "loose/asset";
  const TagContainer config = KELGetAssetFolderReader().ReadAssetConfigFile(record);
  ASSERT_TRUE(config.IsValid());
  EXPECT_EQ(config.GetAsKUID("kuid", KUID()), KUID(8, 4, 0));
  EXPECT_TRUE(KELGetAssetFolderReader().UpdateAssetIndexRec(record, config, true));
  // The configuration is the only file in the folder, so the size of the asset is the length of
  // its text in bytes.
  EXPECT_EQ(record.size, static_cast<int32_t>(ConfigText({"kuid <kuid:8:4>", "kind scenery"}).size()));
  record.originalPath = "../outside";
  EXPECT_FALSE(KELGetAssetFolderReader().ReadAssetConfigFile(record).IsValid());
}

TEST_F(FolderRecordTest, AFolderWhosePathIsTooLongIsSkipped) {
  // 255 bytes is the usual limit for one name on common file systems, so the folder itself can be
  // made while the whole path is too long for the scan.
  const std::string longName(255, 'n');
  fixtures::MakeAssetDataRoot(root.path, {{"local", longName, ConfigText({"kuid <kuid:8:2>"}), "", ""},
                                          {"local", "short", ConfigText({"kuid <kuid:8:3>"}), "", ""}});
  KELRebuildDatabase();
  EXPECT_EQ(Find("<kuid:8:2>"), nullptr);
  // The neighbour is still found: one folder that is skipped does not end the scan of "local".
  EXPECT_NE(Find("<kuid:8:3>"), nullptr);
}

TEST(AssetNameCleaning, Table) {
  // Blanks, tabs, line ends and underscores are trimmed from both ends, and one pair of quotes is
  // removed, so a doubled pair keeps its inner one. The single-byte quotes \x93 and \x94 are
  // accepted in either order, the UTF-8 pair only as opening then closing. When nothing is left
  // the name is "Untitled". A new row must not let a hex digit follow an \x escape directly, since
  // the escape would swallow it.
  const struct {
    const char* in;
    const char* out;
  } rows[] = {
      {"Plain", "Plain"},
      {"\t_ Trimmed_\r\n", "Trimmed"},
      {"\x93Windows quotes\x94", "Windows quotes"},
      {"\x94Reversed\x93", "Reversed"},
      {"\xE2\x80\x9CUTF-8\xE2\x80\x9D", "UTF-8"},
      {"\"\"Twice\"\"", "\"Twice\""},
      {"'Single'", "Single"},
      {"\xE2\x80\x9DWrong way\xE2\x80\x9C", "\xE2\x80\x9DWrong way\xE2\x80\x9C"},
      {"  ", "Untitled"},
      {"\"\"", "Untitled"},
      {"", "Untitled"},
  };
  for (const auto& row : rows) EXPECT_EQ(Text(KELCleanAssetName(row.in)), row.out) << row.in;
}

TEST(DetermineCategoryClass, Table) {
  struct Row {
    // Set in this order, though no row depends on it. Kinds and class codes match without regard
    // to case: "Traincar" with "ad" is treated like "traincar" with "AD".
    std::vector<std::pair<const char*, const char*>> tags;
    const char* expected;
  };
  // For "trackside" it is enough that the tag exists: the value "0" still gives "TO". For
  // "istrack" the value decides, 1 giving "TK" and 0 giving "SPLN". A class code counts only with
  // a kind it belongs to, so AD refines a traincar and is ignored for scenery. A traincar without
  // a code falls back to "ROLL".
  const Row rows[] = {
      {{{"kind", "traincar"}, {"category-class", "AD"}, {"engine", "1"}}, "TR;TV;LOC;ELEC;LOCO"},
      {{{"kind", "Traincar"}, {"category-class", "ad"}, {"tender", "1"}}, "TR;TV;LOC;ELEC;TEND"},
      {{{"kind", "traincar"}}, "TR;TV;ROLL"},
      {{{"kind", "scenery"}, {"category-class", "BR"}}, "BD;RRD;SY;SCEN"},
      {{{"kind", "scenery"}, {"category-class", "AD"}}, "SY;SCEN"},  // a code of another kind
      {{{"kind", "scenery"}, {"trackside", "0"}}, "TO"},
      {{{"kind", "scenery"}, {"type", "trackside"}}, "SY;SCEN"},  // the type word alone is no trackside
      {{{"kind", "mojunction"}}, "TO;?WX"},
      {{{"kind", "track"}, {"istrack", "1"}}, "TK"},
      {{{"kind", "track"}, {"istrack", "0"}}, "SPLN"},
      {{{"kind", "bridge"}, {"isroad", "1"}}, "SPLN;BRG"},
      {{}, ""},
  };
  for (const Row& row : rows) {
    TagContainer config;
    // Made before the first SetString; the row without tags therefore passes a container that
    // exists and is empty.
    config.Create();
    std::string label;
    for (const auto& [name, value] : row.tags) {
      config.SetString(name, value);
      label += std::string(name) + "=" + value + " ";
    }
    EXPECT_EQ(Text(DetermineCategoryClass(config)), row.expected) << label;
  }
}

}  // namespace
