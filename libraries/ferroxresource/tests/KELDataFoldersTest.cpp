/*
 * Runs the folder operations on real files under temporary roots: making the data layout, opening
 * editing and local folders, copying, moving and pruning assets, and writing a diff. Most tests
 * build a small tree, make one call and compare the result as a tree, so leftovers show up as well
 * as losses. Failures are forced through a file fault hook that reads two global strings. The
 * hook, the asset index, the folder databases and the KUID generator root outlive a single test,
 * so whatever a test installs there has to be taken out again.
 */
#include "packages/KELDataFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "AssetDataRoot.h"
#include "FolderTreeSupport.h"
#include "ResourceTestSupport.h"
#include "database/FerroxResourceDatabase.h"
#include "database/KELDatabase.h"
#include "packages/FolderDiff.h"
#include "packages/KELAssetFolderReader.h"
#include "tags/TagContainer.h"

using fixtures::ConfigText;
using ResourceTest::Tree;

namespace {

// Keeps the path it is handed, which lets the layout test check that the root reaches the
// generator unchanged.
struct RecordingGenerator : KELKUIDGeneratorRoot {
  std::string root;
  void SetFerroxBuildPath(const char* path) override { root = path; }
};

// Fails the first rename and every write whose path holds the set text.
std::string gFailRename, gFailWrite;
// Returning true makes the file operation fail. Removals are left alone, so clean-up after a
// forced failure can still run.
bool FailSome(Brov::File::FaultPoint point, const char* path) {
  if (point == Brov::File::FaultPoint::Remove) return false;
  std::string& part = point == Brov::File::FaultPoint::Rename ? gFailRename : gFailWrite;
  // The empty check is needed because find("") matches every path, which would fail all renames or
  // writes when none were asked for.
  const bool fail = !part.empty() && std::string(path).find(part) != std::string::npos;
  // Disarmed after one hit, so the rename that puts a folder back can succeed. The write text
  // stays armed and also fails a second attempt.
  if (fail && point == Brov::File::FaultPoint::Rename) part.clear();
  return fail;
}

// Arms the faults for one block. An empty string leaves that kind of operation working, and the
// destructor removes the hook even when an ASSERT leaves the test early.
struct FaultScope {
  FaultScope(const char* rename, const char* write) {
    gFailRename = rename;
    gFailWrite = write;
    Brov::File::SetFaultHook(FailSome);
  }
  ~FaultScope() {
    Brov::File::SetFaultHook(nullptr);
    gFailRename.clear();
    gFailWrite.clear();
  }
};

// Iterates by reference so that the null lands in the global array itself and no slot keeps a
// released database.
void ReleaseFolderDatabases() {
  for (FerroxResourceDatabase*& database : gKELFolderDatabases) {
    if (database) ReleaseResourceDatabase(database);
    database = nullptr;
  }
}

}  // namespace

TEST(KELDataFolders, CreateDataFoldersMakesTheLayout) {
  ResourceTest::TempRoot root;
  ResourceTest::MakeTree(root.path, {{"cache/libraries/old.lib", "x"}, {"cache/libraries/sub/y", "y"},
                                     {"cache/ferroxmap/m.dat", "m"}, {"local/keep.txt", "k"}});
  RecordingGenerator generator;
  KELSetKUIDGeneratorRoot(&generator);
  KELCreateDataFolders(root.path.c_str());
  // The generator lives on this test's stack, so the global pointer to it is cleared before it
  // goes out of scope.
  KELSetKUIDGeneratorRoot(nullptr);
  EXPECT_EQ(generator.root, root.path);
  // Folders are keyed with a trailing slash and an empty value. cache/ferroxmap is absent
  // altogether, whereas cache/libraries is there but emptied.
  const Tree expected = {{"cache/", ""},          {"cache/bookmarks/", ""}, {"cache/libraries/", ""},
                         {"cache/syslibs/", ""},  {"cache/sessions/", ""},  {"cache/water/", ""},
                         {"local/", ""},          {"local/keep.txt", "k"},  {"editing/", ""},
                         {"settings/", ""}};
  EXPECT_EQ(ResourceTest::ReadTree(root.path), expected);
  for (FerroxResourceDatabase* database : gKELFolderDatabases) EXPECT_NE(database, nullptr);
  KELCreateDataFolders(root.path.c_str());  // a second connection takes the same databases again
  for (FerroxResourceDatabase* database : gKELFolderDatabases) EXPECT_NE(database, nullptr);
  // Released while the temporary root still exists, as the databases belong to folders inside it.
  ReleaseFolderDatabases();
  FlushResourceCache();
}

TEST(KELDataFolders, EditingAndLocalFolders) {
  ResourceTest::TempRoot root;
  AssetIndexRec record;
  record.userName = "My Loco #1";
  ASSERT_TRUE(KELCreateEditingFolder(record));
  // '#' cannot be in the folder name and becomes '_'.
  EXPECT_STREQ(record.editingPath.Text(), "editing/My Loco _1");
  EXPECT_TRUE(std::filesystem::is_directory(root / "editing/My Loco _1"));
  EXPECT_FALSE(KELCreateEditingFolder(record));  // already open

  // A different record with the same name finds "My Loco _1" taken and falls back to "edit ",
  // eight characters from 0-9a-z and then digits.
  AssetIndexRec second;
  second.userName = "My Loco #1";
  ASSERT_TRUE(KELCreateEditingFolder(second));
  EXPECT_TRUE(std::regex_match(second.editingPath.Text(), std::regex("editing/edit [0-9a-z]{8}[0-9]+")))
      << second.editingPath.Text();

  AssetIndexRec longName;
  longName.userName = std::string(300, 'n').c_str();
  ASSERT_TRUE(KELCreateEditingFolder(longName));
  const std::string path = root / longName.editingPath.Text();
  // The limit covers the whole path including the root, so the 300 letters must be cut by more the
  // longer the root is.
  EXPECT_LE(path.size(), 259u);
  // "editing/" fills indexes 0 to 7, so index 8 is the first letter of the folder. An 'n' shows
  // that the name was shortened, not replaced by the "edit ..." fallback.
  EXPECT_EQ(longName.editingPath.Text()[8], 'n');
  EXPECT_TRUE(std::filesystem::is_directory(path));

  AssetIndexRec local;
  ASSERT_TRUE(KELCreateLocalFolder(local));
  EXPECT_TRUE(std::regex_match(local.localPath.Text(), std::regex("local/content [0-9a-z]{8}[0-9]+")));
  EXPECT_FALSE(KELCreateLocalFolder(local));
  KELGetAssetIndex().SetUnchanged();
}

// An editing folder keeps the letters of the asset's name: on disk it is named in UTF-8 as the
// name is, one mark standing for each character that cannot be in it.
TEST(KELDataFolders, EditingFoldersKeepTheLettersOfTheirNames) {
  ResourceTest::TempRoot root;
  // The four bytes of the emoji give a single '_', and '<' and '>' give one each, so "<1>" becomes
  // "_1_". The byte FF never occurs in UTF-8 and is marked the same way.
  const struct {
    const char* name;
    const char* onDisk;
  } cases[] = {
      {"\xC3\x85re Yard", "\xC3\x85re Yard"},                        // Åre Yard
      {"Depot \xF0\x9F\x9A\x82 <1>", "Depot _ _1_"},                // an emoji and ASCII marks
      {"Caf\xC3\xA9 \xFF", "Caf\xC3\xA9 _"},                         // a bad byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.onDisk);
    AssetIndexRec record;
    record.userName = c.name;
    ASSERT_TRUE(KELCreateEditingFolder(record));
    EXPECT_TRUE(std::filesystem::is_directory(root / (std::string("editing/") + c.onDisk)));
  }
  // A name cut to fit is cut between two characters, never into a mark.
  AssetIndexRec longName;
  // Each letter takes two bytes in UTF-8, so a cut made at an arbitrary byte could split one.
  std::string name;
  while (name.size() < 300) name += "\xC3\x85";
  longName.userName = name.c_str();
  ASSERT_TRUE(KELCreateEditingFolder(longName));
  const std::string folder = std::string(longName.editingPath.Text()).substr(8);
  EXPECT_FALSE(folder.empty());
  // The record holds the path with one byte, C5, for each of these letters, unlike the two-byte
  // form on disk. Any other byte here, such as '_', would come from a split letter.
  EXPECT_EQ(folder.find_first_not_of('\xC5'), std::string::npos) << folder;
  const auto made = std::distance(std::filesystem::directory_iterator(root / "editing"), {});
  EXPECT_EQ(static_cast<size_t>(made), std::size(cases) + 1);  // each in a folder of its own
  KELGetAssetIndex().SetUnchanged();
}

// Source and target share a kuid but no mesh files, so a test can tell a replaced target from a
// merged one. The space in "source folder" also has to survive into the asset-filename tag.
struct CopyAssetTest : ::testing::Test {
  ResourceTest::TempRoot root;
  std::string src = root / "local/source folder";
  std::string dst = root / "local/target";
  // A null build leaves the ferrox-build tag out, which is a case of its own beside an old and a
  // new build.
  void MakeSource(const char* build) {
    std::string config = "kuid <kuid:1:2>\nkind \"scenery\"\n";
    if (build) config += std::string("ferrox-build ") + build + "\n";
    ResourceTest::MakeTree(src, {{"config.txt", config}, {"mesh.pm", "mesh"}, {"art/t.tga", "tga"}, {"notes.doc", "n"}});
  }
  void MakeTarget() { ResourceTest::MakeTree(dst, {{"config.txt", "kuid <kuid:1:2>\nold 1\n"}, {"old.pm", "o"}}); }
  TagContainer ReadConfig(const char* file) {
    TagContainer config;
    config.Read(nullptr, (dst + "/" + file).c_str());
    return config;
  }
  // Looks only at the direct children of "local", which must exist. A name starting with "temp"
  // there means that a working folder was left behind.
  void ExpectNoTemporaryFolders() {
    for (const auto& entry : std::filesystem::directory_iterator(root / "local"))
      EXPECT_NE(entry.path().filename().string().rfind("temp", 0), 0u) << entry.path();
  }
};

TEST_F(CopyAssetTest, CopyWritesTheConfigurationAsAsked) {
  // Build 2.4 or no build at all gains an asset-filename tag, while 2.5 does not. Flag 2 writes
  // the configuration as config.chump in place of config.txt.
  struct Case {
    const char* build;
    int32_t flags;
    const char* file;
    bool fileName;
  } cases[] = {{"2.4", 0, "config.txt", true}, {"2.5", 0, "config.txt", false}, {nullptr, 2, "config.chump", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Each case starts from an empty "local", so files of the previous case cannot satisfy its
    // checks.
    std::filesystem::remove_all(root / "local");
    MakeSource(c.build);
    MakeTarget();
    ASSERT_TRUE(KELInternalCopyAsset("", src.c_str(), "", dst.c_str(), c.flags));
    const Tree tree = ResourceTest::ReadTree(dst);
    EXPECT_EQ(tree.count("mesh.pm"), 1u);
    EXPECT_EQ(tree.at("art/t.tga"), "tga");
    EXPECT_EQ(tree.count("old.pm"), 0u);
    EXPECT_EQ(tree.at("notes.doc"), "n");  // every file of the folder, of any type
    EXPECT_EQ(tree.count(c.flags & 2 ? "config.txt" : "config.chump"), 0u);
    const TagContainer config = ReadConfig(c.file);
    EXPECT_EQ(config.GetAsKUID("kuid", KUID()), KUID(1, 2, 0));
    EXPECT_EQ(config.HasSubTag("asset-filename"), c.fileName);
    if (c.fileName) {
      EXPECT_EQ(config.GetString("asset-filename"), "source folder");
    }
    EXPECT_TRUE(std::filesystem::exists(src));
    ExpectNoTemporaryFolders();
  }
}

TEST_F(CopyAssetTest, MoveReplacesTheDestination) {
  MakeSource("2.4");
  MakeTarget();
  // Flag 1 moves instead of copying, so the source folder must be gone afterwards.
  ASSERT_TRUE(KELInternalCopyAsset("", src.c_str(), "", dst.c_str(), 1));
  EXPECT_FALSE(std::filesystem::exists(src));
  const Tree tree = ResourceTest::ReadTree(dst);
  EXPECT_EQ(tree.count("old.pm"), 0u);
  EXPECT_EQ(tree.at("notes.doc"), "n");  // a move keeps every file
  EXPECT_EQ(ReadConfig("config.txt").GetString("asset-filename"), "source folder");
  ExpectNoTemporaryFolders();

  // A move to a destination that does not exist yet.
  const std::string fresh = root / "local/fresh";
  // Flags 3 join move (1) and config.chump (2). The target of the first move serves as the source
  // here, and its config.txt must not come along.
  ASSERT_TRUE(KELInternalCopyAsset("", dst.c_str(), "", fresh.c_str(), 3));
  EXPECT_TRUE(std::filesystem::exists(fresh + "/config.chump"));
  EXPECT_FALSE(std::filesystem::exists(fresh + "/config.txt"));
}

TEST_F(CopyAssetTest, FailuresLeaveTheDestinationAsItWas) {
  // Each row breaks one step by a piece of the path it touches. In the row with flag 1 the write
  // fault stays armed, so the move fails at its configuration and the copy tried after it fails
  // too.
  struct Case {
    const char* what;
    const char* failRename;
    const char* failWrite;
    int32_t flags;
  } cases[] = {
      {"final rename", "/temp", "", 0},
      {"destination aside", "/target", "", 0},
      {"configuration write", "", "config.tmp", 0},
      {"write-protected configuration", "", "target/config.txt", 0},
      {"move's configuration write then copy's", "", "config.tmp", 1},
      {"extraction", "", "mesh.pm", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(root / "local");
    MakeSource("2.4");
    MakeTarget();
    const Tree before = ResourceTest::ReadTree(dst);
    {
      // The inner block ends the faults before the trees are read and the next case sets up its
      // files.
      FaultScope faults(c.failRename, c.failWrite);
      EXPECT_FALSE(KELInternalCopyAsset("", src.c_str(), "", dst.c_str(), c.flags));
    }
    EXPECT_EQ(ResourceTest::ReadTree(dst), before);
    ExpectNoTemporaryFolders();
  }
}

// No target is made here, so besides restoring the source the failed move must leave no
// destination folder behind.
TEST_F(CopyAssetTest, MoveFailsWhenItsConfigurationCannotBeWritten) {
  MakeSource("2.4");
  const Tree before = ResourceTest::ReadTree(src);
  FaultScope faults("", "config.tmp");
  EXPECT_FALSE(KELInternalMoveAsset("", src.c_str(), "", dst.c_str(), 0));
  EXPECT_EQ(ResourceTest::ReadTree(src), before);  // moved back
  EXPECT_FALSE(std::filesystem::exists(dst));
  EXPECT_FALSE(KELInternalMoveAsset("", src.c_str(), "other", dst.c_str(), 0));
  EXPECT_FALSE(KELIntegrateDiff());
}

TEST(KELDataFolders, PruneMeshFilesKeepsOtherFiles) {
  ResourceTest::TempRoot root;
  // The .pm, .im, .lm, .txt and .kin files go at any depth and in either case, as k.KIN shows,
  // while .tga and .wav stay.
  ResourceTest::MakeTree(root / "a", {{"m.pm", ""}, {"m.im", ""}, {"x.lm", ""}, {"c.txt", ""}, {"k.KIN", ""},
                                      {"t.tga", "t"}, {"sub/deep.pm", ""}, {"sub/keep.wav", "w"}});
  std::filesystem::create_directories(root / "outside");
  ResourceTest::WriteFile(root / "outside/o.pm", "o");
  // A linked folder must not be entered: the link itself stays, and o.pm behind it keeps its
  // contents although its type would be pruned.
  std::filesystem::create_directory_symlink(root / "outside", root / "a/link");
  KELPruneMeshFiles("", (root / "a").c_str());
  const Tree expected = {{"t.tga", "t"}, {"sub/", ""}, {"sub/keep.wav", "w"}, {"link/", ""}};
  EXPECT_EQ(ResourceTest::ReadTree(root / "a"), expected);
  EXPECT_EQ(ResourceTest::ReadFile(root / "outside/o.pm"), "o");
}

// The index is shared by the whole process, so it is emptied before and after each test. The
// folder reader is installed only for the test's duration.
struct AssetDiffTest : ::testing::Test {
  ResourceTest::TempRoot root;
  AssetIndex& index = KELGetAssetIndex();
  void SetUp() override {
    FlushResourceCache();
    index.Clear();
    index.SetConfigReader(&KELGetAssetFolderReader());
  }
  void TearDown() override {
    index.Clear();
    index.SetUnchanged();
    index.SetConfigReader(nullptr);
    FlushResourceCache();
  }
};

TEST_F(AssetDiffTest, DiffOfTheLocalCopyAgainstTheBuiltInOne) {
  const std::string config = ConfigText({"kuid <kuid:100:1>", "kind scenery", "username \"One\""});
  // 100:1 exists both as a built-in asset and as a local copy, which gives the diff its two sides.
  // 100:2 is built in only.
  fixtures::MakeAssetDataRoot(root.path, {{"world/alpha", "group/a1", config, "", ""},
                                          {"local", "l1", config, "", ""},
                                          {"world/alpha", "group/a2",
                                           ConfigText({"kuid <kuid:100:2>", "kind scenery"}), "", ""}});
  // One file exists only on the old side and one only on the new, so the diff must carry a
  // deletion as well as an addition.
  ResourceTest::WriteFile(root / "world/alpha/group/a1/old.pm", "old");
  ResourceTest::WriteFile(root / "local/l1/new.pm", "new");
  KELRebuildDatabase();

  ResourceTest::MemoryStream stream;
  ASSERT_TRUE(KELWriteAssetDiff(KUID("<kuid:100:1>"), stream.stream));
  // The diff is applied to a duplicate, which must end up equal to the local copy while the
  // built-in folder stays as it was.
  std::filesystem::copy(root / "world/alpha/group/a1", root / "copy", std::filesystem::copy_options::recursive);
  // Writing left the stream at its end, so it has to go back to the start before it can be read.
  stream.Rewind();
  ASSERT_TRUE(ApplyFolderDiffFromStream((root / "copy").c_str(), stream.stream));
  EXPECT_EQ(ResourceTest::ReadTree(root / "copy"), ResourceTest::ReadTree(root / "local/l1"));

  ResourceTest::MemoryStream none;
  EXPECT_FALSE(KELWriteAssetDiff(KUID("<kuid:100:2>"), none.stream));  // no modified copy
  // 100:9 is in none of the folders, so an unknown asset is refused just like an unmodified one.
  EXPECT_FALSE(KELWriteAssetDiff(KUID("<kuid:100:9>"), none.stream));
}
