// The downloads queue: states shown, speed and progress, the next row, installing finished
// transfers and archived assets, errors, removing rows, the saved queue and banners.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "commands/CommandInFlight.h"
#include "DownloadsTestSupport.h"
#include "GantrelTestEnv.h"
#include "app/AppProfile.h"
#include "downloads/CQRLBannerDownloader.h"
#include "downloads/DownloadQueue.h"
#include "downloads/DownloadSpeed.h"
#include "lists/AssetListControl.h"
#include "lists/AssetListLock.h"
#include "lists/CContentLabelItem.h"
#include "platform/Clock.h"

namespace {

using namespace gantrel;
using gantrel_test::FakeServices;
using gantrel_test::RecordingView;
using gantrel_test::ScriptedTransfers;
namespace fs = std::filesystem;

TEST(DownloadSpeedTest, SamplesAverageAndShowAtMostOnceASecond) {
  const struct {
    const char* what;
    std::vector<std::pair<uint32_t, uint32_t>> polls;  // elapsed ms, bytes received so far
    const char* text;
  } cases[] = {
      {"1024 bytes a second", {{1000, 1024}}, "1024.00 Bps"},
      {"just above", {{1000, 1025}}, "1.00 KBps"},
      {"two megabytes a second", {{1000, 2 * 1024 * 1024}}, "2.00 MBps"},
      {"averaged over the samples", {{1000, 500}, {1000, 2000}}, "1000.00 Bps"},
      {"not before a second passed", {{100, 100}, {100, 200}, {100, 300}}, "0.00 KBps"},
      {"silence gives no sample until 5 s", {{1000, 1000}, {1000, 1000}, {4000, 1000}}, "1000.00 Bps"},
      {"after 5 s of silence a zero sample", {{1000, 1000}, {5100, 1000}}, "500.00 Bps"},
  };
  for (const auto& c : cases) {
    DownloadSpeed speed;
    for (const auto& [ms, bytes] : c.polls) speed.Poll(ms, bytes);
    EXPECT_EQ(speed.Text(), c.text) << c.what;
  }
  DownloadSpeed speed;
  speed.Poll(1000, 5000);
  speed.Reset();
  EXPECT_EQ(speed.Text(), "0.00 KBps");
  EXPECT_EQ(speed.Average(), 0.0);
}

TEST(DownloadQueueRulesTest, ProgressNeedsAKnownSizeAndStopsAtOne) {
  const struct {
    uint32_t bytes;
    int32_t size;
    bool shown;
    float fraction;
  } cases[] = {{500, -1, false, 0}, {500, 0, false, 0}, {150, 100, true, 1.0f}, {50, 200, true, 0.25f},
               {0xFFFFFFFFu, 0x7FFFFFFF, true, 1.0f}};
  for (const auto& c : cases) {
    float fraction = -5.0f;
    EXPECT_EQ(DownloadQueue::ProgressFraction(c.bytes, c.size, fraction), c.shown) << c.size;
    if (c.shown) {
      EXPECT_FLOAT_EQ(fraction, c.fraction) << c.size;
    }
  }
}

class DownloadQueueTest : public gantrel_test::GantrelEnv {
 protected:
  void SetUp() override {
    GantrelEnv::SetUp();
    platform::SetClock(&clock);
    queue = std::make_unique<DownloadQueue>(panel, view, services, transfers);
  }
  void TearDown() override {
    queue.reset();
    list.RemoveAll();
    platform::SetClock(nullptr);
    GantrelEnv::TearDown();
  }
  CContentLabelItem* AddRow(const KUID& kuid, const std::string& address, CContentLabelItem* parent = nullptr,
                            uint8_t status = 0) {
    auto* row = new CContentLabelItem;
    row->kuid = kuid;
    row->info.name = ("Asset " + std::to_string(kuid.contentid)).c_str();
    row->info.size = 1000;
    row->info.status = status;
    row->Checked = true;
    row->UseExtensions = true;
    if (!address.empty()) {
      URI uri;
      uri.Set(address.c_str());
      row->SetDownloadURI(uri);
    }
    list.AddItem(row, parent, true);
    return row;
  }
  // The address's transfer hands back a file that installs these assets.
  void ServePackage(const std::string& address, std::vector<KUID> installs, bool running = false) {
    const fs::path file = root_ / "packages" / std::to_string(files++);
    gantrel_test::WriteFile(file, "package");
    services.packages[file.string()] = std::move(installs);
    transfers.Script(address, {file.string(), 0, running, 0});
  }
  void Tick() {
    clock.SetMonotonicNanoseconds(clock.MonotonicNanoseconds() + 100'000'000);
    queue->OnStepTimer();
  }

  platform::ManualClock clock;
  AssetListControl list;
  RecordingView view;
  FakeServices services;
  AssetListPanel panel{list, services};
  ScriptedTransfers transfers;
  std::unique_ptr<DownloadQueue> queue;
  int files = 0;
  static inline const KUID kA{100, 1, 0}, kB{100, 2, 0}, kC{100, 3, 0}, kD{100, 4, 0}, kE{100, 5, 0};
};

TEST_F(DownloadQueueTest, EachStateShowsItsTextIconAndControls) {
  const struct {
    int state;
    bool rows;
    const char* text;
    int icon;
    bool speed;
  } cases[] = {{0, true, "IDLE", 258, false},       {0, false, "IDLE", 260, false},
               {1, true, "CONNECTING", 261, false}, {4, true, "DOWNLOADING", 256, true},
               {5, true, "INSTALLING", 259, false}};
  for (const auto& c : cases) {
    list.RemoveAll();
    if (c.rows) AddRow(kA, "");
    view = RecordingView();
    queue->SetState(c.state);
    EXPECT_EQ(view.stateText, c.text) << c.state;
    EXPECT_EQ(view.icon, c.icon) << c.state;
    EXPECT_EQ(view.speedShown, c.speed) << c.state;
    if (c.state == 0) {
      EXPECT_EQ(view.startEnabled, c.rows);
      EXPECT_EQ(view.clearEnabled, c.rows);
    }
  }
  view = RecordingView();
  for (int other : {2, 3, 6, 7}) queue->SetState(other);
  EXPECT_EQ(view.stateText, "");
  EXPECT_EQ(view.icon, 0);
}

TEST_F(DownloadQueueTest, StartOnAnEmptyListDoesNothingAndStartWhileRunningStops) {
  queue->OnStartStop();
  EXPECT_FALSE(queue->IsRunning());
  EXPECT_TRUE(services.sounds.empty());
  EXPECT_TRUE(transfers.requests.empty());

  CContentLabelItem* a = AddRow(kA, "http://127.0.0.1/files/a.cdp");
  transfers.Script("http://127.0.0.1/files/a.cdp", {"", 0, true, 0});
  queue->OnStartStop();
  EXPECT_TRUE(queue->IsRunning());
  EXPECT_EQ(view.startText, "&Stop");
  EXPECT_TRUE(view.animation && view.stepTimer);
  EXPECT_EQ(a->ExtraOptions, kRowDownloading);
  EXPECT_FALSE(a->DisplayCheckbox);
  queue->OnStartStop();
  EXPECT_FALSE(queue->IsRunning());
  EXPECT_EQ(a->ExtraOptions, kRowFailed);
  EXPECT_TRUE(a->Checked && a->DisplayCheckbox);
  EXPECT_FLOAT_EQ(a->PctDoneAmount, -1.0f);
  EXPECT_EQ(transfers.openCount.load(), 0);
  EXPECT_EQ(view.startText, "&Start");
  EXPECT_FALSE(view.stepTimer || view.animation);
  EXPECT_EQ(services.sounds, (std::vector<std::string>{"Download Start", "Download Stop"}));
}

TEST_F(DownloadQueueTest, RowsWithNothingToFetchCompleteAndRowsWithoutAnAddressAreReportedOnce) {
  CContentLabelItem* installed = AddRow(kA, "http://127.0.0.1/files/a.cdp");
  services.installed.insert(FakeServices::Text(kA));  // the row's summary is older than the database
  CContentLabelItem* archived = AddRow(kB, "", nullptr, KELAssetInfo::STATUS_IN_USER_ARCHIVE);
  archived->ArchiveDisabled = true;  // no archive held it: nothing left to install from
  CContentLabelItem* missing = AddRow(kC, "");
  CContentLabelItem* obsolete = AddRow(kD, "obsolete");
  CContentLabelItem* fetched = AddRow(kE, "http://127.0.0.1/files/e.cdp");
  transfers.Script("http://127.0.0.1/files/e.cdp", {"", 0, true, 0});
  queue->OnStartStop();
  ASSERT_EQ(transfers.requests.size(), 1u);
  EXPECT_EQ(transfers.requests[0].address, "http://127.0.0.1/files/e.cdp");
  EXPECT_EQ(transfers.requests[0].options, 0u);
  EXPECT_EQ(queue->CurrentItem(), list.IndexOfAnyVersion(fetched));
  for (CContentLabelItem* done : {installed, archived}) {
    EXPECT_EQ(done->ExtraOptions, kRowDone);
    EXPECT_FALSE(done->Checked);
  }
  EXPECT_EQ(missing->ExtraOptions, kRowNoAddress);
  EXPECT_EQ(obsolete->ExtraOptions, kRowNoAddress);
  EXPECT_EQ(services.notices, std::vector<std::string>{
                                  "Unable to download Asset 3. Couldn't obtain a download URL. Item cannot be found on the Haulmark."});
  ASSERT_EQ(services.colouredNotices.size(), 1u);
  EXPECT_EQ(services.colouredNotices[0].text, "Asset 4 is obsoleted by a later version. Download aborted.");
  EXPECT_EQ(services.colouredNotices[0].top, (Colour{0, 255, 240}));
  EXPECT_EQ(services.colouredNotices[0].bottom, (Colour{0, 168, 158}));
  EXPECT_EQ(services.colouredNotices[0].textColour, (Colour{255, 255, 255}));

  queue->OnStartStop();  // stop, then start again: nobody is told twice
  queue->OnStartStop();
  EXPECT_EQ(services.notices.size(), 1u);
  EXPECT_EQ(services.colouredNotices.size(), 1u);
  queue->OnStartStop();
  fetched->Checked = false;
  queue->OnStartStop();
  EXPECT_EQ(services.sounds.back(), "Download Complete");
  EXPECT_FALSE(queue->IsRunning());
}

// The dependency worker reads the rows under the list lock while the user adds assets: new rows
// are marked for their check before they are listed, and a listed asset added again is read
// from the database outside the lock and queued afresh under it (a run under the thread
// sanitizer reports no race).
TEST_F(DownloadQueueTest, AnAssetAddedAgainIsQueuedAfreshAndReadOutsideTheListLock) {
  CContentLabelItem* listed = AddRow(kA, "http://127.0.0.1/files/a.cdp");
  listed->Checked = false;
  listed->DisplayCheckbox = false;
  listed->ExtraOptions = kRowDone;
  services.installed.insert(FakeServices::Text(kA));  // the row's summary is older than the database
  CContentLabelItem again;
  again.kuid = kA;
  constexpr int kRounds = 40;
  // Reads that found the listed row once and every new row already marked for its check.
  int whole = 0;
  std::thread worker([&] {
    for (int i = 0; i < kRounds; ++i) {
      AssetListGuard lock;
      int found = 0;
      int unmarked = 0;
      for (int r = 0; const CContentLabelItem* row = list.GetItem(r); ++r) {
        if (row->kuid == kA)
          ++found;
        else if (!row->PendingCheck)
          ++unmarked;
      }
      if (found == 1 && unmarked == 0) ++whole;
    }
  });
  std::vector<CContentLabelItem> added(kRounds);
  for (int i = 0; i < kRounds; ++i) {
    added[static_cast<size_t>(i)].kuid = KUID(200, i + 1, 0);
    queue->AddItems({&again, &added[static_cast<size_t>(i)]});
  }
  worker.join();
  EXPECT_EQ(whole, kRounds);
  EXPECT_EQ(services.fillsUnderListLock, 0);
  EXPECT_EQ(list.GetCount(), kRounds + 1);
  ASSERT_EQ(list.FindVersion(kA), listed);
  EXPECT_TRUE(listed->Checked);
  EXPECT_TRUE(listed->DisplayCheckbox);
  EXPECT_TRUE(listed->NeedsDependantLookup);
  EXPECT_EQ(listed->ExtraOptions, kRowWaiting);
  EXPECT_EQ(listed->GetDownloadURI(), nullptr);
  EXPECT_TRUE(listed->IsInstalled()) << "the database's summary";
  EXPECT_STREQ(listed->info.name.Text(), "Asset 1") << "the row's name stays";
}

TEST_F(DownloadQueueTest, AFinishedTransferIsInstalledAndOneThatInstallsNothingFails) {
  CContentLabelItem* b = AddRow(kB, "http://127.0.0.1/files/b.cdp");
  CContentLabelItem* c = AddRow(kC, "http://127.0.0.1/files/c.cdp");
  ServePackage("http://127.0.0.1/files/b.cdp", {kB});
  ServePackage("http://127.0.0.1/files/c.cdp", {});  // an HTML page in place of the package
  queue->OnStartStop();
  b->Checked = false;  // unticked with the other selected rows while it downloads
  Tick();
  EXPECT_EQ(b->ExtraOptions, kRowDone);
  EXPECT_FALSE(b->DisplayCheckbox);
  EXPECT_FALSE(b->Checked) << "the installed asset is read again, the tick left as the user set it";
  EXPECT_TRUE(services.resultsShown.empty());  // one asset installed, nothing else to say
  EXPECT_EQ(services.refreshed, std::vector<std::string>{FakeServices::Text(kB)});
  ASSERT_EQ(transfers.requests.size(), 2u);
  Tick();
  EXPECT_EQ(c->ExtraOptions, kRowFailed);
  EXPECT_FALSE(c->Checked);
  EXPECT_EQ(transfers.removedFromCache, std::vector<std::string>{"http://127.0.0.1/files/c.cdp"});
  EXPECT_EQ(services.resultsShown, std::vector<uint32_t>{317});
  EXPECT_EQ(services.sounds, (std::vector<std::string>{"Download Start", "Download Success", "Download Complete"}));
  EXPECT_FALSE(queue->IsRunning());
  EXPECT_EQ(transfers.openCount.load(), 0);
}

// A package holds more than the row's asset: every asset it installed is read again in one
// pass, also when it installed others but not the row's (the row then fails).
TEST_F(DownloadQueueTest, EveryAssetAPackageInstalledIsRefreshed) {
  CContentLabelItem* b = AddRow(kB, "http://127.0.0.1/files/b.cdp");
  CContentLabelItem* c = AddRow(kC, "http://127.0.0.1/files/c.cdp");
  ServePackage("http://127.0.0.1/files/b.cdp", {kD, kB, kE});
  ServePackage("http://127.0.0.1/files/c.cdp", {kA});
  queue->OnStartStop();
  Tick();
  EXPECT_EQ(b->ExtraOptions, kRowDone);
  EXPECT_EQ(services.refreshed,
            (std::vector<std::string>{FakeServices::Text(kD), FakeServices::Text(kB), FakeServices::Text(kE)}));
  services.refreshed.clear();
  Tick();
  EXPECT_EQ(c->ExtraOptions, kRowFailed);
  EXPECT_EQ(services.refreshed, std::vector<std::string>{FakeServices::Text(kA)});
}

TEST_F(DownloadQueueTest, TransferErrorsStopTheQueueWithTheRowStopped) {
  const struct {
    int32_t error;
    bool serverFull;
  } cases[] = {{3, true}, {2, false}, {7, false}};
  for (const auto& c : cases) {
    services = FakeServices();
    list.RemoveAll();
    CContentLabelItem* a = AddRow(kA, "http://127.0.0.1/files/a.cdp");
    transfers.Script("http://127.0.0.1/files/a.cdp", {"", c.error, false, 0});
    queue->OnStartStop();
    Tick();
    EXPECT_FALSE(queue->IsRunning()) << c.error;
    EXPECT_EQ(a->ExtraOptions, kRowFailed) << c.error;
    EXPECT_TRUE(a->Checked) << c.error;
    EXPECT_EQ(transfers.openCount.load(), 0) << c.error;
    if (c.serverFull) {
      ASSERT_EQ(services.colouredNotices.size(), 1u);
      EXPECT_EQ(services.colouredNotices[0].text,
                "Unable to download, the server appears to be full, please try again later...");
      EXPECT_EQ(services.colouredNotices[0].top, (Colour{255, 128, 0}));
      EXPECT_EQ(services.colouredNotices[0].bottom, (Colour{162, 88, 0}));
      EXPECT_TRUE(services.problems.empty());
    } else {
      EXPECT_EQ(services.problems, std::vector<uint32_t>{271}) << c.error;
      EXPECT_EQ(services.sounds[1], "Connection Error");
    }
  }
}

TEST_F(DownloadQueueTest, ProgressAndSpeedFollowTheTransfer) {
  CContentLabelItem* a = AddRow(kA, "http://127.0.0.1/files/a.cdp");
  transfers.Script("http://127.0.0.1/files/a.cdp", {"", 0, true, 0});
  queue->OnStartStop();
  for (uint32_t bytes = 100; bytes <= 1000; bytes += 100) {
    transfers.Last()->answer.bytes = bytes;
    Tick();
  }
  EXPECT_FLOAT_EQ(a->PctDoneAmount, 1.0f);
  EXPECT_EQ(view.stateText, "DOWNLOADING");
  EXPECT_TRUE(view.speedShown);
  EXPECT_EQ(view.speedText, "1000.00 Bps");
  // Each sample hands the average to the main window's speed bar; silence gives none until
  // 5 s have passed, then a zero sample pulls the average down.
  EXPECT_EQ(services.speedSamples, std::vector<double>(10, 1000.0));
  for (int i = 0; i < 50; ++i) Tick();
  EXPECT_EQ(services.speedSamples.size(), 10u);
  Tick();
  ASSERT_EQ(services.speedSamples.size(), 11u);
  EXPECT_DOUBLE_EQ(services.speedSamples.back(), 10000.0 / 11);
}

TEST_F(DownloadQueueTest, RowsInsertedAboveTheCurrentRowLeaveItCurrent) {
  CContentLabelItem* parent = AddRow(kA, "");
  parent->Checked = false;
  CContentLabelItem* current = AddRow(kB, "http://127.0.0.1/files/b.cdp");
  ServePackage("http://127.0.0.1/files/b.cdp", {kB}, true);
  queue->OnStartStop();
  ASSERT_EQ(queue->CurrentItem(), 1);
  CContentLabelItem* found = AddRow(kC, "", parent);  // a dependency row lands above it
  found->Checked = false;
  ASSERT_EQ(list.IndexOfAnyVersion(current), 2);
  transfers.Last()->answer.bytes = 500;
  Tick();
  EXPECT_EQ(queue->CurrentItem(), 2);
  EXPECT_FLOAT_EQ(current->PctDoneAmount, 0.5f);
  EXPECT_FLOAT_EQ(found->PctDoneAmount, -1.0f);
  transfers.Last()->answer.running = false;
  Tick();
  EXPECT_EQ(current->ExtraOptions, kRowDone);
  EXPECT_EQ(found->ExtraOptions, kRowWaiting);
}

// The dependency worker puts a row in under a parent above the row the queue chose to fetch,
// after the choice: the chosen row is fetched, and the new row waits untouched.
TEST_F(DownloadQueueTest, TheRowChosenIsFetchedWhenTheWorkerPutsARowInAboveAfterTheChoice) {
  CContentLabelItem* parent = AddRow(kA, "");
  parent->Checked = false;
  CContentLabelItem* chosen = AddRow(kB, "http://127.0.0.1/files/b.cdp");
  transfers.Script("http://127.0.0.1/files/b.cdp", {"", 0, true, 0});
  CContentLabelItem* found = nullptr;
  view.onSelectItem = [&] {
    if (!found) found = AddRow(kC, "", parent);
  };
  queue->OnStartStop();
  ASSERT_NE(found, nullptr);
  ASSERT_EQ(list.IndexOfAnyVersion(found), 1);
  EXPECT_EQ(chosen->ExtraOptions, kRowDownloading);
  EXPECT_EQ(queue->CurrentItem(), list.IndexOfAnyVersion(chosen));
  ASSERT_EQ(transfers.requests.size(), 1u);
  EXPECT_EQ(transfers.requests[0].address, "http://127.0.0.1/files/b.cdp");
  EXPECT_EQ(found->ExtraOptions, kRowWaiting);
  EXPECT_TRUE(found->Checked && found->DisplayCheckbox);
}

// The worker writes the rows' flags under the list lock while Start installs the archived rows:
// the rows are read under the same lock (a run under the thread sanitizer reports no race).
TEST_F(DownloadQueueTest, InstallingFromArchivesReadsTheRowsUnderTheListLockWhileTheWorkerWritesThem) {
  const uint8_t archived = KELAssetInfo::STATUS_IN_USER_ARCHIVE;
  CContentLabelItem* held = AddRow(kA, "", nullptr, archived);
  CContentLabelItem* lost = AddRow(kB, "", nullptr, archived);
  for (const KUID& k : {kA, kB}) services.archivedKUIDs.insert(FakeServices::Text(k));
  services.AddArchive({kA});
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop.load()) {
      {
        AssetListGuard lock;
        for (CContentLabelItem* row : {held, lost}) row->LookupFailed = false;
      }
      AssetListLock::LetWaitersIn();
    }
  });
  for (int round = 0; round < 20; ++round) queue->InstallFromArchives({kA, kB});
  stop = true;
  worker.join();
  EXPECT_EQ(held->ExtraOptions, kRowDone);
  EXPECT_TRUE(held->IsInstalled());
  EXPECT_TRUE(lost->ArchiveDisabled && lost->NeedsDependantLookup);
}

TEST_F(DownloadQueueTest, RemoveCompletedTakesChildrenFirstAndKeepsParentsWithChildrenLeft) {
  for (int setting : {0, 1}) {
    list.RemoveAll();
    services.removeCompleted = setting;
    CContentLabelItem* p = AddRow(kA, "");
    AddRow(kB, "", p)->ExtraOptions = kRowDone;
    CContentLabelItem* waiting = AddRow(kC, "", p);
    CContentLabelItem* q = AddRow(kD, "");
    AddRow(kE, "", q)->ExtraOptions = kRowDone;
    p->ExtraOptions = kRowDone;
    q->ExtraOptions = kRowDone;
    queue->FinishQueue();
    if (setting == 0) {
      EXPECT_EQ(list.GetCount(), 5);
      continue;
    }
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetItem(0), p);
    EXPECT_EQ(list.GetItem(1), waiting);
  }
}

TEST_F(DownloadQueueTest, RemovingRowsWhileRunningStartsAgainAtTheFirstRowThatQualifies) {
  CContentLabelItem* a = AddRow(kA, "http://127.0.0.1/files/a.cdp");
  AddRow(kB, "http://127.0.0.1/files/b.cdp");
  transfers.Script("http://127.0.0.1/files/a.cdp", {"", 0, true, 0});
  queue->OnStartStop();
  queue->RemoveItems({kB});
  EXPECT_FALSE(queue->IsRunning());
  EXPECT_EQ(view.restartTimers, 1);
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(transfers.openCount.load(), 0);
  queue->OnRestartTimer();
  EXPECT_TRUE(queue->IsRunning());
  EXPECT_EQ(queue->CurrentItem(), list.IndexOfAnyVersion(a));
  EXPECT_EQ(transfers.requests.size(), 2u);
  queue->RemoveItems({kA});
  queue->OnRestartTimer();
  EXPECT_FALSE(queue->IsRunning());
  EXPECT_EQ(services.sounds.back(), "Download Complete");
}

// A Download Helper holding an asset the user unticked, Alpha Yard with Coal Wagon below it,
// and a ticked asset. Whichever way rows leave (Remove, the Delete key, Coal Wagon alone under
// an unticked Alpha Yard), every other row keeps the tick the user left it, the panel hears
// that the whole list changed and is sent to no row, and Start fetches the ticked rows only.
TEST_F(DownloadQueueTest, RemovalsLeaveTheOtherTicksAndStartFetchesOnlyTickedRows) {
  const KUID kUnticked = kA, kAlpha = kB, kCoal = kC, kTicked = kD;
  enum class Way { Remove, DeleteKey };
  const struct {
    const char* what;
    Way way;
    bool alphaTicked;
    KUID removed;
    std::vector<std::pair<KUID, bool>> left;  // each row left and its tick
  } cases[] = {
      {"Remove Alpha Yard", Way::Remove, true, kAlpha, {{kUnticked, false}, {kTicked, true}}},
      {"Delete key on Alpha Yard", Way::DeleteKey, true, kAlpha, {{kUnticked, false}, {kTicked, true}}},
      {"Remove Coal Wagon under an unticked Alpha Yard", Way::Remove, false, kCoal,
       {{kUnticked, false}, {kAlpha, false}, {kTicked, true}}},
      {"Delete key on Coal Wagon under an unticked Alpha Yard", Way::DeleteKey, false, kCoal,
       {{kUnticked, false}, {kAlpha, false}, {kTicked, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    list.RemoveAll();
    view.listChangedRows.clear();
    services.listChangedRows.clear();
    for (const KUID& k : {kUnticked, kAlpha, kCoal, kTicked}) {
      const std::string address = "http://127.0.0.1/files/" + std::to_string(k.contentid) + ".cdp";
      services.installed.erase(FakeServices::Text(k));
      ServePackage(address, {k});
      AddRow(k, address, k == kCoal ? list.FindVersion(kAlpha) : nullptr);
    }
    list.FindVersion(kUnticked)->Checked = false;
    list.FindVersion(kAlpha)->Checked = c.alphaTicked;

    const int removed = list.IndexOfAnyVersion(list.FindVersion(c.removed));
    services.selected = {list.ItemIndexToRow(removed)};
    if (c.way == Way::Remove) {
      queue->RemoveItems(panel.SelectedAssets());  // the popup's Remove, once the user confirmed
    } else {
      panel.DeleteSelected();  // the Delete key, once the user confirmed
    }
    std::vector<std::pair<KUID, bool>> left;
    for (int i = 0; i < list.GetCount(); ++i) left.emplace_back(list.GetItem(i)->kuid, bool{list.GetItem(i)->Checked});
    EXPECT_EQ(left, c.left);
    for (intptr_t row : view.listChangedRows) EXPECT_EQ(row, -1);
    for (intptr_t row : services.listChangedRows) EXPECT_EQ(row, -1);
    EXPECT_EQ(view.listChangedRows.size() + services.listChangedRows.size(), 1u);

    const size_t before = transfers.requests.size();
    queue->OnStartStop();
    for (int step = 0; step < 10 && queue->IsRunning(); ++step) Tick();
    EXPECT_FALSE(queue->IsRunning());
    std::vector<std::string> fetched;
    for (size_t i = before; i < transfers.requests.size(); ++i) fetched.push_back(transfers.requests[i].address);
    EXPECT_EQ(fetched, std::vector<std::string>{"http://127.0.0.1/files/4.cdp"});
  }
}

TEST_F(DownloadQueueTest, TheSavedQueueKeepsItsTreeAndStartsWhenItWasRunning) {
  CContentLabelItem* p = AddRow(kA, "http://127.0.0.1/files/a.cdp");
  AddRow(kB, "", p);
  AddRow(kC, "");
  transfers.Script("http://127.0.0.1/files/a.cdp", {"", 0, true, 0});
  queue->OnStartStop();
  queue->SaveList();
  queue->OnStartStop();
  const char* section = DownloadQueue::kSavedListSection;
  EXPECT_EQ(AppProfile::GetInt(section, "Count", 0), 3);
  EXPECT_EQ(AppProfile::GetInt(section, "Downloading", 0), 1);
  // A parent the list does not hold leaves its row at the top.
  AppProfile::WriteString("Download Helper\\Saved List\\2", "ParentItem", "<kuid2:555:555:0>");

  AssetListControl restored;
  AssetListPanel restoredPanel(restored, services);
  RecordingView otherView;
  DownloadQueue loaded(restoredPanel, otherView, services, transfers);
  loaded.LoadList();
  ASSERT_EQ(restored.GetCount(), 3);
  EXPECT_EQ(restored.GetItem(1)->ParentItem, restored.GetItem(0));
  EXPECT_EQ(restored.GetItem(2)->ParentItem, nullptr);
  EXPECT_TRUE(loaded.IsRunning());
  loaded.OnStartStop();

  list.RemoveAll();
  AddRow(kD, "");
  queue->SaveList();  // the old rows' keys go first
  EXPECT_EQ(AppProfile::GetInt(section, "Count", 0), 1);
  EXPECT_EQ(AppProfile::GetInt(section, "Downloading", 1), 0);
  EXPECT_EQ(AppProfile::GetString("Download Helper\\Saved List\\1", "Kuid", "<gone>"), "<gone>");
  restored.RemoveAll();
}

// A close (the session's end, Exit) while Start installs from archives, whose chooser runs the
// window's events: Start is a command in flight, so the installs stop before the next archive,
// what was installed stays, no download starts, and the close comes once Start has returned.
TEST_F(DownloadQueueTest, ACloseWhileStartInstallsFromArchivesStopsThemAndComesAfter) {
  const uint8_t archived = KELAssetInfo::STATUS_IN_USER_ARCHIVE;
  CContentLabelItem* first = AddRow(kA, "", nullptr, archived);
  CContentLabelItem* second = AddRow(kB, "", nullptr, archived);
  AddRow(kE, "http://127.0.0.1/files/e.cdp");
  transfers.Script("http://127.0.0.1/files/e.cdp", {"", 0, true, 0});
  for (const KUID& k : {kA, kB}) services.archivedKUIDs.insert(FakeServices::Text(k));
  KELArchiveIndex* holdsFirst = services.AddArchive({kA});
  services.AddArchive({kB});
  bool closed = false;
  bool closedDuringStart = false;
  services.onExtract = [&] {
    closedDuringStart = closedDuringStart || closed;
    if (!CommandInFlight::CancelRequested()) {
      // What the frame's close does while a command runs.
      CommandInFlight::RequestCancel();
      CommandInFlight::WhenEnded(&closed, [&] { closed = true; });
    }
  };
  queue->OnStartStop();
  services.onExtract = nullptr;
  EXPECT_EQ(services.extracted, std::vector<KELArchiveIndex*>{holdsFirst});
  EXPECT_FALSE(closedDuringStart);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(first->IsInstalled());
  EXPECT_FALSE(second->IsInstalled());
  EXPECT_FALSE(queue->IsRunning());
  EXPECT_TRUE(transfers.requests.empty()) << "no download started";
  EXPECT_FALSE(view.animation || view.stepTimer);
}

TEST_F(DownloadQueueTest, ArchivedRowsInstallFromTheArchivesThatHoldThem) {
  const uint8_t archived = KELAssetInfo::STATUS_IN_USER_ARCHIVE;
  CContentLabelItem* x = AddRow(kA, "", nullptr, archived);
  CContentLabelItem* y = AddRow(kB, "", nullptr, archived);
  CContentLabelItem* z = AddRow(kC, "", nullptr, archived);
  CContentLabelItem* w = AddRow(kD, "", nullptr, archived);
  for (const KUID& k : {kA, kB, kC, kD}) services.archivedKUIDs.insert(FakeServices::Text(k));
  KELArchiveIndex* both = services.AddArchive({kA, kB});
  KELArchiveIndex* declined = services.AddArchive({kC}, true);
  queue->OnStartStop();
  EXPECT_EQ(services.extracted, (std::vector<KELArchiveIndex*>{both, declined}));
  for (CContentLabelItem* done : {x, y}) {
    EXPECT_EQ(done->ExtraOptions, kRowDone);
    EXPECT_TRUE(done->IsInstalled());
  }
  for (CContentLabelItem* fetch : {z, w}) {  // the declined archive's and the unarchived asset
    EXPECT_TRUE(fetch->NeedsDependantLookup);
    EXPECT_TRUE(fetch->ArchiveDisabled && fetch->Checked && fetch->DisplayCheckbox);
    EXPECT_FALSE(fetch->PerformLocalDependantLookup);
  }
  EXPECT_TRUE(transfers.requests.empty());
}

TEST_F(DownloadQueueTest, BannersAreShownResampledAndDroppedWhenTheyDoNotDecode) {
  CQRLBannerDownloader banners(transfers, (root_ / "db").string());
  queue->SetBannerWorker(&banners);
  const fs::path good = root_ / "served" / "good";
  const fs::path bad = root_ / "served" / "bad";
  gantrel_test::WriteFile(good, gantrel_test::JpegBytes(300, 60));
  gantrel_test::WriteFile(bad, "<html>not an image</html>");
  transfers.Script("http://127.0.0.1/Banners/good.jpg", {good.string(), 0, false, 0});
  transfers.Script("http://127.0.0.1/Banners/bad.jpg", {bad.string(), 0, false, 0});
  for (const char* address : {"http://127.0.0.1/Banners/bad.jpg", "http://127.0.0.1/Banners/good.jpg"}) {
    CContentLabelItem* row = AddRow(KUID(100, 10 + list.GetCount(), 0), "");
    URI uri;
    uri.Set(address);
    row->SetBannerURI(uri);
  }
  queue->OnBannerTimer();
  EXPECT_EQ(banners.GetBannerCount(), 2u);
  EXPECT_FALSE(view.bannerShown);
  for (int i = 0; i < 4; ++i) banners.Step();
  queue->OnBannerTimer();
  EXPECT_TRUE(view.bannerShown);
  EXPECT_EQ(view.bannerWidth, 258);
  EXPECT_EQ(view.bannerHeight, 48);
  EXPECT_EQ(banners.GetBannerCount(), 1u);  // the page posing as an image left the list

  queue->OnClear();
  EXPECT_EQ(banners.GetBannerCount(), 0u);
  EXPECT_EQ(services.bannerCacheDeletes, 1);
  EXPECT_EQ(list.GetCount(), 0);
  queue->OnBannerTimer();
  EXPECT_FALSE(view.bannerShown);
}

}  // namespace
