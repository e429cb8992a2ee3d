/*
 * Checks the KUIDs that KUIDGenerator hands out against a temporary build folder, comparing the
 * value returned, the base held in memory and the base-kuid stored in settings/kuid.txt. The
 * generator and gLocalUserID are shared by the whole process, so the fixture resets them around
 * each test. The usual path is to set the folder, which loads a stored base, then choose the local
 * user, then draw. That order matters because loading a base can itself change gLocalUserID.
 */
#include "lifecycle/KUIDGenerator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DatabaseTestSupport.h"
#include "brov/base/ExceptionHandler.h"

namespace {

using namespace DatabaseTest;
using ResourceTest::TempRoot;

struct KUIDGeneratorTest : ::testing::Test {
  TempRoot root;
  // Taken while the fixture is constructed, before SetUp overwrites the global, so TearDown can
  // restore the value from before the test.
  int32_t savedUser = gLocalUserID.load();
  void SetUp() override {
    KUIDGenerator::Reset();
    gLocalUserID.store(-2);
    ::mkdir((root / "settings").c_str(), 0755);
  }
  void TearDown() override {
    KELCloseDatabase();
    KELGetAssetIndex().Clear();
    KELGetAssetIndex().SetUnchanged();
    RemoveIPCNamespaces();
    KUIDGenerator::Reset();
    gLocalUserID.store(savedUser);
  }
  // Reads the file afresh instead of asking the generator, so it shows what reached the disk. An
  // unreadable file and a missing base-kuid both give a null KUID.
  KUID Stored() {
    TagContainer file;
    if (!file.Read(nullptr, (root / "settings/kuid.txt").c_str())) return KUID();
    return file.GetAsKUID("base-kuid", KUID());
  }
};

TEST_F(KUIDGeneratorTest, NextKUIDs) {
  struct Case {
    const char* what;
    KUID base;  // null: no file
    int32_t localUser;
    std::vector<KUID> indexed;
    KUID next;
  } cases[] = {
      {"fresh base from the local user", KUID(), 5000, {}, KUID(5000, 1001, 0)},
      {"indexed KUIDs are skipped", KUID(5000, 1001, 0), 5000, {KUID(5000, 1002, 0)}, KUID(5000, 1003, 0)},
      {"a new local user re-bases", KUID(5000, 1001, 0), 6000, {}, KUID(6000, 1001, 0)},
      {"negative users get version 127", KUID(), -15, {}, KUID(-15, 1001, 127)},
      {"no step past the last content id", KUID(5000, INT32_MAX, 0), 5000, {}, KUID()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KUIDGenerator::Reset();
    // The previous row's draw may have left a file here, and a row with a null base must start
    // without one.
    std::remove((root / "settings/kuid.txt").c_str());
    if (!c.base.IsNull()) {
      TagContainer file;
      file.Create(false);
      file.SetKUID("base-kuid", c.base);
      ASSERT_TRUE(file.Write(nullptr, (root / "settings/kuid.txt").c_str()));
    }
    KUIDGenerator::SetFerroxBuildPath(root.path.c_str());
    EXPECT_EQ(KUIDGenerator::GetBaseKUID(), c.base);
    // Stored after the folder is set, because loading a base may replace the local user. In the
    // third row the file says 5000 and the user is then 6000, so the draw starts again at
    // 6000:1001.
    gLocalUserID.store(c.localUser);
    if (!c.indexed.empty()) {
      UseOwnIPCNamespace("kuidgen");
      OpenAndLoad(ParamsFor(root.path));
      // The lock ends with this block, before GetNextKUID runs. With 1002 in the index, a base of
      // 1001 must step to 1003.
      KELDatabaseLock lock(true);
      for (const KUID& kuid : c.indexed) KELGetAssetIndex().CreateAsset(kuid);
    }
    EXPECT_EQ(KUIDGenerator::GetNextKUID(), c.next);
    // The last row expects null here too: once the step past INT32_MAX is refused, the file no
    // longer yields the old base.
    EXPECT_EQ(Stored(), c.next);
    KELCloseDatabase();
    KELGetAssetIndex().Clear();
  }
}

TEST_F(KUIDGeneratorTest, UserIDs) {
  KUIDGenerator::SetFerroxBuildPath(root.path.c_str());
  // Of these, -2, 0 and -9 are shown as -1, while -10 and -15 stand for themselves. The last row
  // also sets the base that the refused id below must leave in place, so a row added after it
  // changes that expectation.
  const std::pair<int32_t, int32_t> cases[] = {{-2, -1}, {-15, -15}, {6000, 6000}, {0, -1}, {-9, -1}, {-10, -10}};
  for (auto [local, shown] : cases) {
    gLocalUserID.store(local);
    EXPECT_EQ(KUIDGenerator::GetUserID(), shown) << local;
  }
  // A user id the KUID cannot hold leaves the base as it was; the checking build reports the
  // KUID it refused; any other failed check goes on to the hook before.
  static int refused;
  // Both variables are static so that the lambda can use them without a capture.
  static Brov::ExceptionHandler::AssertHook outer;
  // A static keeps its value when the test is repeated in one process, so the count starts again
  // here.
  refused = 0;
  outer = Brov::ExceptionHandler::SetAssertHook(
      [](const char* file, int line, const char* expression, const char* message) {
        if (std::strcmp(message, "KUID> illegal KUID specified") == 0) {
          ++refused;
          return false;
        }
        return outer ? outer(file, line, expression, message) : false;
      });
  gLocalUserID.store(0x2000000);
  EXPECT_EQ(KUIDGenerator::GetUserID(), -10);
  // The previous hook goes back before the count is checked, so it is in place for whatever runs
  // next.
  Brov::ExceptionHandler::SetAssertHook(outer);
#ifdef BROV_CHECKING
  EXPECT_EQ(refused, 1);
#endif
}

TEST_F(KUIDGeneratorTest, BaseAndFolder) {
  Brov::File::Path path;
  EXPECT_TRUE(KUIDGenerator::GetFerroxBuildPath(path));
  // The path reported after a Reset, before a folder is set; the call still returns true.
  EXPECT_STREQ(path.Text(), "-foobar-");
  // Without a folder nothing is written, in the current folder either; the KUID still comes.
  gLocalUserID.store(77);
  testing::internal::CaptureStdout();
  EXPECT_EQ(KUIDGenerator::GetNextKUID(), KUID(77, 1001, 0));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to write 'Settings/kuid.txt' file.\n");
  EXPECT_FALSE(Exists("-foobar-"));

  KUIDGenerator::SetFerroxBuildPath(root.path.c_str());
  // A null base is refused before anything is written, so the file must still be absent.
  EXPECT_FALSE(KUIDGenerator::SetBaseKUID(KUID()));
  EXPECT_FALSE(Exists(root / "settings/kuid.txt"));
  EXPECT_TRUE(KUIDGenerator::SetBaseKUID(KUID(300, 5, 0)));
  EXPECT_EQ(gLocalUserID.load(), 300);
  EXPECT_EQ(Stored(), KUID(300, 5, 0));
  // The file's two spellings are one file.
  EXPECT_EQ(KUIDGenerator::GetNextKUID(), KUID(300, 6, 0));
  EXPECT_TRUE(KUIDGenerator::SetBaseKUID(KUID(300, 9, 0)));
  EXPECT_EQ(KUIDGenerator::GetNextKUID(), KUID(300, 10, 0));
  EXPECT_FALSE(Exists(root / "Settings"));
  EXPECT_EQ(Stored(), KUID(300, 10, 0));
  // Read back by a fresh start.
  KUIDGenerator::Reset();
  // Cleared so that the 300 expected below can only have come from the file.
  gLocalUserID.store(-2);
  KUIDGenerator::SetFerroxBuildPath(root.path.c_str());
  EXPECT_EQ(KUIDGenerator::GetBaseKUID(), KUID(300, 10, 0));
  EXPECT_EQ(gLocalUserID.load(), 300);

  // A write that fails keeps the KUID and says so.
  ::rmdir((root / "settings").c_str());
  std::remove((root / "settings/kuid.txt").c_str());
  (void)std::system(("rm -rf '" + root / "settings" + "'").c_str());
  testing::internal::CaptureStdout();
  EXPECT_EQ(KUIDGenerator::GetNextKUID(), KUID(300, 11, 0));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to write 'Settings/kuid.txt' file.\n");
  // The base has moved on in memory although nothing was stored, so the next draw would not repeat
  // 11.
  EXPECT_EQ(KUIDGenerator::GetBaseKUID(), KUID(300, 11, 0));
}

TEST_F(KUIDGeneratorTest, ThreadsDrawDistinctKUIDs) {
  KUIDGenerator::SetFerroxBuildPath(root.path.c_str());
  gLocalUserID.store(42);
  // One list per thread, so the pushes need no lock; the lists are read only after the joins.
  std::vector<KUID> drawn[4];
  std::vector<std::thread> threads;
  for (auto& list : drawn)
    threads.emplace_back([&list] {
      for (int i = 0; i < 50; ++i) list.push_back(KUIDGenerator::GetNextKUID());
    });
  for (auto& t : threads) t.join();
  std::set<int32_t> contents;
  for (auto& list : drawn)
    for (const KUID& kuid : list) contents.insert(kuid.contentid);
  // Four threads draw 50 each under one user, so a content id handed out twice would leave fewer
  // than 200 in the set.
  EXPECT_EQ(contents.size(), 200u);
}

}  // namespace
