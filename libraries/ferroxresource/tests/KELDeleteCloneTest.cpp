#include <gtest/gtest.h>

#include <filesystem>

#include "AssetLifeCycleSupport.h"
#include "FileSizeLimit.h"
#include "FolderTreeSupport.h"
#include "index/KELAssetCache.h"
#include "tags/TagContainer.h"
#include "values/KUIDSetContainer.h"

namespace {

using namespace LifeCycleTest;

struct DeleteAndClone : LifeCycleRoot {
  void SetUp() override {
    Open({{"local", "plain", Config("<kuid:1234:500>", "Plain"), "", ""},
          {"local", "last", Config("<kuid2:1234:501:127>", "Last"), "", ""},
          {"local", "other", Config("<kuid:99:1>", "Other"), "", ""}});
  }
  TagContainer EditingConfig(const AssetRef& handle) {
    Brov::PString archive;
    Brov::File::Path folder;
    TagContainer config;
    if (handle.GetAssetPath(archive, folder)) {
      folder.AddPath("config.txt");
      config.Read(nullptr, folder);
    }
    return config;
  }
};

TEST_F(DeleteAndClone, DeleteWithPermErase) {
  const KUID kuid(1234, 500, 0);
  struct Case {
    const char* what;
    uint8_t flags0, flags1;
    bool recordKept;
  } cases[] = {
      {"built in", 0, AssetIndexRec::BUILT_IN, true},
      {"listed by the download service", AssetIndexRec::ON_DOWNLOAD_SERVICE, 0, true},
      {"in a user archive", AssetIndexRec::ARCHIVE_STATE_KNOWN | AssetIndexRec::IN_USER_ARCHIVE, 0, true},
      {"plain user asset", AssetIndexRec::ARCHIVE_STATE_KNOWN, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixtures::WriteBytes(Path("local/plain/config.txt"), Config("<kuid:1234:500>", "Plain"));
    fixtures::WriteBytes(Path("world/pack/plain/config.txt"), Config("<kuid:1234:500>", "Plain"));
    AssetIndexRec* record = Record(kuid);
    if (!record) {
      KELDatabaseLock lock(true);
      record = index.CreateAsset(kuid);
    }
    ASSERT_NE(record, nullptr);
    record->localPath = Brov::String("local/plain");
    record->originalArchive = Brov::PString("world");
    record->originalPath = Brov::String("pack/plain");
    record->flags0.Set(c.flags0);
    record->flags1.Set(c.flags1 | AssetIndexRec::FAULTY | AssetIndexRec::PERMIT_EDIT | AssetIndexRec::PERMIT_COMMIT);
    AssetRef open = KELOpenAsset(kuid, true, nullptr);
    ASSERT_TRUE(open.HasWriteAccess());
    AssetRef copy = open;
    KELGetAssetCache(kuid, "x", 1, true);

    EXPECT_TRUE(KELDeleteAsset(kuid, true));
    EXPECT_FALSE(Exists("local/plain"));
    EXPECT_FALSE(KELHasAssetCache(kuid, "x", 1));
    const bool builtIn = c.flags1 & AssetIndexRec::BUILT_IN;
    EXPECT_EQ(Exists("world/pack/plain/config.txt"), builtIn);
    AssetIndexRec* after = Record(kuid);
    EXPECT_EQ(after != nullptr, c.recordKept);
    if (after) {
      EXPECT_STREQ(after->editingPath.Text(), "");
      EXPECT_STREQ(after->localPath.Text(), "");
      EXPECT_FALSE(after->flags1.Test(AssetIndexRec::FAULTY));
      EXPECT_EQ(after->IsInstalled(), builtIn);
    } else {
      EXPECT_EQ(copy.GetRecord(), nullptr);
      EXPECT_FALSE(KELDeleteAsset(kuid, true));
    }
  }
}

TEST_F(DeleteAndClone, StoredPathsOutsideTheirFoldersAreNotRemoved) {
  fixtures::WriteBytes(Path("trains/engine/config.txt"), "x");
  AssetIndexRec* record = Record(KUID(99, 1, 0));
  ASSERT_NE(record, nullptr);
  record->editingPath = Brov::String("editing/../trains");
  record->localPath = Brov::String("local/../trains/engine");
  record->originalArchive = Brov::PString("..");
  record->originalPath = Brov::String("trains");
  EXPECT_TRUE(KELDeleteAsset(KUID(99, 1, 0), false));
  EXPECT_TRUE(Exists("trains/engine/config.txt"));
  EXPECT_TRUE(Exists("local/other/config.txt"));
}

// Every removal reads whose the folder is first: it goes only when its configuration names the
// asset (or when it is empty); otherwise it stays, and the log names the asset and the folder. A
// commit whose editing copy names another asset is refused the same way, before anything moves.
TEST_F(DeleteAndClone, AFolderGoesOnlyWhenItHoldsTheAsset) {
  const KUID kuid(1234, 500, 0);
  const struct {
    const char* what;
    ResourceTest::Tree files;
    bool removed;
    std::string line;
  } cases[] = {
      {"holds the asset", {{"config.txt", Config("<kuid:1234:500>", "Plain")}, {"body.im", "m"}}, true, ""},
      {"holds another asset",
       {{"config.txt", Config("<kuid:99:1>", "Other")}, {"body.im", "m"}},
       false,
       "<kuid:1234:500>: the folder 'local/plain' holds <kuid:99:1>, not this asset; it was not removed."},
      {"no configuration",
       {{"body.im", "m"}},
       false,
       "<kuid:1234:500>: the folder 'local/plain' has no configuration that names this asset; it was not removed."},
      {"empty", {}, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Path("local/plain"));
    std::filesystem::create_directories(Path("local/plain"));
    ResourceTest::MakeTree(Path("local/plain"), c.files);
    Record(kuid)->localPath = Brov::String("local/plain");
    ResultsLog log;
    EXPECT_TRUE(KELDeleteAsset(kuid, false, &log));
    EXPECT_EQ(Exists("local/plain"), !c.removed);
    if (!c.removed) {
      EXPECT_EQ(ResourceTest::ReadTree(Path("local/plain")), c.files);
    }
    EXPECT_STREQ(Record(kuid)->localPath.Text(), "");  // claimed no more either way
    const std::vector<Entry> entries = Entries(log);
    if (c.line.empty()) {
      EXPECT_TRUE(entries.empty());
    } else {
      ASSERT_EQ(entries.size(), 1u);
      EXPECT_EQ(entries[0].text, c.line);
      EXPECT_EQ(entries[0].type, ResultsLog::kError);
      EXPECT_EQ(entries[0].context, kuid);
    }
  }

  ResultsLog log;
  bool pruneFailed = false;
  AssetRef other = KELOpenAsset(KUID(99, 1, 0), true, &log);
  ASSERT_TRUE(other.HasWriteAccess());
  Brov::PString archive;
  Brov::File::Path editing;
  ASSERT_TRUE(other.GetAssetPath(archive, editing));
  fixtures::WriteBytes(std::string(editing.Text()) + "/config.txt", Config("<kuid:1234:501>", "Taken"));
  const ResourceTest::Tree localBefore = ResourceTest::ReadTree(Path("local/other"));
  EXPECT_FALSE(KELCommitAssetEdits(other, 0, log, pruneFailed));
  EXPECT_TRUE(HasKey(log, "<kuid:99:1>: the folder 'editing/"));
  EXPECT_EQ(ResourceTest::ReadTree(Path("local/other")), localBefore);
  EXPECT_TRUE(DatabaseTest::Exists(std::string(editing.Text()) + "/config.txt"));

  // Nor is another asset's folder copied for an edit.
  const ResourceTest::Tree editingBefore = ResourceTest::ReadTree(Path("editing"));
  Record(kuid)->localPath = Brov::String("local/other");
  log.Clear();
  EXPECT_FALSE(KELOpenAsset(kuid, true, &log).IsValid());
  const std::vector<Entry> entries = Entries(log);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].text,
            "<kuid:1234:500>: the folder 'local/other' holds <kuid:99:1>, not this asset; it was not opened for edit.");
  EXPECT_STREQ(Record(kuid)->editingPath.Text(), "");
  EXPECT_EQ(ResourceTest::ReadTree(Path("editing")), editingBefore);
}

// A start after a kill reuses the index as last saved. The saved record of an asset whose edit
// was reverted since names a folder that another asset of the same name took after it (editing
// folders are named after the asset): the record no longer claims it, and a Revert and a Delete
// of it leave the other asset's files.
TEST_F(DeleteAndClone, ARecordSavedBeforeAKillDoesNotClaimAFolderTakenSince) {
  const KUID first(1234, 600, 0), second(1234, 601, 0);
  fixtures::WriteBytes(Path("local/first/config.txt"), Config("<kuid:1234:600>", "Yard"));
  fixtures::WriteBytes(Path("local/second/config.txt"), Config("<kuid:1234:601>", "Yard"));
  {
    KELDatabaseLock lock(true);
    index.ParseAssetDirectory("local", "", 1);
  }
  ResultsLog log;
  ASSERT_TRUE(KELOpenAsset(first, true, &log).HasWriteAccess());
  ASSERT_STREQ(Record(first)->editingPath.Text(), "editing/Yard");
  KELThread_WriteDatabaseLocal();  // the save after the quiet time
  EXPECT_TRUE(KELRevertAssetEdits(KELOpenAsset(first, true, &log), &log));
  ASSERT_TRUE(KELOpenAsset(second, true, &log).HasWriteAccess());
  ASSERT_STREQ(Record(second)->editingPath.Text(), "editing/Yard");
  fixtures::WriteBytes(Path("editing/Yard/work.txt"), "the second asset's edit");
  // The kill: nothing more is written, and the start reads the index as last saved.
  KELStopThreads();
  index.SetUnchanged();
  KELCloseDatabase();
  ASSERT_FALSE(Exists("assets.tdx"));
  ASSERT_TRUE(Exists("cache/assets.bku"));
  DatabaseTest::OpenAndLoad(DatabaseTest::ParamsFor(root.path));
  const ResourceTest::Tree edit = ResourceTest::ReadTree(Path("editing/Yard"));
  ASSERT_NE(Record(first), nullptr);
  ASSERT_NE(Record(second), nullptr);
  EXPECT_STREQ(Record(first)->editingPath.Text(), "");
  EXPECT_STREQ(Record(first)->localPath.Text(), "local/first");
  EXPECT_STREQ(Record(second)->editingPath.Text(), "editing/Yard");

  EXPECT_FALSE(KELRevertAssetEdits(KELOpenAsset(first, false, &log), &log));
  EXPECT_TRUE(KELDeleteAsset(first, true, &log));
  EXPECT_EQ(log.ErrorCount(), 0);
  EXPECT_FALSE(Exists("local/first"));
  EXPECT_EQ(ResourceTest::ReadTree(Path("editing/Yard")), edit);
  EXPECT_EQ(ResourceTest::ReadFile(Path("editing/Yard/work.txt")), "the second asset's edit");
  EXPECT_TRUE(Exists("local/second/config.txt"));
  ASSERT_NE(Record(second), nullptr);
  EXPECT_STREQ(Record(second)->editingPath.Text(), "editing/Yard");
}

TEST_F(DeleteAndClone, Clones) {
  ResultsLog log;
  // Next version of a version-0 KUID of the local user.
  AssetRef next = KELCloneAsset(KUID(1234, 500, 0), true, &log);
  ASSERT_TRUE(next.HasWriteAccess());
  EXPECT_EQ(next.GetKUID(), KUID(1234, 500, 1));
  EXPECT_EQ(EditingConfig(next).GetAsKUID("kuid", KUID()), KUID(1234, 500, 1));
  std::vector<Entry> entries = Entries(log);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].type, ResultsLog::kInformation);
  EXPECT_EQ(entries[0].text, "cloned <kuid:1234:500> as <kuid2:1234:500:1>");
  EXPECT_EQ(entries[0].context, KUID(1234, 500, 1));

  // Version 127 has no next version: a new KUID, which declares the source obsolete.
  AssetRef last = KELCloneAsset(KUID(1234, 501, 127), true, &log);
  ASSERT_TRUE(last.HasWriteAccess());
  EXPECT_EQ(last.GetKUID(), KUID(1234, 1001, 0));
  KUIDList obsolete;
  ReadKUIDSetFromContainer(EditingConfig(last).GetSubContainer("obsolete-table"), obsolete);
  EXPECT_NE(obsolete.Find(KUID(1234, 501, 127)), obsolete.End());

  // A plain clone: the generator's KUID, flags0.2, the obsolete table untouched.
  AssetRef plain = KELCloneAsset(KUID(1234, 500, 0), false, &log);
  ASSERT_TRUE(plain.HasWriteAccess());
  EXPECT_EQ(plain.GetKUID(), KUID(1234, 1002, 0));
  ASSERT_NE(plain.GetRecord(), nullptr);
  EXPECT_TRUE(plain.GetRecord()->flags0.Test(AssetIndexRec::SPARE_FLAG));
  EXPECT_FALSE(EditingConfig(plain).GetSubContainer("obsolete-table").IsValid());

  // Another user's asset has no next version here.
  log.Clear();
  EXPECT_FALSE(KELCloneAsset(KUID(99, 1, 0), true, &log).IsValid());
  entries = Entries(log);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].text, "$kel_not_local_owner <kuid:99:1>");

  // An alias keeps only its configuration, pointing at the source.
  fixtures::WriteBytes(Path("local/other/body.im"), "mesh");
  AssetRef alias = KELCloneAssetAsAlias(KUID(99, 1, 0), &log);
  ASSERT_TRUE(alias.HasWriteAccess());
  EXPECT_EQ(EditingConfig(alias).GetAsKUID("alias", KUID()), KUID(99, 1, 0));
  Brov::PString archive;
  Brov::File::Path folder;
  ASSERT_TRUE(alias.GetAssetPath(archive, folder));
  EXPECT_FALSE(DatabaseTest::Exists(std::string(folder.Text()) + "/body.im"));
}

// An alias whose configuration does not land whole (the clone's own fits, the alias tag does
// not) is not made: no handle, no record, no folder, and the log says so.
TEST_F(DeleteAndClone, AnAliasWhoseConfigurationIsCutShortIsNotMade) {
  ResultsLog log;
  fixtures::WriteBytes(Path("local/other/body.im"), "mesh");
  AssetRef plain = KELCloneAsset(KUID(99, 1, 0), false, &log);
  ASSERT_TRUE(plain.HasWriteAccess());
  Brov::PString archive;
  Brov::File::Path folder;
  ASSERT_TRUE(plain.GetAssetPath(archive, folder));
  const size_t cloneConfig = ResourceTest::ReadFile(std::string(folder.Text()) + "/config.txt").size();
  const ResourceTest::Tree editingBefore = ResourceTest::ReadTree(Path("editing"));
  const uint32_t records = index.GetRecordCount();
  log.Clear();
  {
    fixtures::FileSizeLimit limit(cloneConfig + 4);
    ASSERT_TRUE(limit.Active());
    EXPECT_FALSE(KELCloneAssetAsAlias(KUID(99, 1, 0), &log).IsValid());
  }
  EXPECT_TRUE(HasKey(log, "cloned <kuid:99:1>"));  // the clone itself was made, then undone
  EXPECT_TRUE(HasKey(log, "$kel_copy_file_error"));
  EXPECT_EQ(index.GetRecordCount(), records);
  EXPECT_EQ(ResourceTest::ReadTree(Path("editing")), editingBefore);
  EXPECT_EQ(ResourceTest::ReadFile(Path("local/other/body.im")), "mesh");
  // Without the limit the alias is made.
  AssetRef alias = KELCloneAssetAsAlias(KUID(99, 1, 0), &log);
  ASSERT_TRUE(alias.HasWriteAccess());
  EXPECT_EQ(EditingConfig(alias).GetAsKUID("alias", KUID()), KUID(99, 1, 0));
  EXPECT_EQ(EditingConfig(alias).GetAsKUID("kuid", KUID()), alias.GetKUID());
}

TEST_F(DeleteAndClone, CloneWithoutReadableConfigurationIsUndone) {
  ResultsLog log;
  // The source holds only a binary configuration that does not read: the copy fails.
  const uint32_t before = index.GetRecordCount();
  ::unlink(Path("local/other/config.txt").c_str());
  fixtures::WriteBytes(Path("local/other/config.chump"), "not a container");
  EXPECT_FALSE(KELCloneAsset(KUID(99, 1, 0), false, &log).IsValid());
  EXPECT_EQ(index.GetRecordCount(), before);
}

}  // namespace
