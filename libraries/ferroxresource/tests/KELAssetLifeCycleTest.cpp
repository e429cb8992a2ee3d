/*
 * Takes assets through creation, opening for edit, commit, revert and cloning, and checks after
 * each step what the record, the folders on disk and the log say. A handle from KELOpenAsset,
 * KELCreateNewAsset or KELCloneAsset carries the write access that a commit needs, and the
 * record's editing and committed paths tell which copies exist. Refused steps are compared with
 * snapshots of the folders taken beforehand, to show that nothing was lost or left behind. Further
 * tests cover the cache stored with the index, the size measured at commit and the name order the
 * index keeps. Records are looked up again after a step, since a step may remove or rebuild them.
 */
#include "lifecycle/KELAssetLifeCycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "AssetLifeCycleSupport.h"
#include "FileSizeLimit.h"
#include "FolderTreeSupport.h"
#include "index/KELAssetCache.h"
#include "search/KELAssetAttributes.h"
#include "tags/TagContainer.h"
#include "text/TextCompare.h"

namespace {

using namespace LifeCycleTest;
using fixtures::AssetFolder;

// The same KUID as in the configuration that SetUp writes for "loco".
const KUID kUser(1234, 500, 0);

// New has an editing copy and nothing committed, Installed has no editing copy, Open has both
// kinds, and Gone has no record.
enum class State { New, Installed, Open, Gone };

// Reads the state from the paths in the record, without looking at the disk. Either a local or a
// built-in path counts as committed. A record with no path at all would also come out as
// Installed, so the file checks in the tests are needed beside it.
State StateOf(AssetIndexRec* record) {
  if (!record) return State::Gone;
  const bool editing = record->editingPath.Text()[0] != 0;
  const bool committed = record->localPath.Text()[0] || record->originalPath.Text()[0];
  if (editing) return committed ? State::Open : State::New;
  return State::Installed;
}

struct AssetLifeCycle : LifeCycleRoot {
  void SetUp() override { Open({{"local", "loco", Config("<kuid:1234:500>", "Loco"), "", ""}}); }
};

TEST_F(AssetLifeCycle, StatesThroughCreateCommitOpenRevert) {
  ResultsLog log;
  bool pruneFailed = false;
  // With an empty KUID the call picks one itself, here 1234:1001; the tests that need a known KUID
  // pass their own.
  AssetRef created = KELCreateNewAsset(KUID(), true);
  ASSERT_TRUE(created.GetRecord());
  const KUID kuid = created.GetKUID();
  EXPECT_EQ(kuid, KUID(1234, 1001, 0));
  EXPECT_TRUE(created.HasWriteAccess());
  struct Step {
    const char* what;
    // Each step starts from the state the one before it left, so the order of the rows is part of
    // the test.
    std::function<bool()> run;
    State after;
  } steps[] = {
      {"create", [] { return true; }, State::New},
      {"commit", [&] { return KELCommitAssetEdits(created, 0, log, pruneFailed); }, State::Installed},
      {"open for edit", [&] { return KELOpenAsset(kuid, true, &log).HasWriteAccess(); }, State::Open},
      {"revert", [&] { return KELRevertAssetEdits(KELOpenAsset(kuid, true, &log)); }, State::Installed},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_TRUE(step.run());
    // The record is fetched anew for every step instead of being kept across calls that may change
    // it.
    EXPECT_EQ(StateOf(Record(kuid)), step.after);
  }
  // The handle that made the asset loses its write access with the commit. Another edit needs a
  // new opening.
  EXPECT_FALSE(created.HasWriteAccess());
  EXPECT_FALSE(pruneFailed);
  EXPECT_EQ(log.ErrorCount(), 0);
  // The committed copy holds "config.chump" only, with the new KUID.
  Brov::PString archive;
  Brov::File::Path local;
  ASSERT_NE(Record(kuid), nullptr);
  ASSERT_TRUE(Record(kuid)->GetLocalPath(archive, local));
  EXPECT_TRUE(DatabaseTest::Exists(std::string(local.Text()) + "/config.chump"));
  EXPECT_FALSE(DatabaseTest::Exists(std::string(local.Text()) + "/config.txt"));

  // Reverting a new asset removes its record.
  AssetRef fresh = KELCreateNewAsset(KUID(1234, 900, 0), false);
  ASSERT_TRUE(fresh.GetRecord());
  // The KUID is already in use, so a second creation is refused and the first asset stays as it
  // is.
  EXPECT_FALSE(KELCreateNewAsset(KUID(1234, 900, 0), false).IsValid());
  EXPECT_TRUE(KELRevertAssetEdits(fresh));
  EXPECT_EQ(StateOf(Record(KUID(1234, 900, 0))), State::Gone);
  // Nothing is left to delete once the revert has removed the record.
  EXPECT_FALSE(KELDeleteAsset(KUID(1234, 900, 0), true));
}

// A new asset whose configuration does not land whole is not made: no record, no folder.
TEST_F(AssetLifeCycle, ANewAssetWhoseConfigurationIsCutShortIsNotMade) {
  // Taken before the attempt, so that equality afterwards shows that no half-made folder stayed
  // behind.
  const ResourceTest::Tree editingBefore = ResourceTest::ReadTree(Path("editing"));
  const uint32_t records = index.GetRecordCount();
  {
    // Holds until the end of the block. The creation further down must run without it.
    fixtures::FileSizeLimit limit(20);  // the configuration takes about 60 bytes
    // If the limit were not in force the configuration would be written whole and the test would
    // say nothing about a cut one.
    ASSERT_TRUE(limit.Active());
    EXPECT_FALSE(KELCreateNewAsset(KUID(1234, 903, 0), true).IsValid());
  }
  EXPECT_EQ(StateOf(Record(KUID(1234, 903, 0))), State::Gone);
  EXPECT_EQ(index.GetRecordCount(), records);
  EXPECT_EQ(ResourceTest::ReadTree(Path("editing")), editingBefore);
  // Without the limit the same asset is made, its configuration whole.
  AssetRef made = KELCreateNewAsset(KUID(1234, 903, 0), true);
  ASSERT_TRUE(made.GetRecord());
  Brov::PString archive;
  Brov::File::Path folder;
  ASSERT_TRUE(made.GetAssetPath(archive, folder));
  folder.AddPath("config.txt");
  TagContainer config;
  // Read back from the disk, not from the record, to show that the text was written to its end. A
  // new asset has its configuration as "config.txt" while it is being edited.
  ASSERT_TRUE(config.Read(nullptr, folder));
  EXPECT_EQ(config.GetAsKUID("kuid", KUID()), KUID(1234, 903, 0));
  EXPECT_STREQ(config.GetString("kind").Text(), "unknown");
}

TEST_F(AssetLifeCycle, OpeningForEdit) {
  ResultsLog log;
  AssetRef first = KELOpenAsset(kUser, true, &log);
  ASSERT_TRUE(first.HasWriteAccess());
  Brov::PString archive;
  Brov::File::Path editing;
  ASSERT_TRUE(first.GetAssetPath(archive, editing));
  // This file exists in the editing copy alone, so it is lost if a second opening replaces that
  // folder.
  const std::string marker = std::string(editing.Text()) + "/marker";
  fixtures::WriteBytes(marker, "x");
  EXPECT_TRUE(DatabaseTest::Exists(std::string(editing.Text()) + "/config.txt"));
  // A second opening copies nothing over the editing copy.
  AssetRef second = KELOpenAsset(kUser, true, &log);
  EXPECT_TRUE(second.HasWriteAccess());
  EXPECT_TRUE(DatabaseTest::Exists(marker));
  // The editing copy is there, but an opening without edit gives no right to write to it.
  EXPECT_FALSE(KELOpenAsset(kUser, false, &log).HasWriteAccess());
  EXPECT_EQ(log.GetEntryCount(), 0u);

  AssetRef created = KELCreateNewAsset(KUID(1234, 901, 0), false);
  // A new asset has no committed copy that could be opened for reading, so the call fails and logs
  // "$kel_not_committed".
  EXPECT_FALSE(KELOpenAsset(KUID(1234, 901, 0), false, &log).IsValid());
  ASSERT_NE(Record(kUser), nullptr);
  Record(kUser)->flags1.Put(AssetIndexRec::PERMIT_EDIT, false);
  // The editing copy goes first, so the next opening would have to make a new one, and that is
  // where the cleared permission is reported.
  KELRevertAssetEdits(second);
  EXPECT_FALSE(KELOpenAsset(kUser, true, &log).IsValid());
  EXPECT_FALSE(KELOpenAsset(KUID(9, 9, 0), true, &log).IsValid());  // not reported
  const std::vector<Entry> entries = Entries(log);
  // Two entries for three failed openings: the unknown KUID adds none.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].text, "$kel_not_committed <kuid:1234:901>");
  EXPECT_EQ(entries[0].context, KUID(1234, 901, 0));
  EXPECT_EQ(entries[0].type, ResultsLog::kError);
  EXPECT_EQ(entries[1].text, "$kel_edit_perm <kuid:1234:500>");
}

TEST_F(AssetLifeCycle, CommitRefusalsAndFlags) {
  ResultsLog log;
  bool pruneFailed = false;
  AssetRef readOnly = KELOpenAsset(kUser, false, &log);
  // A handle without write access is refused silently; the log stays empty.
  EXPECT_FALSE(KELCommitAssetEdits(readOnly, 0, log, pruneFailed));
  EXPECT_EQ(log.GetEntryCount(), 0u);

  // Both configuration files: refused, the editing copy stays.
  AssetRef open = KELOpenAsset(kUser, true, &log);
  Brov::PString archive;
  Brov::File::Path editing;
  ASSERT_TRUE(open.GetAssetPath(archive, editing));
  const std::string folder = editing.Text();
  // The editing copy already has its "config.txt". With a second configuration beside it the
  // commit refuses instead of choosing one.
  fixtures::WriteBytes(folder + "/config.chump", "x");
  EXPECT_FALSE(KELCommitAssetEdits(open, 0, log, pruneFailed));
  EXPECT_TRUE(HasKey(log, "$kel_commit_duplicate_config"));
  EXPECT_TRUE(DatabaseTest::Exists(folder + "/config.txt"));
  // After a refusal the handle can still write, so the same handle is used for the next commit
  // once the extra file is gone.
  EXPECT_TRUE(open.HasWriteAccess());
  ::unlink((folder + "/config.chump").c_str());

  // Flag 1: the record is rebuilt from the committed copy; the asset stays open for edit.
  fixtures::WriteBytes(folder + "/config.txt", Config("<kuid:1234:500>", "Renamed Loco"));
  EXPECT_TRUE(KELCommitAssetEdits(open, kKELCommitKeepEditingCopy | kKELCommitSkipFileCheck, log, pruneFailed));
  ASSERT_NE(Record(kUser), nullptr);
  // The new name comes from the "config.txt" written just above, so the record was filled from the
  // committed files.
  EXPECT_STREQ(Record(kUser)->GetDisplayName().Text(), "Renamed Loco");
  EXPECT_EQ(StateOf(Record(kUser)), State::Open);
  EXPECT_TRUE(Record(kUser)->flags1.Test(AssetIndexRec::FAULTY));  // no validation library here
  EXPECT_FALSE(pruneFailed);

  // Flag 2 on an asset with a local copy only: it becomes the built-in copy in "local".
  AssetRef created = KELCreateNewAsset(KUID(1234, 902, 0), true);
  EXPECT_TRUE(KELCommitAssetEdits(created, kKELCommitAsBuiltIn, log, pruneFailed));
  AssetIndexRec* builtIn = Record(KUID(1234, 902, 0));
  ASSERT_NE(builtIn, nullptr);
  EXPECT_STREQ(builtIn->localPath.Text(), "");
  EXPECT_STREQ(builtIn->originalArchive.Text(), "local");
  // originalPath counts from the archive "local", so it must not carry that prefix itself; the
  // check on disk below puts the two together.
  EXPECT_EQ(std::string(builtIn->originalPath.Text()).find("local/"), std::string::npos);
  EXPECT_TRUE(Exists("local/" + std::string(builtIn->originalPath.Text()) + "/config.chump"));
  // ... and is dropped once it has one.
  AssetRef again = KELOpenAsset(KUID(1234, 902, 0), true, &log);
  EXPECT_TRUE(KELCommitAssetEdits(again, kKELCommitAsBuiltIn, log, pruneFailed));
  // The built-in copy exists now, so the same flag is ignored: the edit goes to a local path and
  // the built-in entry stays.
  EXPECT_STRNE(builtIn->localPath.Text(), "");
  EXPECT_STREQ(builtIn->originalArchive.Text(), "local");
}

TEST_F(AssetLifeCycle, CommitClearsCacheAndRemovingTheEditingCopyMayFail) {
  ResultsLog log;
  bool pruneFailed = false;
  // Makes an entry for the commit to clear; without it the last check would pass for lack of
  // anything to remove.
  KELGetAssetCache(kUser, "thumb", 1, true);
  AssetRef open = KELOpenAsset(kUser, true, &log);
  Brov::PString archive;
  Brov::File::Path editing;
  ASSERT_TRUE(open.GetAssetPath(archive, editing));
  // The stored editing path leads out of "editing": nothing there is removed.
  ASSERT_NE(Record(kUser), nullptr);
  // The text begins with "editing/" but resolves to the asset's own local folder. Going by the
  // prefix alone would delete the committed files.
  Record(kUser)->editingPath = Brov::String("editing/../local/loco");
  fixtures::WriteBytes(Path("local/loco/keep"), "x");
  // Refused, and "keep" is still there. The handle stays usable, as the commit further down shows.
  EXPECT_FALSE(KELCommitAssetEdits(open, kKELCommitSkipFileCheck, log, pruneFailed));
  EXPECT_TRUE(Exists("local/loco/keep"));
  ASSERT_NE(Record(kUser), nullptr);
  // Back to the stored form, which counts from the data root. The length of the root plus one
  // skips the slash as well: with a root of "/tmp/r", "/tmp/r/editing/x" becomes "editing/x".
  Record(kUser)->editingPath = Brov::String(editing.Text() + root.path.size() + 1);
  EXPECT_TRUE(KELCommitAssetEdits(open, kKELCommitSkipFileCheck, log, pruneFailed));
  EXPECT_FALSE(pruneFailed);
  EXPECT_FALSE(KELHasAssetCache(kUser, "thumb", 1));
}

// The user's files of kinds a package does not carry stay with the asset through every step;
// a file the copy cannot carry stops the step with nothing removed.
TEST_F(AssetLifeCycle, EveryFileOfTheFolderSurvives) {
  const ResourceTest::Tree userFiles = {
      {"body.tga", "b"}, {"notes.pdf", "n"}, {"preview.png", "p"}, {"art/draft.psd", "d"}, {"thumbs.db", "t"}};
  ResourceTest::MakeTree(Path("local/loco"), userFiles);
  // Gives an empty text when the handle has no path, which expectUserFiles reports as a failure.
  auto folderOf = [](const AssetRef& handle) {
    Brov::PString archive;
    Brov::File::Path folder;
    return handle.GetAssetPath(archive, folder) ? std::string(folder.Text()) : std::string();
  };
  // Looks for the user's files and lets others stand, since the configuration lies in the same
  // folder. An ASSERT in here ends the lambda and not the test, so later steps still run.
  auto expectUserFiles = [&](const std::string& folder, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_FALSE(folder.empty());
    const ResourceTest::Tree tree = ResourceTest::ReadTree(folder);
    for (const auto& [name, bytes] : userFiles) {
      ASSERT_EQ(tree.count(name), 1u) << name;
      EXPECT_EQ(tree.at(name), bytes) << name;
    }
  };
  ResultsLog log;
  bool pruneFailed = false;

  AssetRef open = KELOpenAsset(kUser, true, &log);
  ASSERT_TRUE(open.HasWriteAccess());
  expectUserFiles(folderOf(open), "editing copy");
  // The package check refuses them at commit, and names them; nothing moves.
  EXPECT_FALSE(KELCommitAssetEdits(open, 0, log, pruneFailed));
  EXPECT_TRUE(HasKey(log, "$kel_commit_invalid_files"));
  expectUserFiles(Path("local/loco"), "local copy after a refused commit");
  expectUserFiles(folderOf(open), "editing copy after a refused commit");

  // Committed without the check: copied (editing copy kept), then moved.
  ASSERT_TRUE(KELCommitAssetEdits(open, kKELCommitKeepEditingCopy | kKELCommitSkipFileCheck, log, pruneFailed));
  expectUserFiles(folderOf(KELOpenAsset(kUser, false, &log)), "local copy after a copying commit");
  expectUserFiles(folderOf(open), "editing copy kept");
  // The editing copy kept by the commit before is still there, so this opening takes it up again.
  // The commit that follows moves it, which tests the other way of getting files into place.
  AssetRef again = KELOpenAsset(kUser, true, &log);
  ASSERT_TRUE(KELCommitAssetEdits(again, kKELCommitSkipFileCheck, log, pruneFailed));
  const std::string local = folderOf(KELOpenAsset(kUser, false, &log));
  expectUserFiles(local, "local copy after a moving commit");

  EXPECT_TRUE(KELRevertAssetEdits(KELOpenAsset(kUser, true, &log)));
  // The path was taken before the opening: the revert drops the editing copy and must leave this
  // folder alone.
  expectUserFiles(local, "local copy after revert");
  AssetRef clone = KELCloneAsset(kUser, false, &log);
  ASSERT_TRUE(clone.HasWriteAccess());
  expectUserFiles(folderOf(clone), "clone");

  // A name no copy can carry: open for edit fails and the local copy is untouched.
  fixtures::WriteBytes(local + "/odd!name.pdf", "o");
  const ResourceTest::Tree before = ResourceTest::ReadTree(local);
  // Emptied, because the refused commit above left entries and only this opening's error is
  // wanted.
  log.Clear();
  EXPECT_FALSE(KELOpenAsset(kUser, true, &log).IsValid());
  EXPECT_TRUE(HasKey(log, "$kel_copy_file_error"));
  // The whole tree is compared, names and bytes, so a partial change would show too.
  EXPECT_EQ(ResourceTest::ReadTree(local), before);
}

// Each step's copy keeps every name's case and bytes. Two names that differ only in case cannot
// both be kept (files are named without regard to case): the step fails with nothing removed.
TEST_F(AssetLifeCycle, CopiesKeepEachNameAndANameClashStopsTheStep) {
  // A name ending in "/" is a folder and has no bytes. The empty "Config.txt" is only a
  // placeholder here; its real text is written a few lines down, and it then stands as the sole
  // configuration under that capitalised name.
  const ResourceTest::Tree userFiles = {{"Body.TGA", "upper"}, {"Art/", ""},         {"Art/Draft.psd", "d"},
                                        {"notes.PDF", "n"},     {"lower.tga", "lower"}, {"Config.txt", ""}};
  ResourceTest::Tree expected = userFiles;
  expected.erase("Config.txt");  // the configuration is written anew, as config.txt or config.chump
  ResourceTest::MakeTree(Path("local/loco"), userFiles);
  fixtures::WriteBytes(Path("local/loco/Config.txt"), Config("<kuid:1234:500>", "Loco"));
  ::unlink(Path("local/loco/config.txt").c_str());
  auto folderOf = [](const AssetRef& handle) {
    Brov::PString archive;
    Brov::File::Path folder;
    return handle.GetAssetPath(archive, folder) ? std::string(folder.Text()) : std::string();
  };
  // Leaves the configuration out of the comparison, because its name changes between "config.txt"
  // and "config.chump" from step to step.
  auto userPart = [&](const std::string& folder) {
    ResourceTest::Tree tree = ResourceTest::ReadTree(folder);
    for (const char* config : {"config.txt", "config.chump", "Config.txt"}) tree.erase(config);
    return tree;
  };
  ResultsLog log;
  bool pruneFailed = false;
  AssetRef open = KELOpenAsset(kUser, true, &log);
  ASSERT_TRUE(open.HasWriteAccess());
  EXPECT_EQ(userPart(folderOf(open)), expected) << "editing copy";
  ASSERT_TRUE(KELCommitAssetEdits(open, kKELCommitKeepEditingCopy | kKELCommitSkipFileCheck, log, pruneFailed));
  const std::string local = folderOf(KELOpenAsset(kUser, false, &log));
  EXPECT_EQ(userPart(local), expected) << "local copy after a copying commit";
  // The configuration was written under its new name, and the capitalised one must not remain
  // beside it.
  EXPECT_EQ(ResourceTest::ReadTree(local).count("Config.txt"), 0u);
  AssetRef clone = KELCloneAsset(kUser, false, &log);
  ASSERT_TRUE(clone.HasWriteAccess());
  EXPECT_EQ(userPart(folderOf(clone)), expected) << "clone";
  AssetRef again = KELOpenAsset(kUser, true, &log);
  ASSERT_TRUE(KELCommitAssetEdits(again, kKELCommitSkipFileCheck, log, pruneFailed));
  EXPECT_EQ(userPart(local), expected) << "local copy after a moving commit";
  // Ends the clone, which was never committed, so it plays no part in the clashes below.
  ASSERT_TRUE(KELRevertAssetEdits(clone));

  // "body.tga" beside "Body.TGA", and a folder beside a folder of the same name in other case.
  for (const char* clash : {"body.tga", "art/"}) {
    SCOPED_TRACE(clash);
    // The trailing slash in "art/" selects a folder further down. Both clashes need a file system
    // that tells case apart; elsewhere "body.tga" would simply replace "Body.TGA".
    const std::string added = local + "/" + clash;
    if (added.back() == '/')
      std::filesystem::create_directories(added + "sketch");
    else
      fixtures::WriteBytes(added, "lower");
    const ResourceTest::Tree before = ResourceTest::ReadTree(local);
    // The failed opening and the failed clone each start a folder in "editing", or would; this
    // snapshot shows that neither leaves one.
    const ResourceTest::Tree editingBefore = ResourceTest::ReadTree(Path("editing"));
    const uint32_t records = index.GetRecordCount();
    log.Clear();
    EXPECT_FALSE(KELOpenAsset(kUser, true, &log).IsValid());
    EXPECT_TRUE(HasKey(log, "$kel_copy_file_error"));
    ASSERT_NE(Record(kUser), nullptr);
    // A failed opening must not leave the record pointing to an editing copy that does not exist.
    EXPECT_STREQ(Record(kUser)->editingPath.Text(), "");
    EXPECT_FALSE(KELCloneAsset(kUser, false, &log).IsValid());
    EXPECT_EQ(index.GetRecordCount(), records);
    EXPECT_EQ(ResourceTest::ReadTree(local), before);
    EXPECT_EQ(ResourceTest::ReadTree(Path("editing")), editingBefore);
    // Removes the clash, so the next round fails because of its own name only.
    std::filesystem::remove_all(added);
  }
}

TEST_F(AssetLifeCycle, AssetCacheLevels) {
  const KUID a(77, 1, 0), b(77, 2, 0);
  // With false as the last argument the call only looks; the same question with true makes the
  // entry.
  EXPECT_FALSE(KELGetAssetCache(a, "thumb", 3, false).IsValid());
  EXPECT_TRUE(KELGetAssetCache(a, "thumb", 3, true).IsValid());
  EXPECT_TRUE(KELGetAssetCache(b, "size", 1, true).IsValid());
  EXPECT_TRUE(KELHasAssetCache(a, "thumb", 3));
  // The number belongs to the key: an entry stored under 3 is not found under 4.
  EXPECT_FALSE(KELHasAssetCache(a, "thumb", 4));
  auto* table = dynamic_cast<KELAssetCacheTable*>(KELGetProcessIndexTables().slots[KEL_SLOT_ASSET_CACHE]);
  // The cast gives null if the slot is empty or holds a table of another type.
  ASSERT_NE(table, nullptr);
  TagContainer& container = table->GetContainer();
  // Entries are nested by the first number of the KUID, then the whole KUID, then name and number
  // joined by "#". Assets a and b therefore share the level "77".
  EXPECT_TRUE(container.GetSubContainer("77").GetSubContainer("<kuid:77:1>").GetSubContainer("thumb#3").IsValid());
  // It travels with the index file.
  ASSERT_TRUE(index.WriteDatabase(Path("copy.tdx").c_str()));
  // Emptied in memory, so what is found afterwards must have come from the file.
  container.Clear();
  ASSERT_TRUE(index.ReadDatabase(Path("copy.tdx").c_str()));
  EXPECT_TRUE(KELHasAssetCache(b, "size", 1));
  KELClearAssetCache(a);
  // Asset b still has an entry below "77", so the shared level stays; once b is cleared as well,
  // the empty level goes too.
  EXPECT_TRUE(table->GetContainer().GetSubContainer("77").IsValid());
  KELClearAssetCache(b);
  EXPECT_FALSE(table->GetContainer().GetSubContainer("77").IsValid());
}

// A commit measures the asset again, whether the editing copy moves or is copied: the size the
// lists show follows the committed files.
TEST_F(AssetLifeCycle, ACommitMeasuresTheCommittedFiles) {
  const struct {
    const char* what;
    uint32_t flags;
  } cases[] = {{"moved", kKELCommitSkipFileCheck}, {"copied", kKELCommitKeepEditingCopy | kKELCommitSkipFileCheck}};
  // Grows to 4000 and then 8000 bytes, so in the second round a size left over from the first
  // commit would not match.
  size_t extra = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResultsLog log;
    bool pruneFailed = false;
    KELAssetInfo before;
    ASSERT_TRUE(KELGetAssetInfo(kUser, before));
    ASSERT_GE(before.size, 0);
    AssetRef open = KELOpenAsset(kUser, true, &log);
    Brov::PString archive;
    Brov::File::Path editing;
    ASSERT_TRUE(open.GetAssetPath(archive, editing));
    extra += 4000;
    fixtures::WriteBytes(std::string(editing.Text()) + "/body.tga", std::string(extra, 'b'));
    ASSERT_TRUE(KELCommitAssetEdits(open, c.flags, log, pruneFailed));
    KELAssetInfo after;
    ASSERT_TRUE(KELGetAssetInfo(kUser, after));
    Brov::PString localArchive;
    Brov::File::Path local;
    ASSERT_NE(Record(kUser), nullptr);
    ASSERT_TRUE(Record(kUser)->GetLocalPath(localArchive, local));
    // Measured independently by walking the committed folder, subfolders included and counting
    // regular files alone.
    int64_t bytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(local.Text()))
      if (entry.is_regular_file()) bytes += static_cast<int64_t>(entry.file_size());
    // The new file must be among the committed ones; otherwise two equally outdated numbers could
    // agree below.
    EXPECT_GE(bytes, static_cast<int64_t>(extra));
    EXPECT_EQ(after.size, bytes);
    // The copying commit leaves the asset open for edit, so it is closed here.
    if (c.flags & kKELCommitKeepEditingCopy) KELRevertAssetEdits(KELOpenAsset(kUser, true, &log));
  }
}

}  // namespace

namespace {

// An installation of twelve local assets whose names run in another order than their KUIDs.
struct CommitOrder : LifeCycleRoot {
  void SetUp() override {
    std::vector<AssetFolder> assets;
    // 5 and 12 have no common factor, so (i * 5) % 12 gives twelve different letters: a, f, k, d,
    // i, b and so on. Folder and KUID order thus differ from name order, and no two names are
    // equal.
    for (int i = 0; i < 12; ++i)
      assets.push_back({"local", "a" + std::to_string(i), Config(Key(i), "Asset " + std::string(1, 'a' + (i * 5) % 12)), "", ""});
    Open(assets);
  }
  static std::string Key(int i) { return "<kuid:1234:" + std::to_string(600 + i) + ">"; }
  // The order the index keeps by itself, read by position.
  std::vector<KUID> Sorted() {
    std::vector<KUID> out;
    for (uint32_t i = 0; i < index.GetSortedCount(); ++i) out.push_back(index.GetSorted(i)->kuid);
    return out;
  }
  // The order to compare with, built from the unsorted records without using the index's own
  // sorting.
  std::vector<KUID> FullySorted() {
    std::vector<AssetIndexRec*> records;
    for (auto it = index.GetRecords().Begin(); it != index.GetRecords().End(); ++it) records.push_back(*it);
    // std::sort does not keep equal elements in place, so two assets with the same name could come
    // out either way. The names used here must stay distinct, ignoring case.
    std::sort(records.begin(), records.end(), [](const AssetIndexRec* a, const AssetIndexRec* b) {
      return CompareTextNoCase(a->GetDisplayName().Text(), b->GetDisplayName().Text()) < 0;
    });
    std::vector<KUID> out;
    for (const AssetIndexRec* r : records) out.push_back(r->kuid);
    return out;
  }
};

// After each commit the index holds its records in the order a full sort gives them: an asset
// committed unchanged, renamed to the end and to the start, and a new one that lands between.
TEST_F(CommitOrder, EachCommitLeavesTheIndexInNameOrder) {
  ASSERT_EQ(index.GetSortedCount(), 12u);
  ASSERT_EQ(Sorted(), FullySorted());
  // Asset 1 starts as "Asset f" and goes to the end as "Zeta". The new asset 12 then lands between
  // "Asset e" and "Asset g", and asset 1 returns as "Asset c2" between "Asset c" and "Asset d".
  // Assets 0 and 3 are committed with their names unchanged.
  const struct {
    int asset;          // 600 + asset; 12 is new
    const char* name;   // written to the editing copy when set
  } steps[] = {{0, nullptr}, {1, "Zeta"}, {5, "Aardvark"}, {12, "Asset ff"}, {1, "Asset c2"}, {3, nullptr}};
  for (const auto& step : steps) {
    SCOPED_TRACE(std::to_string(step.asset) + (step.name ? std::string(" as ") + step.name : ""));
    ResultsLog log;
    bool pruneFailed = false;
    const KUID kuid(1234, 600 + step.asset, 0);
    // Asset 12 is not among the twelve that SetUp installs, so it must be created; the others are
    // opened for edit.
    AssetRef handle = step.asset == 12 ? KELCreateNewAsset(kuid, false) : KELOpenAsset(kuid, true, &log);
    ASSERT_TRUE(handle.HasWriteAccess());
    if (step.name) {
      Brov::PString archive;
      Brov::File::Path folder;
      ASSERT_TRUE(handle.GetAssetPath(archive, folder));
      // Written before the commit, which takes the name from this file. The KUID stays the same
      // and only the name changes.
      fixtures::WriteBytes(std::string(folder.Text()) + "/config.txt", Config(Key(step.asset), step.name));
    }
    ASSERT_TRUE(KELCommitAssetEdits(handle, kKELCommitSkipFileCheck, log, pruneFailed));
    if (step.name) {
      EXPECT_STREQ(Record(kuid)->GetDisplayName().Text(), step.name);
    }
    EXPECT_EQ(Sorted(), FullySorted());
  }
  // "Aardvark" sorts before every "Asset ..." name, so asset 5 is first. This fixed value does not
  // rely on FullySorted().
  EXPECT_EQ(index.GetSorted(0)->kuid, KUID(1234, 605, 0));
}

}  // namespace
