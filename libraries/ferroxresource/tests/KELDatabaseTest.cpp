#include "database/KELDatabase.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "AssetDataRoot.h"
#include "DatabaseTestSupport.h"
#include "FileSizeLimit.h"
#include "database/FerroxResourceDatabase.h"
#include "database/KELFolderDatabases.h"
#include "files/RootPath.h"
#include "lifecycle/KELAssetLifeCycle.h"
#include "packages/KELDataFolders.h"
#include "search/KELAssetAttributes.h"
#include "search/KELAssetFiles.h"
#include "search/KELDependencyTable.h"
#include "threads/IPC.h"
#include "brov/base/ExceptionHandler.h"

// Every fsync of this program passes here while a test listens: the folders synced are noted
// (directory syncs leave no other trace a test could see).
namespace {
std::atomic<bool> gNoteSyncs{false};
std::mutex gSyncedLock;
std::vector<std::string> gSynced;
}  // namespace

extern "C" int fsync(int fd) {
  if (gNoteSyncs.load()) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    if (n > 0) {
      std::lock_guard<std::mutex> hold(gSyncedLock);
      gSynced.emplace_back(target, static_cast<size_t>(n));
    }
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

using namespace DatabaseTest;
using fixtures::ConfigText;
using ResourceTest::TempRoot;

struct DatabaseFrameTest : ::testing::Test {
  TempRoot root;
  AssetIndex& index = KELGetAssetIndex();
  void SetUp() override {
    UseOwnIPCNamespace("frame");
    YWSetProductFlag(false);
    KELSetWriterStepHook(nullptr);
  }
  void TearDown() override {
    KELCloseDatabase();
    KELSetWriterStepHook(nullptr);
    YWSetProductFlag(false);
    FlushResourceCache();
    RemoveIPCNamespaces();
  }
  bool Has(const KUID& kuid) { return index.LookUp(kuid) != nullptr; }
  // A change made the way database calls make them.
  void Change(const KUID& kuid) {
    KELDatabaseLock lock(true);
    ASSERT_NE(index.CreateAsset(kuid), nullptr);
  }
  std::vector<KUID> OnDisk() {
    std::vector<KUID> kuids;
    ReadIndexFile(root / "assets.tdx", kuids);
    return kuids;
  }
};

const KUID kStored(1, 1, 0);
const KUID kBackup(1, 2, 0);
const KUID kWorld(100, 1, 0);
const KUID kPacked(100, 2, 0);
const KUID kLocal(100, 4, 0);

TEST_F(DatabaseFrameTest, TheGuardHoldsNothingBeforeOpen) {
  KELDatabaseLock lock(true, false);
  EXPECT_FALSE(lock.IsHeld());
  EXPECT_FALSE(lock.IsExclusive());
  lock.Release();
  KELDatabaseLock tried(false, true);
  EXPECT_FALSE(tried.IsHeld());
  EXPECT_FALSE(IPCIsDatabaseLocked());
}

TEST_F(DatabaseFrameTest, FallbackChain) {
  enum Files { kGoodIndex = 1, kBadIndex = 2, kGoodCache = 4, kBadCache = 8, kGoodBackup = 16 };
  struct Row {
    const char* label;
    int files;
    bool rebuildWhenMissing;
    bool productFlag;
    std::vector<KUID> loaded;
    bool changedAfterLoad;  // a re-parse is written later by the idle step
    bool writtenByLoader;   // recovery writes a new index file before the loader ends
  };
  const Row rows[] = {
      {"valid index file", kGoodIndex | kGoodCache, true, false, {kStored}, false, false},
      {"missing, valid cache copy", kGoodCache, true, false, {kBackup, kLocal}, false, true},
      {"corrupt, valid cache copy", kBadIndex | kGoodCache, true, false, {kBackup, kLocal}, false, true},
      {"bad cache copy, good backup", kBadCache | kGoodBackup, true, false, {kBackup, kLocal}, false, true},
      {"all bad: full re-parse", kBadIndex | kBadCache, true, false, {kWorld, kPacked, kLocal}, true, false},
      {"no rebuild when missing", kBadIndex | kGoodCache, false, false, {}, false, false},
      {"product flag: no recovery", kGoodCache, true, true, {kPacked}, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TempRoot rowRoot;
    UseOwnIPCNamespace("chain");
    const std::string bad = "not an index file";
    fixtures::MakeAssetDataRoot(
        rowRoot.path,
        {{"world/pack", "group/w", ConfigText({"kuid <kuid:100:1>", "kind scenery"}), "", ""},
         {"world/packed.ja", "group/p", ConfigText({"kuid <kuid:100:2>", "kind scenery"}), "", ""},
         {"local", "l", ConfigText({"kuid <kuid:100:4>", "kind scenery"}), "", ""},
         {"editing", "kept", ConfigText({"kuid <kuid:100:5>"}), "", ""}});
    fixtures::MakeFolders(rowRoot / "editing/empty");
    fixtures::MakeFolders(rowRoot / "cache");
    if (row.files & kGoodIndex) WriteIndexFile(rowRoot / "assets.tdx", {kStored});
    if (row.files & kBadIndex) fixtures::WriteBytes(rowRoot / "assets.tdx", bad);
    if (row.files & kGoodCache) WriteIndexFile(rowRoot / "cache/assets.tdx", {kBackup});
    if (row.files & kBadCache) fixtures::WriteBytes(rowRoot / "cache/assets.tdx", bad);
    if (row.files & kGoodBackup) WriteIndexFile(rowRoot / "cache/assets.bku", {kBackup});
    // The editing copy of the recovery rows is an editing-only asset; leave it out of the check.
    YWSetProductFlag(row.productFlag);
    KELDatabaseParams params = ParamsFor(rowRoot.path);
    params.rebuildWhenMissing = row.rebuildWhenMissing;
    OpenAndLoad(params);
    EXPECT_FALSE(Exists(rowRoot / "editing/empty"));
    EXPECT_TRUE(Exists(rowRoot / "editing/kept"));
    for (const KUID& kuid : row.loaded) EXPECT_TRUE(Has(kuid)) << kuid.GetString().Text();
    if (row.loaded.empty()) {
      EXPECT_EQ(index.GetRecordCount(), 0u);
    }
    if (row.loaded.size() == 1) {
      EXPECT_FALSE(Has(kLocal));
    }
    EXPECT_EQ(index.IsChanged(), row.changedAfterLoad);
    if (row.writtenByLoader) {
      std::vector<KUID> written;
      ASSERT_TRUE(ReadIndexFile(rowRoot / "assets.tdx", written));
      EXPECT_GE(written.size(), 2u);
      EXPECT_TRUE(Exists(rowRoot / "cache/assets.bku"));
      EXPECT_FALSE(Exists(rowRoot / "cache/assets.tdx"));
      std::vector<KUID> backup;
      EXPECT_TRUE(ReadIndexFile(rowRoot / "cache/assets.bku", backup));
    }
    if (row.files & kBadIndex) {
      EXPECT_EQ(ReadFile(rowRoot / "cache/assets.bad"), bad);
    }
    KELCloseDatabase();
    FlushResourceCache();  // the next row has a root of its own
    YWSetProductFlag(false);
  }
}

// A crash after a change leaves only the copy of the index as last saved: recovering from it
// reads again what the configurations own and keeps what the user set.
TEST_F(DatabaseFrameTest, RecoveryKeepsWhatTheUserSet) {
  const KUID kNew(100, 5, 0);
  for (const char* copy : {"cache/assets.tdx", "cache/assets.bku"}) {
    SCOPED_TRACE(copy);
    TempRoot rowRoot;
    UseOwnIPCNamespace("recover");
    fixtures::MakeAssetDataRoot(
        rowRoot.path,
        {{"local", "l", ConfigText({"kuid <kuid:100:4>", "kind scenery", "username \"Fresh Name\"", "category-keyword diesel"}),
          "", ""},
         {"local", "n", ConfigText({"kuid <kuid:100:5>", "kind scenery", "category-keyword electric"}), "", ""}});
    fixtures::MakeFolders(rowRoot / "cache");
    {
      ResourceTest::PrivateIndex saved;
      AssetIndexRec* r = ResourceTest::NewRecord(kLocal, "Old Name");
      r->localPath = "local/l";
      r->keywords = "mine;shunter";
      r->description = "bought at the fair";
      r->overrideName = "My Shunter";
      r->rating = 4;
      r->flags0.Set(AssetIndexRec::USER_FLAG);  // and not enabled
      r->lastModified = 12345;
      saved.index.InsertRecord(r);
      ASSERT_TRUE(saved.index.WriteDatabase((rowRoot / copy).c_str()));
    }
    OpenAndLoad(ParamsFor(rowRoot.path));
    auto check = [&](AssetIndex& loaded, const char* what) {
      SCOPED_TRACE(what);
      const AssetIndexRec* r = loaded.LookUp(kLocal);
      ASSERT_NE(r, nullptr);
      EXPECT_STREQ(r->userName.Text(), "Fresh Name");  // the configuration's
      EXPECT_STREQ(r->keywords.Text(), "mine;shunter");
      EXPECT_NE(std::string(r->GetSearchWords().Text()).find("shunter"), std::string::npos);
      EXPECT_EQ(std::string(r->GetSearchWords().Text()).find("diesel"), std::string::npos);
      EXPECT_STREQ(r->description.Text(), "bought at the fair");
      EXPECT_STREQ(r->overrideName.Text(), "My Shunter");
      EXPECT_EQ(r->rating, 4);
      EXPECT_TRUE(r->flags0.Test(AssetIndexRec::USER_FLAG));
      EXPECT_FALSE(r->flags0.Test(AssetIndexRec::ENABLED));
      EXPECT_EQ(r->lastModified, 12345u);
      const AssetIndexRec* added = loaded.LookUp(kNew);  // not in the copy: all from its configuration
      ASSERT_NE(added, nullptr);
      EXPECT_STREQ(added->keywords.Text(), "electric");
    };
    check(index, "loaded");
    ResourceTest::PrivateIndex written;  // recovery saves at once
    ASSERT_TRUE(written.index.ReadDatabase((rowRoot / "assets.tdx").c_str()));
    check(written.index, "written");
    KELCloseDatabase();
    FlushResourceCache();
  }
}

// A kill while assets were open for edit leaves the index as last saved (moved aside to the
// backup) beside folders that changed since: editing copies it does not know, copies that went,
// configurations written anew. Recovery reads the folders once and mends each record as a full
// re-read would.
TEST_F(DatabaseFrameTest, RecoveryAfterAKillDuringEditsMendsEveryRecord) {
  struct Saved {
    KUID kuid;
    const char* name;
    const char* localPath;
    const char* editingPath;
    const char* originalArchive;
    const char* originalPath;
  };
  // The index as it was saved before the edits.
  const Saved saved[] = {
      {KUID(100, 10, 0), "A Then", "local/a", "", "", ""},
      {KUID(100, 11, 0), "B Then", "local/b", "", "", ""},
      {KUID(100, 12, 0), "Gone Then", "local/gone", "", "", ""},
      {KUID(100, 13, 0), "C Then", "local/c", "editing/gone edit", "", ""},
      {KUID(100, 15, 0), "Draft Then", "", "editing/draft", "", ""},
      {KUID(100, 16, 0), "W Then", "", "", "world/pack", "g/w"},
      {KUID(100, 17, 0), "Case Then", "local/Case", "", "", ""},
      {KUID(100, 18, 0), "Deep Then", "local/deep/x", "", "", ""},
  };
  fixtures::MakeAssetDataRoot(
      root.path,
      {{"local", "a", ConfigText({"kuid <kuid:100:10>", "kind scenery", "username \"A Now\""}), "", ""},
       {"editing", "edit a", ConfigText({"kuid <kuid:100:10>", "kind scenery", "username \"A Edited\""}), "", ""},
       {"local", "b", ConfigText({"kuid <kuid:100:11>", "kind scenery", "username \"B Now\""}), "", ""},
       {"local", "c", ConfigText({"kuid <kuid:100:13>", "kind scenery", "username \"C Now\""}), "", ""},
       {"editing", "new", ConfigText({"kuid <kuid:100:14>", "kind scenery", "username \"Made Since\""}), "", ""},
       {"editing", "draft", ConfigText({"kuid <kuid:100:15>", "kind scenery", "username \"Draft Now\""}), "", ""},
       {"world/pack", "g/w", ConfigText({"kuid <kuid:100:16>", "kind scenery", "username \"W Now\""}), "", ""},
       {"local", "case", ConfigText({"kuid <kuid:100:17>", "kind scenery", "username \"Case Now\""}), "", ""},
       {"local", "deep/x", ConfigText({"kuid <kuid:100:18>", "kind scenery", "username \"Deep Now\""}), "", ""}});
  fixtures::MakeFolders(root / "cache");
  {
    ResourceTest::PrivateIndex index;
    for (const Saved& s : saved) {
      AssetIndexRec* r = ResourceTest::NewRecord(s.kuid, s.name, "SC");
      r->localPath = s.localPath;
      r->editingPath = s.editingPath;
      r->originalArchive = Brov::PString(s.originalArchive);
      r->originalPath = s.originalPath;
      if (s.originalPath[0]) r->flags1.Put(AssetIndexRec::BUILT_IN, true);
      index.index.InsertRecord(r);
    }
    ASSERT_TRUE(index.index.WriteDatabase((root / "cache/assets.bku").c_str()));
  }
  OpenAndLoad(ParamsFor(root.path));

  struct Expected {
    KUID kuid;
    const char* name;
    const char* localPath;
    const char* editingPath;
  };
  const Expected expected[] = {
      {KUID(100, 10, 0), "A Now", "local/a", "editing/edit a"},  // the committed copy's texts
      {KUID(100, 11, 0), "B Now", "local/b", ""},
      {KUID(100, 12, 0), "Gone Then", "", ""},                   // kept, no longer installed
      {KUID(100, 13, 0), "C Now", "local/c", ""},
      {KUID(100, 14, 0), "Made Since", "", "editing/new"},
      {KUID(100, 15, 0), "Draft Now", "", "editing/draft"},
      {KUID(100, 16, 0), "W Now", "", ""},
      {KUID(100, 17, 0), "Case Now", "local/case", ""},          // named as the folder is, as a first start names it
      {KUID(100, 18, 0), "Deep Now", "local/deep/x", ""},        // below the folders the walk reads
  };
  auto check = [&](AssetIndex& recovered, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(recovered.GetRecordCount(), std::size(expected));
    for (const Expected& e : expected) {
      SCOPED_TRACE(e.kuid.GetString().Text());
      const AssetIndexRec* r = recovered.LookUp(e.kuid);
      ASSERT_NE(r, nullptr);
      EXPECT_STREQ(r->userName.Text(), e.name);
      EXPECT_STREQ(r->localPath.Text(), e.localPath);
      EXPECT_STREQ(r->editingPath.Text(), e.editingPath);
    }
    const AssetIndexRec* builtIn = recovered.LookUp(KUID(100, 16, 0));
    ASSERT_NE(builtIn, nullptr);
    EXPECT_STREQ(builtIn->originalPath.Text(), "g/w");
  };
  check(index, "loaded");
  EXPECT_FALSE(index.IsChanged());
  ResourceTest::PrivateIndex written;  // recovery saves at once
  ASSERT_TRUE(written.index.ReadDatabase((root / "assets.tdx").c_str()));
  check(written.index, "written");
  for (const char* copy : {"editing/edit a", "editing/new", "editing/draft"})
    EXPECT_TRUE(Exists(root / (std::string(copy) + "/config.txt"))) << copy;
}

// What a known asset's configuration says of other assets is taken from its files as they are
// now, as a first start takes it: the dependencies and the assets it makes obsolete, from the
// committed copy where an editing copy lies beside it.
TEST_F(DatabaseFrameTest, RecoveryTakesDependenciesAndObsoletionsFromTheFoldersAsTheyAreNow) {
  const KUID kA(100, 20, 0), kB(100, 21, 0), kOld(100, 22, 0), kUsed(100, 23, 0), kDraftUse(100, 24, 0);
  const KUID kDropped(100, 25, 0);
  fixtures::MakeAssetDataRoot(
      root.path,
      {{"local", "a",
        ConfigText({"kuid <kuid:100:20>", "kind scenery", "username \"A Now\"", "kuid-table", "{", "  0 <kuid:100:23>",
                    "}", "obsolete-table", "{", "  0 <kuid:100:22>", "}"}),
        "", ""},
       {"local", "b",
        ConfigText({"kuid <kuid:100:21>", "kind scenery", "username \"B Now\"", "kuid-table", "{", "  0 <kuid:100:23>",
                    "}"}),
        "", ""},
       {"editing", "b draft",
        ConfigText({"kuid <kuid:100:21>", "kind scenery", "username \"B Draft\"", "kuid-table", "{",
                    "  0 <kuid:100:24>", "}"}),
        "", ""},
       {"local", "old", ConfigText({"kuid <kuid:100:22>", "kind scenery"}), "", ""},
       {"local", "used", ConfigText({"kuid <kuid:100:23>", "kind scenery"}), "", ""},
       {"local", "draft use", ConfigText({"kuid <kuid:100:24>", "kind scenery"}), "", ""},
       {"local", "dropped", ConfigText({"kuid <kuid:100:25>", "kind scenery"}), "", ""}});
  fixtures::MakeFolders(root / "cache");
  {
    // Saved before the configurations changed: A then used another asset and obsoleted none.
    ResourceTest::PrivateIndex saved;
    const std::pair<KUID, const char*> records[] = {{kA, "local/a"},          {kB, "local/b"},
                                                    {kOld, "local/old"},      {kUsed, "local/used"},
                                                    {kDraftUse, "local/draft use"}, {kDropped, "local/dropped"}};
    for (const auto& [kuid, path] : records) {
      AssetIndexRec* r = ResourceTest::NewRecord(kuid, "Then", "SC");
      r->localPath = path;
      saved.index.InsertRecord(r);
    }
    KUIDList then;
    then.Add(kDropped);
    saved.index.GetDependencyTable().SetDependencies(kA, then, &saved.index);
    ASSERT_TRUE(saved.index.WriteDatabase((root / "cache/assets.bku").c_str()));
  }
  OpenAndLoad(ParamsFor(root.path));

  auto dependencies = [&](const KUID& kuid) {
    KUIDList list;
    index.GetDependencyTable().GetDependencies(kuid, list, &index);
    std::vector<KUID> out;
    for (auto it = list.Begin(); it != list.End(); ++it) out.push_back(*it);
    return out;
  };
  EXPECT_EQ(dependencies(kA), std::vector<KUID>{kUsed});
  EXPECT_EQ(dependencies(kB), std::vector<KUID>{kUsed});  // the committed copy's, not the draft's
  KUIDList dependants;
  index.GetDependencyTable().GetDependants(kUsed, dependants, &index);
  EXPECT_EQ(dependants.Count(), 2u);
  dependants.Clear();
  index.GetDependencyTable().GetDependants(kDropped, dependants, &index);
  EXPECT_EQ(dependants.Count(), 0u);
  EXPECT_TRUE(index.IsObsolete(index.LookUp(kOld)));
  EXPECT_EQ(index.GetReplacement(kOld), kA);
  EXPECT_FALSE(index.IsObsolete(index.LookUp(kUsed)));
  const AssetIndexRec* a = index.LookUp(kA);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->userName.Text(), "A Now");
  const AssetIndexRec* b = index.LookUp(kB);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->userName.Text(), "B Now");
  EXPECT_STREQ(b->editingPath.Text(), "editing/b draft");
}

// The first change after a save moves "assets.tdx" aside; the move is made durable before the
// change goes on, as the writer's rename is.
TEST_F(DatabaseFrameTest, MovingTheIndexFileAsideSyncsItsFolders) {
  WriteIndexFile(root / "assets.tdx", {kStored});
  OpenAndLoad(ParamsFor(root.path));
  ASSERT_FALSE(index.IsChanged());
  {
    std::lock_guard<std::mutex> hold(gSyncedLock);
    gSynced.clear();
  }
  gNoteSyncs = true;
  Change(kBackup);
  gNoteSyncs = false;
  EXPECT_FALSE(Exists(root / "assets.tdx"));
  EXPECT_TRUE(Exists(root / "cache/assets.bku"));
  std::lock_guard<std::mutex> hold(gSyncedLock);
  const std::string real = std::filesystem::canonical(root.path).string();
  for (const std::string& folder : {real, real + "/cache"})
    EXPECT_NE(std::find(gSynced.begin(), gSynced.end(), folder), gSynced.end()) << folder;
}

std::atomic<int> gProgress{0};
void Progress() { ++gProgress; }

TEST_F(DatabaseFrameTest, TheProgressHookRunsOncePerWorldEntry) {
  fixtures::MakeAssetDataRoot(root.path, {{"world/alpha", "g/a", ConfigText({"kuid <kuid:100:1>"}), "", ""},
                                          {"world/Bravo.JA", "g/b", ConfigText({"kuid <kuid:100:2>"}), "", ""}});
  fixtures::MakeFolders(root / "world/empty");
  fixtures::WriteBytes(root / "world/readme.txt", "x");
  fixtures::WriteBytes(root / "world/.ja", "x");  // too short a name for an archive
  KELDatabaseParams params = ParamsFor(root.path);
  params.progressHook = Progress;
  gProgress = 0;
  OpenAndLoad(params);
  EXPECT_EQ(gProgress.load(), 3);  // alpha, Bravo.JA, empty
  EXPECT_EQ(index.GetRecordCount(), 2u);
}

TEST_F(DatabaseFrameTest, AReParseIsWrittenTenSecondsAfterTheLastChange) {
  ManualRunningTime time;
  fixtures::MakeAssetDataRoot(root.path, {{"world/pack", "group/w", ConfigText({"kuid <kuid:100:1>"}), "", ""}});
  OpenAndLoad(ParamsFor(root.path));
  ASSERT_TRUE(index.IsChanged());
  const KUID changes[] = {KUID(7, 1, 0), KUID(7, 2, 0), KUID(7, 3, 0), KUID(7, 4, 0)};
  for (const KUID& kuid : changes) {
    time.Advance(4.0);
    Change(kuid);  // each change starts the quiet time again
    time.Tick();
    EXPECT_FALSE(KELIsThreadRunning());
    EXPECT_FALSE(Exists(root / "assets.tdx"));
  }
  time.Advance(10.5);
  time.Tick();  // compares with the reading of the previous tick: not yet
  EXPECT_FALSE(KELIsThreadRunning());
  time.Tick();
  KELStopThreads();  // waits for the writer
  EXPECT_FALSE(index.IsChanged());
  EXPECT_EQ(OnDisk().size(), 5u);
}

// The window asks for its selected asset at every 250 ms step (details, description, licence);
// none of that postpones the write of a change.
TEST_F(DatabaseFrameTest, ReadingTheSelectedAssetDoesNotPostponeTheWrite) {
  ManualRunningTime time;
  fixtures::MakeAssetDataRoot(root.path, {{"world/pack", "group/w", ConfigText({"kuid <kuid:100:1>"}), "", ""}});
  OpenAndLoad(ParamsFor(root.path));
  time.Wait(10.5);
  KELStopThreads();
  ASSERT_FALSE(index.IsChanged());
  Change(KUID(7, 1, 0));
  for (int step = 1; step <= 48; ++step) {  // 12 seconds
    time.Advance(0.25);
    KELAssetInfo info;
    EXPECT_TRUE(KELGetAssetInfo(kWorld, info));
    (void)KELGetAssetDescription(kWorld);
    EXPECT_TRUE(KELGetAssetConfig(kWorld).IsValid());
    EXPECT_TRUE(KELOpenAsset(kWorld, false, nullptr).IsValid());
    EXPECT_NE(index.FindAsset(kWorld), nullptr);
    time.Tick();
    if (step <= 38) {  // within the quiet time
      EXPECT_TRUE(index.IsChanged()) << step;
    }
  }
  KELStopThreads();  // waits for the writer
  EXPECT_FALSE(index.IsChanged());
  EXPECT_EQ(OnDisk().size(), 2u);
}

std::atomic<int> gWriterSteps{0};
std::atomic<int> gActiveWriters{0};
std::atomic<int> gMostWriters{0};
std::atomic<bool> gChangeDuringWrite{false};

void CountingHook(int step) {
  if (step == 1) {
    ++gWriterSteps;
    const int active = ++gActiveWriters;
    int most = gMostWriters.load();
    while (active > most && !gMostWriters.compare_exchange_weak(most, active)) {
    }
  } else {
    --gActiveWriters;
    if (gChangeDuringWrite.exchange(false)) KELGetAssetIndex().Touch(1);
  }
}

TEST_F(DatabaseFrameTest, AChangeDuringTheWriteIsWrittenAgain) {
  ManualRunningTime time;
  WriteIndexFile(root / "assets.tdx", {kStored});
  OpenAndLoad(ParamsFor(root.path));
  gWriterSteps = 0;
  KELSetWriterStepHook(CountingHook);
  Change(KUID(2, 1, 0));
  gChangeDuringWrite = true;
  testing::internal::CaptureStdout();
  time.Wait(11);
  KELStopThreads();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("KELInternalWriteDatabase> asset cache marked changed during write operation\n"),
            std::string::npos);
  EXPECT_TRUE(index.IsChanged());
  time.Wait(11);
  KELStopThreads();
  EXPECT_EQ(gWriterSteps.load(), 2);
  EXPECT_FALSE(index.IsChanged());
  const std::vector<KUID> disk = OnDisk();
  EXPECT_EQ(disk.size(), 2u);
}

TEST_F(DatabaseFrameTest, AFailedWriteOrRenameLeavesTheIndexChanged) {
  const struct {
    const char* label;
    const char* blocked;  // made a non-empty folder after the change
    bool renameLine;
  } rows[] = {
      {"rename blocked", "assets.tdx", true},
      {"write blocked", "cache/assets.tdx", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    TempRoot rowRoot;
    UseOwnIPCNamespace("failed");
    ManualRunningTime time;
    WriteIndexFile(rowRoot / "assets.tdx", {kStored});
    OpenAndLoad(ParamsFor(rowRoot.path));
    Change(KUID(2, 1, 0));  // moves the index file aside
    fixtures::WriteBytes(rowRoot / (std::string(row.blocked) + "/inside"), "x");
    testing::internal::CaptureStdout();
    time.Wait(11);
    KELStopThreads();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string renameLine = "KELThread_WriteDatabaseLocal> Rename(\"" + rowRoot.path + "/cache/assets.tdx\", \"" +
                                   rowRoot.path + "/assets.tdx\") failed\n";
    EXPECT_EQ(out.find(renameLine) != std::string::npos, row.renameLine) << out;
    EXPECT_EQ(out.find("Unlink"), std::string::npos);
    EXPECT_EQ(out.find("marked changed"), std::string::npos);
    EXPECT_TRUE(index.IsChanged());
    KELCloseDatabase();
  }
}

TEST_F(DatabaseFrameTest, AnIndexCutShortByTheFileSizeLimitReplacesNothing) {
  std::vector<KUID> kuids;
  for (int i = 0; i < 200; ++i) kuids.push_back(KUID(5, i, 0));
  WriteIndexFile(root / "assets.tdx", kuids);
  const auto whole = std::filesystem::file_size(root / "assets.tdx");
  OpenAndLoad(ParamsFor(root.path));
  Change(KUID(2, 1, 0));  // moves the index file aside
  ASSERT_FALSE(Exists(root / "assets.tdx"));
  {
    fixtures::FileSizeLimit limit(whole - 100);
    ASSERT_TRUE(limit.Active());
    KELThread_WriteDatabaseLocal();
  }
  EXPECT_FALSE(Exists(root / "assets.tdx"));
  // The cut copy goes too: recovery would read it before the backup the change moved aside.
  EXPECT_FALSE(Exists(root / "cache/assets.tdx"));
  EXPECT_TRUE(Exists(root / "cache/assets.bku"));
  EXPECT_TRUE(index.IsChanged());
  // Without the limit the next write lands whole.
  KELThread_WriteDatabaseLocal();
  EXPECT_FALSE(index.IsChanged());
  EXPECT_EQ(OnDisk().size(), 201u);
}

TEST_F(DatabaseFrameTest, NeverTwoWriters) {
  WriteIndexFile(root / "assets.tdx", {kStored});
  OpenAndLoad(ParamsFor(root.path));
  gMostWriters = 0;
  gActiveWriters = 0;
  KELSetWriterStepHook(CountingHook);
  for (int i = 0; i < 5; ++i) {
    Change(KUID(3, i, 0));
    KELStartWriteThread();
  }
  KELStopThreads();
  EXPECT_EQ(gMostWriters.load(), 1);
  EXPECT_EQ(OnDisk().size(), 6u);
}

TEST_F(DatabaseFrameTest, CloseWritesOnceAndResetsEverything) {
  WriteIndexFile(root / "assets.tdx", {kStored});
  OpenAndLoad(ParamsFor(root.path));
  gWriterSteps = 0;
  KELSetWriterStepHook(CountingHook);
  Change(KUID(2, 1, 0));
  KELCloseDatabase();
  EXPECT_EQ(gWriterSteps.load(), 1);
  EXPECT_EQ(OnDisk().size(), 2u);
  EXPECT_FALSE(KELIsDatabaseOpen());
  EXPECT_FALSE(KELIsDatabaseLoading());
  EXPECT_FALSE(KELIsThreadRunning());
  EXPECT_FALSE(index.IsChanged());
  EXPECT_EQ(index.GetPendingChangeFlags(), 0u);
  EXPECT_EQ(index.GetRecordCount(), 0u);
  EXPECT_STREQ(KELRootPathIfOpen(), "");
  EXPECT_STREQ(KELGetDatabaseParams().rootPath, "");
  EXPECT_TRUE(KELGetDatabaseParams().rebuildWhenMissing);
  // Closed, the index reads no configuration below the closed root: an index filled in memory
  // afterwards, whose records name built-in archives, gets none, and no check fails for the
  // missing root.
  AssetIndexRec* record = ResourceTest::NewRecord(kStored, "built in");
  record->originalArchive = "world/base";
  record->originalPath = "a1";
  EXPECT_FALSE(index.ReadAssetConfigFile(*record).IsValid());
  TagContainer config;
  EXPECT_FALSE(AssetIndex::ReadConfigFileFromPath("world/base", "a1", config));
  record->Release();
  KELCloseDatabase();  // closed: nothing more
  EXPECT_EQ(gWriterSteps.load(), 1);
}

// Each record of an index, by KUID, with the name its configuration gave it.
std::map<std::string, std::string> Listed(AssetIndex& listed) {
  std::map<std::string, std::string> names;
  for (auto it = listed.GetRecords().Begin(); it != listed.GetRecords().End(); ++it)
    names[(*it)->kuid.GetString().Text()] = (*it)->userName.Text();
  return names;
}

// A second installation opened in the same process reads its own folders only, and saves only
// its own records; the folder databases of the first do not follow it. Both installations hold
// built-in content, a world pack and a local asset under the same names, and one KUID each
// configures in its own way.
TEST_F(DatabaseFrameTest, AnotherInstallationOpenedLaterHoldsOnlyItsOwnRecords) {
  auto installation = [](const std::string& path, const char* tag, int user) {
    auto config = [&](int kuid) {
      return ConfigText({"kuid <kuid:" + std::to_string(user) + ":" + std::to_string(kuid) + ">", "kind scenery",
                         std::string("username \"") + tag + " " + std::to_string(kuid) + "\""});
    };
    fixtures::MakeAssetDataRoot(path, {{"trains", "group/built-in", config(1), "", ""},
                                       {"trains", "group/shared", ConfigText({"kuid <kuid:400:1>", "kind scenery",
                                                                              std::string("username \"") + tag + "\""}),
                                        "", ""},
                                       {"world/pack", "group/w", config(2), "", ""},
                                       {std::string("world/only-") + tag, "group/o", config(3), "", ""},
                                       {"local", "l", config(4), "", ""}});
  };
  const std::map<std::string, std::string> ownOfB = {{"<kuid:300:1>", "B 1"}, {"<kuid:300:2>", "B 2"},
                                                     {"<kuid:300:3>", "B 3"}, {"<kuid:300:4>", "B 4"},
                                                     {"<kuid:400:1>", "B"}};
  struct Row {
    const char* label;
    bool programOrder;  // the data folders made before each open and released after each close
  };
  for (const Row& row : {Row{"plain open and close", false}, Row{"the program's order", true}}) {
    SCOPED_TRACE(row.label);
    TempRoot a, b;
    installation(a.path, "A", 200);
    installation(b.path, "B", 300);
    auto open = [&](const std::string& path) {
      if (row.programOrder) KELCreateDataFolders(Brov::File::Path(path.c_str()));
      OpenAndLoad(ParamsFor(path));
    };
    auto close = [&] {
      KELCloseDatabase();
      if (row.programOrder) KELReleaseFolderDatabases();
    };
    open(a.path);
    EXPECT_EQ(Listed(index).count("<kuid:200:1>"), 1u);
    EXPECT_EQ(Listed(index).at("<kuid:400:1>"), "A");
    close();

    open(b.path);
    EXPECT_EQ(Listed(index), ownOfB);
    close();
    ResourceTest::PrivateIndex fresh;
    EXPECT_TRUE(fresh.index.ReadDatabase((b / "assets.tdx").c_str()));
    EXPECT_EQ(Listed(fresh.index), ownOfB) << "the saved index file";

    open(b.path);  // from its saved index file
    EXPECT_EQ(Listed(index), ownOfB);
    close();
    FlushResourceCache();
    EXPECT_EQ(GetResourceCacheCount(), 0) << "nothing left in use";
  }
}

// The files of the database are named below its root only: with the root unset under an open
// database, closing it writes nothing into the working folder.
// Counts the failed checks of a database used with its root unset while it lives; any other
// failed check goes on to the hook before.
struct UnsetRootChecks {
  UnsetRootChecks() {
    count = 0;
    outer = Brov::ExceptionHandler::SetAssertHook(&Seen);
  }
  ~UnsetRootChecks() { Brov::ExceptionHandler::SetAssertHook(outer); }
  static bool Seen(const char* file, int line, const char* expression, const char* message) {
    if (std::string(message ? message : "").find("KEL database not open") != std::string::npos) {
      ++count;
      return false;
    }
    return outer ? outer(file, line, expression, message) : false;
  }
  static inline std::atomic<int> count{0};
  static inline Brov::ExceptionHandler::AssertHook outer = nullptr;
};

TEST_F(DatabaseFrameTest, AnUnsetRootNamesNoFileInTheWorkingFolder) {
  const std::string work = root / "work";
  fixtures::MakeFolders(work);
  char previous[PATH_MAX];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(work.c_str()), 0);
  OpenAndLoad(ParamsFor(root.path));
  Change(kStored);
  {
    // The root is taken away under the open database on purpose: the checking build reports it.
    UnsetRootChecks checks;
    KELSetRootPath("");
    KELCloseDatabase();
#ifdef BROV_CHECKING
    EXPECT_GT(UnsetRootChecks::count.load(), 0);
#endif
  }
  EXPECT_EQ(::chdir(previous), 0);
  EXPECT_TRUE(std::filesystem::is_empty(work));
}

std::vector<uint32_t> gHookCalls;
void ChangeHook(uint32_t flags) { gHookCalls.push_back(flags); }

TEST_F(DatabaseFrameTest, TheChangeHookRunsWhenTheLockBecomesFree) {
  WriteIndexFile(root / "assets.tdx", {kStored});
  KELDatabaseParams params = ParamsFor(root.path);
  params.changeHook = ChangeHook;
  OpenAndLoad(params);
  gHookCalls.clear();
  {
    KELDatabaseLock outer(true);
    {
      KELDatabaseLock inner(true);
      index.Touch(4);
    }
    EXPECT_TRUE(gHookCalls.empty());
    EXPECT_EQ(index.GetPendingChangeFlags(), 4u);  // put back
  }
  EXPECT_EQ(gHookCalls, std::vector<uint32_t>{4u});
  EXPECT_EQ(index.GetPendingChangeFlags(), 0u);
  {
    KELDatabaseLock reader(false);
    EXPECT_FALSE(reader.IsExclusive());  // the cross-process lock is held: shared stays shared
  }
  // Without a hook the flags are taken and dropped.
  KELCloseDatabase();
  OpenAndLoad(ParamsFor(root.path));
  {
    KELDatabaseLock lock(true);
    index.Touch(2);
  }
  EXPECT_EQ(index.GetPendingChangeFlags(), 0u);
}

TEST_F(DatabaseFrameTest, ASharedRequestWithoutTheCrossProcessLockIsRaised) {
  WriteIndexFile(root / "assets.tdx", {kStored});
  OpenAndLoad(ParamsFor(root.path));
  AssetIndexRec* before = index.LookUp(kStored);
  KELUnlockDatabase();
  EXPECT_FALSE(IPCIsDatabaseLocked());
  {
    KELDatabaseLock reader(false);
    EXPECT_TRUE(reader.IsExclusive());
    EXPECT_TRUE(IPCIsDatabaseLocked());
  }
  // Nobody wrote meanwhile: the index was not read again.
  EXPECT_EQ(index.LookUp(kStored), before);
  // After this process's own write, taking the lock back does not read it again either.
  Change(KUID(2, 1, 0));
  KELStartWriteThread();
  KELStopThreads();
  AssetIndexRec* written = index.LookUp(kStored);
  KELUnlockDatabase();
  { KELDatabaseLock reader(false); }
  EXPECT_EQ(index.LookUp(kStored), written);
}

}  // namespace
