#include "database/FerroxResourceDatabase.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "AssetDataRoot.h"
#include "ResourceTestSupport.h"
#include "brov/base/File.h"

namespace {

using ResourceTest::TempRoot;

struct ResourceCacheTest : ::testing::Test {
  TempRoot root;
  void SetUp() override { FlushResourceCache(); }
  void TearDown() override { FlushResourceCache(); }
  bool Reaches(const char* path) { return !Brov::File::Exists(path).Failed(); }
};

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
  EXPECT_EQ(GetResourceCacheUses(name), 0);
  EXPECT_TRUE(Reaches("world/pack:a/config.txt"));  // cached: still bound
  UpdateResourceCache(300);                          // fewer entries than that: nothing deleted
  EXPECT_EQ(GetResourceCacheCount(), 1);
  FlushResourceCache();
  EXPECT_EQ(GetResourceCacheCount(), 0);
  EXPECT_FALSE(Reaches("world/pack:a/config.txt"));
}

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

TEST_F(ResourceCacheTest, AFullTableReusesAnUnusedEntryOrAnswersNull) {
  std::vector<FerroxResourceDatabase*> held;
  for (int i = 0; i < kResourceCacheSize; ++i) {
    held.push_back(NewResourceDatabase(Brov::PString(("world/p" + std::to_string(i)).c_str()), root.path.c_str()));
    ASSERT_NE(held.back(), nullptr);
  }
  EXPECT_EQ(NewResourceDatabase(Brov::PString("world/extra"), root.path.c_str()), nullptr);
  EXPECT_EQ(GetResourceCacheCount(), kResourceCacheSize);
  ReleaseResourceDatabase(held[17]);
  FerroxResourceDatabase* extra = NewResourceDatabase(Brov::PString("world/extra"), root.path.c_str());
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(GetResourceCacheUses(Brov::PString("world/p17")), -1);  // deleted, its place reused
  EXPECT_EQ(GetResourceCacheUses(Brov::PString("world/p18")), 1);
  EXPECT_EQ(GetResourceCacheCount(), kResourceCacheSize);
  for (int i = 0; i < kResourceCacheSize; ++i)
    if (i != 17) ReleaseResourceDatabase(held[i]);
  ReleaseResourceDatabase(extra);
}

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
        FerroxResourceDatabase* b =
            NewResourceDatabase(Brov::PString(("world/t" + std::to_string(t * 7 + i % 5)).c_str()), root.path.c_str());
        if (i % 50 == 0) UpdateResourceCache(0);
        ReleaseResourceDatabase(b);
        ReleaseResourceDatabase(a);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(GetResourceCacheUses(Brov::PString("world/shared")), 0);
  FlushResourceCache();
  EXPECT_EQ(GetResourceCacheCount(), 0);
}

}  // namespace
