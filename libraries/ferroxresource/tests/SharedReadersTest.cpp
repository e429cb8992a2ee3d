// Readers that share the database lock beside each other, beside the packing of assets (as an
// upload packs them), beside changes to the archives and beside the close of the database.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AssetLifeCycleSupport.h"
#include "archives/KELArchiveTable.h"
#include "database/KELDatabase.h"
#include "log/LogChannel.h"
#include "packages/KELAssetPackaging.h"
#include "search/KELAssetAttributes.h"
#include "search/KELAssetFiles.h"
#include "search/KELAssetInfo.h"
#include "search/KELSearchCriteria.h"
#include "service/KELThumbnailRequester.h"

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

// A holder of the shared lock reads an asset's keywords as it reads its other attributes: under
// its own hold, never asking for the lock alone (which a shared holder may not ask for).
TEST_F(SharedReaders, HolderOfTheSharedLockReadsKeywords) {
  {
    KELDatabaseLock lock(true);
    index.FindAsset(AssetKUID(2))->keywords = Brov::String("bridge;steel");
  }
  KELDatabaseLock lock;
  ASSERT_TRUE(lock.IsHeld());
  ASSERT_FALSE(lock.IsExclusive());
  EXPECT_STREQ(KELGetAssetKeywords(AssetKUID(2)).Text(), "bridge;steel");
  EXPECT_STREQ(KELGetAssetKeywords(KUID(1234, 999, 0)).Text(), "");
}

struct SharedArchiveReaders : SharedReaders {
  KELArchiveTable& table = KELGetArchiveTable();
  void SetUp() override {
    SharedReaders::SetUp();
    table.Clear();
  }
  void TearDown() override {
    table.Clear();
    SharedReaders::TearDown();
  }
  static bool ShownArchived(int i) {
    KELAssetInfo info;
    return KELGetAssetInfoHeld(AssetKUID(i), info) && (info.status & KELAssetInfo::STATUS_IN_USER_ARCHIVE) != 0;
  }
};

// Threads that fill lists (each holding the database lock shared) ask for the archive state of
// assets while another holder of the shared lock makes archives, adds and removes their assets
// and deletes them again, as the archiver and the settings do. An asset that one archive holds
// all along is always seen archived, and once the changes end every asset shows the state the
// archives give it.
TEST_F(SharedArchiveReaders, ArchiveStateIsReadWhileArchivesChange) {
  constexpr int kReaders = 3;
  constexpr int kRounds = 40;
  constexpr int kKept = kAssets - 1;
  {
    KELDatabaseLock lock;
    KELArchiveIndex* kept = table.NewArchiveIndex();
    ASSERT_TRUE(kept->BeginEditing());
    ASSERT_TRUE(kept->AddAsset(AssetKUID(kKept)));
    kept->EndEditing();
  }
  std::latch start(kReaders + 1);
  std::atomic<int> lostKept{0};
  std::vector<std::thread> threads;
  for (int reader = 0; reader < kReaders; ++reader) {
    threads.emplace_back([&, reader] {
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        KELDatabaseLock lock;
        for (int n = 0; n < kAssets; ++n) {
          const int i = (reader + n + round) % kAssets;
          // Every reader walks the rows as a list fill does, and asks the table as a search does.
          const bool shown = ShownArchived(i);
          const bool held = table.HoldsAsset(AssetKUID(i));
          if (i == kKept && !(shown && held)) ++lostKept;
        }
      }
    });
  }
  threads.emplace_back([&] {
    start.arrive_and_wait();
    for (int round = 0; round < kRounds; ++round) {
      KELDatabaseLock lock;
      KELArchiveIndex* index = table.NewArchiveIndex();
      if (!index->BeginEditing()) continue;
      index->SetName(Brov::String("round"));
      for (int i = 0; i < kKept; ++i) index->AddAsset(AssetKUID(i));
      index->RemoveAsset(AssetKUID(round % kKept));
      index->EndEditing();
      // Every other round's archive stays; the others are deleted again.
      if (round % 2 == 0) table.DeleteArchiveIndex(index);
      else {
        for (int i = 0; i < kKept; ++i) index->RemoveAsset(AssetKUID(i));
        index->AddAsset(AssetKUID(0));
      }
    }
  });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(lostKept.load(), 0);
  // The archives that stayed hold asset 0 alone; the kept one holds its own asset.
  KELDatabaseLock lock;
  for (int i = 0; i < kAssets; ++i) {
    const bool expected = i == 0 || i == kKept;
    EXPECT_EQ(table.HoldsAsset(AssetKUID(i)), expected) << i;
    EXPECT_EQ(ShownArchived(i), expected) << i;
  }
  EXPECT_EQ(table.GetArchives().size(), 1u + kRounds / 2);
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

// What the database's readers answer for one asset, each kind of reader asked once.
struct Answers {
  bool known = false;
  bool handleValid = false;
  bool hasPath = false;
  std::string path;
  int32_t thumbnail = 0;
  std::string thumbnailArchive, thumbnailPath;
  std::string cachedThumbnail;
  std::string keywords;
  bool hasConfig = false;
  uint32_t found = 0;
  uint32_t count = 0;

  explicit Answers(int i) {
    const KUID kuid = AssetKUID(i);
    KELAssetInfo info;
    known = KELGetAssetInfo(kuid, info);
    Brov::PString archive;
    {
      // A handle is used in a hold, as its holder expects.
      KELDatabaseLock lock;
      const AssetRef handle = KELOpenAsset(kuid, false, nullptr);
      handleValid = handle.IsValid();
      Brov::File::Path folder;
      hasPath = handle.GetAssetPath(archive, folder);
      path = folder.Text();
    }
    Brov::File::Path image;
    thumbnail = KELGetAssetThumbnail(kuid, 64, archive, image);
    thumbnailArchive = archive.Text() ? archive.Text() : "";
    thumbnailPath = image.Text();
    cachedThumbnail = KELThumbnailRequester::GetThumbnailPath(kuid);
    keywords = KELGetAssetKeywords(kuid).Text();
    hasConfig = !KELGetAssetConfig(kuid).IsNull();
    KELSearchCriteria criteria;
    KUIDList list;
    KELSearchAssets(&criteria, &list);
    for (auto it = list.Begin(); it != list.End(); ++it) ++found;
    count = KELGetAssetCount();
  }
  bool Nothing() const {
    return !known && !handleValid && !hasPath && path.empty() && thumbnail == 0 && thumbnailPath.empty() &&
           cachedThumbnail.empty() && keywords.empty() && !hasConfig && found == 0 && count == 0;
  }
  // Every path built is absolute: none is made from an empty root.
  bool PathsAbsolute() const {
    const auto absolute = [](const std::string& p) { return p.empty() || p[0] == '/'; };
    return absolute(path) && absolute(cachedThumbnail) && (thumbnail != 1 || !thumbnailArchive.empty());
  }
};

// The log lines of every thread.
struct SharedLog {
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  Ferrox::LogChannelHook previous;
  SharedLog() {
    Lines().clear();
    previous = Ferrox::SetLogChannelHook([](const char*, int, const char* text) {
      std::lock_guard<std::mutex> guard(Lock());
      Lines().push_back(text ? text : "");
    });
  }
  ~SharedLog() { Ferrox::SetLogChannelHook(previous); }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> guard(Lock());
    return Lines();
  }
};

struct CountingRequests : KELAssetRequestSink {
  std::atomic<int> thumbnails{0}, descriptions{0};
  void RequestThumbnail(const KUID&) override { ++thumbnails; }
  void RequestDescription(const KUID&) override { ++descriptions; }
};

// Readers of every kind (asset information, a handle and its folder, the thumbnail and the cached
// thumbnail's path, keywords, configuration, search and count) run while another thread closes
// the database. Whatever a reader gets while the close goes on is the asset's own or nothing; a
// reader that has seen the database closed reads nothing, asks the download service for nothing
// and builds no path, and no path relative to the working folder is ever made or named.
TEST_F(SharedReaders, ReadersDuringAndAfterACloseReadNothingAndBuildNoPath) {
  for (int i = 0; i < kAssets; ++i) KELSetAssetKeywords(AssetKUID(i), Brov::String("shed yard"));
  CountingRequests requests;
  KELSetAssetRequestSink(&requests);
  SharedLog log;
  constexpr int kReaders = 4;
  constexpr int kRoundsAfterClose = 3;
  std::latch firstRound(kReaders);
  std::atomic<int> answeredOpen{0}, wrongDuring{0}, notEmptyAfter{0}, relativePaths{0}, requestsAfter{0};
  std::vector<std::thread> threads;
  for (int reader = 0; reader < kReaders; ++reader) {
    threads.emplace_back([&, reader] {
      bool counted = false;
      for (int round = 0, after = 0; after < kRoundsAfterClose; ++round) {
        const bool closed = !KELIsDatabaseOpen();
        const int before = requests.thumbnails.load();
        const Answers answers((reader + round) % kAssets);
        if (!answers.PathsAbsolute()) ++relativePaths;
        if (closed) {
          ++after;
          if (!answers.Nothing()) ++notEmptyAfter;
          if (requests.thumbnails.load() != before) ++requestsAfter;
        } else {
          if (answers.known && answers.count == kAssets) ++answeredOpen;
          if (answers.keywords != "" && answers.keywords != "shed yard") ++wrongDuring;
          if (answers.count != 0 && answers.count != kAssets) ++wrongDuring;
        }
        if (!counted) {
          counted = true;
          firstRound.count_down();
        }
      }
    });
  }
  firstRound.wait();
  KELCloseDatabase();
  for (std::thread& t : threads) t.join();
  KELSetAssetRequestSink(nullptr);
  EXPECT_GT(answeredOpen.load(), 0) << "the readers read the open database";
  EXPECT_EQ(wrongDuring.load(), 0);
  EXPECT_EQ(notEmptyAfter.load(), 0);
  EXPECT_EQ(requestsAfter.load(), 0);
  EXPECT_EQ(relativePaths.load(), 0);
  for (const std::string& line : log.Take()) {
    EXPECT_EQ(line.find("not absolute"), std::string::npos) << line;
    EXPECT_EQ(line.find("invalid filepath"), std::string::npos) << line;
  }
  EXPECT_TRUE(Answers(0).Nothing());
}

}  // namespace
