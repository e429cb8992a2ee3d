// Readers that share the database lock beside each other, beside the packing of assets (as an
// upload packs them) and beside the close of the database.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "AssetLifeCycleSupport.h"
#include "database/KELDatabase.h"
#include "packages/KELAssetPackaging.h"
#include "search/KELAssetFiles.h"

namespace {

using namespace LifeCycleTest;

constexpr int kAssets = 6;

KUID AssetKUID(int i) { return KUID(1234, 600 + i, 0); }

std::string AssetDescription(int i) { return "asset number " + std::to_string(i); }

struct SharedReaders : LifeCycleRoot {
  void SetUp() override {
    std::vector<fixtures::AssetFolder> assets;
    for (int i = 0; i < kAssets; ++i) {
      const std::string kuid = "<kuid:1234:" + std::to_string(600 + i) + ">";
      assets.push_back({"local", "asset" + std::to_string(i),
                        Config(kuid, "Asset " + std::to_string(i), "description \"" + AssetDescription(i) + "\""),
                        "", ""});
    }
    Open(assets);
    for (int i = 0; i < kAssets; ++i)
      fixtures::WriteBytes(Path("local/asset" + std::to_string(i) + "/body.im"), "mesh " + std::to_string(i));
  }
};

// Whether the configuration is the asset's own, whole.
bool IsConfigOf(const TagContainer& config, int i) {
  if (config.IsNull() || !(config.GetAsKUID("kuid", KUID()) == AssetKUID(i))) return false;
  const Brov::PString description = config.GetString("description");
  return description.Text() && AssetDescription(i) == description.Text();
}

// Several threads, each holding the database lock shared over its reads, ask for the
// configurations of the same asset and of different ones at once, while another thread packs
// assets as an upload does. Every answer is the asked asset's own configuration, and a packed
// asset carries its own.
TEST_F(SharedReaders, ReadConfigurationsWhileAssetsArePacked) {
  constexpr int kReaders = 4;
  constexpr int kRounds = 60;
  std::latch start(kReaders + 1);
  std::atomic<int> wrongReads{0}, wrongPackages{0};
  std::vector<std::thread> threads;
  for (int reader = 0; reader < kReaders; ++reader) {
    threads.emplace_back([&, reader] {
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        KELDatabaseLock lock;
        // The first two readers ask for one asset over and over; the others walk every asset,
        // each from a place of its own.
        for (int n = 0; n < kAssets; ++n) {
          const int i = reader < 2 ? 0 : (reader + n + round) % kAssets;
          if (!IsConfigOf(KELGetAssetConfig(AssetKUID(i)), i)) ++wrongReads;
          if (std::string(KELGetAssetDescription(AssetKUID(i)).Text()) != AssetDescription(i)) ++wrongReads;
        }
      }
    });
  }
  threads.emplace_back([&] {
    start.arrive_and_wait();
    for (int round = 0; round < kRounds; ++round) {
      const int i = round % kAssets;
      ResultsLog log;
      const PackageAsset asset = KELCreateAssetPackage(AssetKUID(i), log);
      if (log.GetEntryCount() != 0 || !(asset.GetKUID() == AssetKUID(i)) || !asset.GetFiles().IsValid() ||
          std::string(asset.GetString("description").Text() ? asset.GetString("description").Text() : "") !=
              AssetDescription(i))
        ++wrongPackages;
    }
  });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrongReads.load(), 0);
  EXPECT_EQ(wrongPackages.load(), 0);
  // A package's own changes stay in the package.
  EXPECT_TRUE(IsConfigOf(KELGetAssetConfig(AssetKUID(0)), 0));
}

// A close asked for while a reader holds the database lock waits for the reader: the index the
// reader looks at stays whole until it lets the lock go, and is emptied after.
TEST_F(SharedReaders, CloseWaitsForReadersInFlight) {
  std::latch holding(1), closeWaits(1);
  bool intactWhileHeld = false, openWhileHeld = false;
  std::thread reader([&] {
    KELDatabaseLock lock;
    AssetIndexRec* record = index.FindAsset(AssetKUID(1));
    holding.count_down();
    closeWaits.wait();
    // The close is waiting for the lock now: nothing of the index has gone.
    openWhileHeld = KELIsDatabaseOpen();
    intactWhileHeld = record && index.FindAsset(AssetKUID(1)) == record && record->GetIndex() == &index &&
                      index.GetRecordCount() == kAssets && IsConfigOf(KELGetAssetConfig(AssetKUID(1)), 1);
  });
  holding.wait();
  std::thread closer([] { KELCloseDatabase(); });
  // A close that waits for the lock keeps new readers out: a reader's try fails from then on.
  for (;;) {
    KELDatabaseLock probe(false, true);
    if (!probe.IsHeld()) break;
    probe.Release();
    std::this_thread::yield();
  }
  closeWaits.count_down();
  reader.join();
  closer.join();
  EXPECT_TRUE(openWhileHeld);
  EXPECT_TRUE(intactWhileHeld);
  EXPECT_FALSE(KELIsDatabaseOpen());
  EXPECT_EQ(index.GetRecordCount(), 0u);
  // A reader that comes after the close takes nothing.
  KELDatabaseLock late;
  EXPECT_FALSE(late.IsHeld());
}

}  // namespace
