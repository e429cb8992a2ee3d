/*
 * Exercises the process-wide cache that hands out one resource database per name and binds that
 * name to a folder for Brov::File. The tests take and release uses through NewResourceDatabase and
 * ReleaseResourceDatabase, then watch what a flush, an update or a full table does to the entries.
 * Whether a name is still bound is asked of the file layer, apart from the cache's own counts. The
 * last test adds a resource type whose Load waits on gHeld, so that a database is deleted on one
 * thread while the loader reads from it on another.
 */
#include "database/FerroxResourceDatabase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AssetDataRoot.h"
#include "ResourceTestSupport.h"
#include "Wait.h"
#include "brov/base/files/File.h"
#include "brov/base/Options.h"
#include "brov/hub/PluginSystem.h"
#include "brov/load/ResourceSystem.h"
#include "brov/load/ResourceType.h"

namespace {

using ResourceTest::TempRoot;

// The cache outlives a single test, so it is flushed on both sides. TearDown runs before the
// members are destroyed, so the databases go while root still exists.
struct ResourceCacheTest : ::testing::Test {
  TempRoot root;
  void SetUp() override { FlushResourceCache(); }
  void TearDown() override { FlushResourceCache(); }
  // Goes by the "name:path" spelling through Brov::File, so it tells whether the name is bound,
  // not whether the cache has an entry for it.
  bool Reaches(const char* path) { return !Brov::File::Exists(path).Failed(); }
};

// Follows one entry through its life: two requests give one object with two uses, releases bring
// it to zero, and only the flush takes the entry and its binding away.
TEST_F(ResourceCacheTest, UsesAreCountedAndTheBindingLivesWithTheDatabase) {
  fixtures::WriteBytes(root / "world/pack/a/config.txt", "x");
  const Brov::PString name("world/pack");
  FerroxResourceDatabase* first = NewResourceDatabase(name, root.path.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->IsArchive());
  EXPECT_EQ(NewResourceDatabase(Brov::PString("world/pack"), root.path.c_str()), first);
  EXPECT_EQ(GetResourceCacheUses(name), 2);
  EXPECT_TRUE(Reaches("world/pack:a/config.txt"));
  ReleaseResourceDatabase(first);
  ReleaseResourceDatabase(first);
  ReleaseResourceDatabase(first);  // never below zero
  ReleaseResourceDatabase(nullptr);
  // Zero means cached but unused; a name without an entry answers -1 instead.
  EXPECT_EQ(GetResourceCacheUses(name), 0);
  EXPECT_TRUE(Reaches("world/pack:a/config.txt"));  // cached: still bound
  UpdateResourceCache(300);                          // fewer entries than that: nothing deleted
  EXPECT_EQ(GetResourceCacheCount(), 1);
  FlushResourceCache();
  EXPECT_EQ(GetResourceCacheCount(), 0);
  EXPECT_FALSE(Reaches("world/pack:a/config.txt"));
}

// A binding removed behind the cache's back (the name unbound directly) is no reason for the
// database's deletion to end the process.
TEST_F(ResourceCacheTest, ADatabaseWhoseBindingWasRemovedIsDeletedQuietly) {
  fixtures::WriteBytes(root / "world/gone/a/config.txt", "x");
  FerroxResourceDatabase* database = NewResourceDatabase(Brov::PString("world/gone"), root.path.c_str());
  ASSERT_NE(database, nullptr);
  // A null folder takes the binding away, as the next check shows, while the cache still has its
  // entry.
  Brov::File::Subst(Brov::PString("world/gone"), nullptr, false);
  EXPECT_FALSE(Reaches("world/gone:a/config.txt"));
  ReleaseResourceDatabase(database);
  FlushResourceCache();
  EXPECT_EQ(GetResourceCacheCount(), 0);
}

// The binding of a name is process-wide: the cache keeps one database a name with its root. A
// name asked for under another root is bound there once no one uses it; while someone does, it
// stays where its users read and the other root gets nothing.
TEST_F(ResourceCacheTest, ANameFollowsTheRootItIsAskedForUnlessItIsInUse) {
  TempRoot other;
  fixtures::WriteBytes(root / "local/first/config.txt", "x");
  fixtures::WriteBytes(other / "local/second/config.txt", "x");
  const Brov::PString name("local");
  FerroxResourceDatabase* first = NewResourceDatabase(name, root.path.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(NewResourceDatabase(name, other.path.c_str()), nullptr) << "in use under the first root";
  EXPECT_TRUE(Reaches("local:first/config.txt"));
  EXPECT_FALSE(Reaches("local:second/config.txt"));
  // One release is enough to make the name unused: the refused request for the other root took no
  // use.
  ReleaseResourceDatabase(first);
  EXPECT_EQ(NewResourceDatabase(name, (root.path + "/").c_str()), first) << "the same root, spelt with a separator";
  ReleaseResourceDatabase(first);

  // With no users left the name moves to the other root. The old entry is replaced rather than
  // joined by a second one, so the count stays at 1.
  FerroxResourceDatabase* second = NewResourceDatabase(name, other.path.c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetResourceCacheCount(), 1);
  EXPECT_FALSE(Reaches("local:first/config.txt"));
  EXPECT_TRUE(Reaches("local:second/config.txt"));
  ReleaseResourceDatabase(second);
}

// An installation that opens drops the unused names of other roots and keeps its own cached.
TEST_F(ResourceCacheTest, UpdatingForARootDropsOnlyUnusedEntriesOfOtherRoots) {
  TempRoot other;
  // Both roots get the same files, so a path that is no longer reached below means its binding
  // went, not that the file is lacking.
  for (const char* folder : {"world/a/x", "world/b/x", "world/c/x"}) {
    fixtures::WriteBytes(root / folder + "/config.txt", "x");
    fixtures::WriteBytes(other / folder + "/config.txt", "x");
  }
  FerroxResourceDatabase* idleOld = NewResourceDatabase(Brov::PString("world/a"), root.path.c_str());
  FerroxResourceDatabase* heldOld = NewResourceDatabase(Brov::PString("world/b"), root.path.c_str());
  FerroxResourceDatabase* idleNew = NewResourceDatabase(Brov::PString("world/c"), other.path.c_str());
  ASSERT_TRUE(idleOld && heldOld && idleNew);
  ReleaseResourceDatabase(idleOld);
  ReleaseResourceDatabase(idleNew);
  UpdateResourceCacheForRoot(other.path.c_str());
  EXPECT_EQ(GetResourceCacheUses(Brov::PString("world/a")), -1);
  EXPECT_FALSE(Reaches("world/a:x/config.txt"));
  // Its one use protects this entry from the update although it belongs to the other root, and its
  // binding stays with it.
  EXPECT_EQ(GetResourceCacheUses(Brov::PString("world/b")), 1);
  EXPECT_TRUE(Reaches("world/b:x/config.txt"));
  // The same pointer shows that the unused entry of the updated root was kept, not deleted and
  // made anew.
  EXPECT_EQ(NewResourceDatabase(Brov::PString("world/c"), other.path.c_str()), idleNew);
  ReleaseResourceDatabase(idleNew);
  ReleaseResourceDatabase(heldOld);
}

// The name then stands for the archive alone: the folder's files are hidden, not merged with the
// packed ones.
TEST_F(ResourceCacheTest, AnArchiveWinsOverAFolderOfTheSameName) {
  fixtures::WriteBytes(root / "trains/folder-only/config.txt", "x");
  fixtures::MakeAssetDataRoot(root.path, {{"trains.ja", "group/packed", "kuid <kuid:1:2>\r\n", "", ""}});
  FerroxResourceDatabase* database = NewResourceDatabase(Brov::PString("trains"), root.path.c_str());
  ASSERT_NE(database, nullptr);
  EXPECT_TRUE(database->IsArchive());
  EXPECT_TRUE(Reaches("trains:group/packed/config.txt"));
  EXPECT_FALSE(Reaches("trains:folder-only/config.txt"));
  ReleaseResourceDatabase(database);
}

// No folder is written for these names; a database is made for each all the same, so the table
// fills with entries that are all in use.
TEST_F(ResourceCacheTest, AFullTableReusesAnUnusedEntryOrAnswersNull) {
  std::vector<FerroxResourceDatabase*> held;
  for (int i = 0; i < kResourceCacheSize; ++i) {
    held.push_back(NewResourceDatabase(Brov::PString(("world/p" + std::to_string(i)).c_str()), root.path.c_str()));
    ASSERT_NE(held.back(), nullptr);
  }
  EXPECT_EQ(NewResourceDatabase(Brov::PString("world/extra"), root.path.c_str()), nullptr);
  EXPECT_EQ(GetResourceCacheCount(), kResourceCacheSize);
  // Frees one place in the middle, which the next request has to find. The indices used here need
  // a table of at least 19 entries.
  ReleaseResourceDatabase(held[17]);
  FerroxResourceDatabase* extra = NewResourceDatabase(Brov::PString("world/extra"), root.path.c_str());
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(GetResourceCacheUses(Brov::PString("world/p17")), -1);  // deleted, its place reused
  EXPECT_EQ(GetResourceCacheUses(Brov::PString("world/p18")), 1);
  EXPECT_EQ(GetResourceCacheCount(), kResourceCacheSize);
  // held[17] is left out because its database was deleted when its place was reused, so that
  // pointer must not be released again.
  for (int i = 0; i < kResourceCacheSize; ++i)
    if (i != 17) ReleaseResourceDatabase(held[i]);
  ReleaseResourceDatabase(extra);
}

// Empty names, leading separators of either kind, drive prefixes and ".." parts are refused.
// "world\..\x" would end up inside the root and is refused as well.
TEST_F(ResourceCacheTest, NamesThatLeaveTheRootAreRefused) {
  for (const char* name : {"", "/etc", "\\etc", "c:/windows", "C:x", "..", "world/../../etc", "world\\..\\x"})
    EXPECT_EQ(NewResourceDatabase(Brov::PString(name), root.path.c_str()), nullptr) << name;
  EXPECT_EQ(NewResourceDatabase(Brov::PString("world/pack"), ""), nullptr);
  EXPECT_EQ(NewResourceDatabase(Brov::PString("world/pack"), nullptr), nullptr);
  EXPECT_EQ(GetResourceCacheCount(), 0);
}

TEST_F(ResourceCacheTest, ThreadsTakingAndReleasingKeepTheCountsRight) {
  fixtures::WriteBytes(root / "world/shared/a/config.txt", "x");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        FerroxResourceDatabase* a = NewResourceDatabase(Brov::PString("world/shared"), root.path.c_str());
        // Each thread has five names of its own: thread 1 uses t7 to t11, thread 2 t14 to t18.
        // Only "world/shared" is contended.
        FerroxResourceDatabase* b =
            NewResourceDatabase(Brov::PString(("world/t" + std::to_string(t * 7 + i % 5)).c_str()), root.path.c_str());
        // Runs while this thread holds both databases, so the update has to spare them whatever
        // the limit.
        if (i % 50 == 0) UpdateResourceCache(0);
        ReleaseResourceDatabase(b);
        ReleaseResourceDatabase(a);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // The 1200 takes are matched by 1200 releases. Zero and not -1 is expected, as each update ran
  // while its caller held a use of this name.
  EXPECT_EQ(GetResourceCacheUses(Brov::PString("world/shared")), 0);
  FlushResourceCache();
  EXPECT_EQ(GetResourceCacheCount(), 0);
}

// A resource whose read, on the loader thread, waits until the test lets it go and then reads
// its file through the database's binding.
struct HeldReads {
  // Guards both flags. The condition variable serves both directions: the loader announces
  // reading, the test announces the end of hold.
  std::mutex lock;
  std::condition_variable changed;
  bool hold = false;
  bool reading = false;
};
HeldReads gHeld;

class HeldResource : public Brov::Resource {
 public:
  using Brov::Resource::Resource;
  int Load(const char* path) override {
    {
      // Waiting gives up the mutex, so the test can lock it to clear hold. The block ends before
      // the file is opened, leaving the read itself outside the lock.
      std::unique_lock<std::mutex> lock(gHeld.lock);
      gHeld.reading = true;
      gHeld.changed.notify_all();
      gHeld.changed.wait(lock, [] { return !gHeld.hold; });
    }
    const Brov::PString full = GetDatabase()->GetFileName(Brov::PString(path));
    Brov::File file;
    if (file.Open(full.Text(), Brov::File::kModeRead).Failed()) return RES_FAILED_TO_LOAD;
    char buffer[64];
    // The buffer is not terminated, so the count returned by Read sets the length; at most 64
    // bytes are taken.
    data.assign(buffer, file.Read(buffer, sizeof(buffer), 1));
    return RES_OK;
  }
  std::string data;
};

constexpr const char* kResourceFactory = "4C414E80-BBDA-11d4-9AD7-0001025364B8";
constexpr const char* kHeldType = "5A1E0201-0000-4000-8000-000000000201";

void MakeHeldType() {
  new Brov::ResourceType<HeldResource>(Brov::PString("held"), Brov::UId(kHeldType), Brov::UId(kResourceFactory));
}

// The cache deletes a database on whatever thread updates it, while the loader may be reading
// one of its resources: the read finishes through the binding before the binding goes.
TEST_F(ResourceCacheTest, DeletingADatabaseLetsTheLoaderFinishReadingThroughTheBinding) {
  fixtures::WriteBytes(root / "bin/plugins.ini",
                       std::string("+Plugin=*:held:") + kHeldType + ":" + kResourceFactory + "\n");
  fixtures::WriteBytes(root / "world/held/a.held", "held data");
  Brov::PluginSystem::SetProgramFolder((root / "bin").c_str());
  Brov::PluginSystem::SetStaticPluginList(MakeHeldType);
  Brov::Options options;
  options.Parse("");
  auto system = std::make_unique<Brov::ResourceSystem>();
  system->Init(&options);
  ASSERT_NE(system->GetLoader(), nullptr);
  // Set before Get starts the load; otherwise Load could run to its end before the test holds it
  // back.
  gHeld.hold = true;
  gHeld.reading = false;
  FerroxResourceDatabase* database = NewResourceDatabase(Brov::PString("world/held"), root.path.c_str());
  ASSERT_NE(database, nullptr);
  auto* resource = static_cast<HeldResource*>(database->Get(Brov::PString("a.held")));
  ASSERT_NE(resource, nullptr);
  {
    std::unique_lock<std::mutex> lock(gHeld.lock);
    // The timeout turns a load that does not start into a failure instead of a hang.
    ASSERT_TRUE(gHeld.changed.wait_for(lock, testsupport::kPatience, [] { return gHeld.reading; }));
  }
  ReleaseResourceDatabase(database);
  // The flush needs a thread of its own: it waits for the read, and the read waits for this thread
  // to clear hold.
  std::thread deleter([] { FlushResourceCache(); });
  // Time for the deleting thread to reach the binding, were it not held back.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  {
    // Changed under the mutex so that the loader cannot miss it between testing the flag and going
    // to sleep.
    std::lock_guard<std::mutex> lock(gHeld.lock);
    gHeld.hold = false;
  }
  gHeld.changed.notify_all();
  deleter.join();
  EXPECT_EQ(GetResourceCacheCount(), 0);
  EXPECT_NE(resource->GetState(), Brov::Resource::kInvalid);
  EXPECT_EQ(resource->data, "held data");
  EXPECT_EQ(resource->GetDatabase(), nullptr) << "kept by its user, detached from the deleted database";
  // Gives back the reference that came from Get while the resource system still exists.
  resource->ReleaseReference();
  system.reset();
  Brov::PluginSystem::SetStaticPluginList(nullptr);
  Brov::PluginSystem::SetProgramFolder(nullptr);
}

}  // namespace
