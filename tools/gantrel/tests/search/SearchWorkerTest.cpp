// The worker base and the asset search worker: the loop and its ends, search requests, the
// result block and its hand-over to the view, the deferred freeing of blocks, and a stop that
// waits for no search.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lists/AssetColumns.h"
#include "lists/AssetListControl.h"
#include "AssetListTestSupport.h"
#include "CapturedLog.h"
#include "app/CGDIThread.h"
#include "search/CQRLAssetThread.h"
#include "frame/Dispatcher.h"
#include "lists/KeywordIndex.h"
#include "lists/ResultBlock.h"
#include "platform/Thread.h"
#include "Wait.h"

namespace {

// Polls that spin: the workers under test run in steps of microseconds.
constexpr std::chrono::milliseconds kSpin{0};

using namespace gantrel;
using gantrel_test::AssetListEnv;

// Records the order of the end of its loop.
struct RecordingWorker : CGDIThread {
  std::mutex lock;
  std::vector<std::string> events;
  std::atomic<int> steps{0};
  int endAfter = -1;  // the step that ends the thread from inside
  void Note(const char* what) {
    std::lock_guard<std::mutex> guard(lock);
    events.push_back(what);
  }
  void SingleStep() override {
    if (++steps == endAfter) {
      EndThread();
      return;
    }
    CGDIThread::SingleStep();
    SleepStep(100);
  }
  int ExitInstance() override {
    Note("exit");
    return 0;
  }
  void Delete() override {
    Note("delete");
    CGDIThread::Delete();
  }
};

TEST(WorkerBaseTest, EveryEndRunsExitThenDelete) {
  const struct {
    const char* how;
    int endAfter;
    bool close;
  } ends[] = {{"from the step", 3, false}, {"by WM_CLOSE", -1, true}};
  for (const auto& e : ends) {
    auto* worker = new RecordingWorker();
    worker->endAfter = e.endAfter;
    ASSERT_TRUE(worker->CreateThread(true));
    worker->SetThreadPriority(-15);
    ASSERT_TRUE(worker->ResumeThread());
    if (e.close) {
      // The loop clears the flag as it starts.
      ASSERT_TRUE(testsupport::WaitUntil([&] { return worker->steps.load() > 0; }, testsupport::kPatience, kSpin));
      worker->PostThreadMessage(WM_CLOSE);
    }
    ASSERT_EQ(platform::WaitForSingle(worker->FinishedEvent(), testsupport::kPatienceMs), platform::WaitObject0)
        << e.how;
    ASSERT_EQ(platform::WaitForSingle(worker->GetThreadHandle(), testsupport::kPatienceMs), platform::WaitObject0)
        << e.how;
    EXPECT_EQ(worker->events, (std::vector<std::string>{"exit", "delete"})) << e.how;
    EXPECT_TRUE(worker->IsEnding());
    worker->StopAndDelete();
  }
}

TEST(WorkerBaseTest, StopAndDeleteEndsASleepingOrUnstartedWorker) {
  auto* sleeping = new RecordingWorker();
  ASSERT_TRUE(sleeping->CreateThread(false));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return sleeping->steps.load() > 0; }, testsupport::kPatience, kSpin));
  sleeping->StopAndDelete();  // returns: the sleep waits on the stop event

  auto* unstarted = new RecordingWorker();
  ASSERT_TRUE(unstarted->CreateThread(true));
  unstarted->StopAndDelete();
}

struct Owner : SearchWorkerOwner {
  std::atomic<bool> panel{true};
  std::function<void()> ran;  // set before the worker starts
  void SearchRan() const override {
    if (ran) ran();
  }
  mutable std::atomic<int> asked{0};  // the worker asks only while a search waits
  mutable std::atomic<int> niceWhenAsked{-100};  // the asking thread's nice value
  std::function<void()> asking;  // set before the worker starts; runs as a search is about to begin
  bool SearchPanelExists() const override {
    niceWhenAsked = getpriority(PRIO_PROCESS, 0);  // on Linux: the calling thread's
    if (asking) asking();
    ++asked;
    return panel.load();
  }
};

struct EndCounter : MessageTarget {
  int ended = 0;
  intptr_t HandleMessage(const Message& m) override {
    if (m.message == WM_SEARCH_WORKER_ENDED) ++ended;
    return 0;
  }
};

class SearchWorkerTest : public AssetListEnv {
 protected:
  Owner owner;
  Dispatcher dispatcher;
  EndCounter mainWindow;
  static constexpr uint32_t kMainWindow = 59648;

  void SetUp() override {
    AssetListEnv::SetUp();
    dispatcher.Register(kMainWindow, &mainWindow);
  }
  void TearDown() override {
    dispatcher.Unregister(kMainWindow);
    FreeDeferredBlocks();
    AssetListEnv::TearDown();
  }
  // A started worker; a suspended one when asked (ResumeThread lets it go).
  CQRLAssetThread* Start(bool suspended = false) {
    auto* worker = new CQRLAssetThread();
    worker->SetOwner(&owner, 1);
    worker->SetMainWindow(&dispatcher, kMainWindow);
    worker->SetIdleSleep(2);
    EXPECT_TRUE(worker->CreateThread(true));
    worker->SetThreadPriority(-15);
    if (!suspended) worker->ResumeThread();
    return worker;
  }
  static ResultBlock* Collect(CQRLAssetThread* worker, size_t* count) {
    EXPECT_TRUE(testsupport::WaitUntil([&] { return worker->ResultsReady(); }));
    return worker->TakeResults(count);
  }
};

TEST_F(SearchWorkerTest, SearchFillsOneBlockInKUIDOrder) {
  Add(KUID(5, 2, 0), "Two", "LO");
  Add(KUID(5, 1, 0), "One", "TC");
  Add(KUID(3, 9, 0), "Nine");
  FreeDeferredBlocks();
  const int64_t before = ResultBlock::LiveBlocks();

  // Asked twice before it runs: a worker that ran the first (empty) search at once would take
  // the second request on a busy machine.
  CQRLAssetThread* worker = Start(true);
  EXPECT_TRUE(worker->RequestSearch());
  EXPECT_FALSE(worker->RequestSearch()) << "one request at a time";
  worker->ResumeThread();
  size_t count = 99;
  ResultBlock* block = Collect(worker, &count);
  EXPECT_EQ(block, nullptr) << "no criteria: an empty result";
  EXPECT_EQ(count, 0u);

  auto criteria = std::make_unique<KELSearchCriteria>();
  criteria->nameMode = 2;
  worker->GetJob().SetCriteria(std::move(criteria));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return worker->RequestSearch(); }));
  block = Collect(worker, &count);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(ResultBlock::LiveBlocks(), before + 1);
  const KUID order[] = {KUID(3, 9, 0), KUID(5, 1, 0), KUID(5, 2, 0)};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ((*block)[i].kuid, order[i]);
    EXPECT_TRUE((*block)[i].Checked);
  }
  EXPECT_STREQ((*block)[1].info.name.Text(), "One");

  // The view links the block into its list; emptying the list hands it to the deferred list.
  KeywordIndex images;
  images.Add("tc");
  worker->SetCategoryImages(&images);
  EXPECT_EQ(worker->GetCategoryImage("TC"), 0);
  EXPECT_EQ(worker->GetCategoryImage("LO"), -1);
  AssetListControl list;
  list.SetResultBlock(block);
  for (size_t i = 0; i < count; ++i) list.AddItem(&(*block)[i], nullptr, false);
  list.RemoveAll();
  worker->StopAndDelete();
  FreeDeferredBlocks();
  EXPECT_EQ(ResultBlock::LiveBlocks(), before);
  dispatcher.RunPending();
  EXPECT_EQ(mainWindow.ended, 1) << "the worker's end is posted once";
}

// The worker hands the rows over in the list's order with their category images set; rows
// whose images came from a keyword list replaced meanwhile are left for the view to do again.
TEST_F(SearchWorkerTest, RowsComeInTheListsOrderWithTheirImages) {
  Add(KUID(5, 2, 0), "beta", "BD");
  Add(KUID(5, 1, 0), "Alpha", "RD");
  Add(KUID(3, 9, 0), "gamma", "BD");
  KeywordIndex images;
  images.Add("road");
  images.Add("building");
  CQRLAssetThread* worker = Start();
  worker->SetCategoryImages(&images);
  auto criteria = std::make_unique<KELSearchCriteria>();
  criteria->nameMode = 2;
  worker->GetJob().SetCriteria(std::move(criteria));
  const struct {
    int column;
    bool ascending;
    std::vector<std::string> names;
    std::vector<int> images;
  } cases[] = {
      {kColumnName, false, {"gamma", "beta", "Alpha"}, {1, 1, 0}},
      {kColumnKUID, true, {"gamma", "Alpha", "beta"}, {1, 0, 1}},
      {-1, true, {"Alpha", "beta", "gamma"}, {0, 1, 1}},  // as the search found them, by name
  };
  for (const auto& c : cases) {
    worker->SetRowOrder(c.column, c.ascending);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return worker->RequestSearch(); }));
    size_t count = 0;
    ResultBlock* block = Collect(worker, &count);
    int column = -2;
    bool ascending = !c.ascending;
    const std::vector<CContentLabelItem*> rows = worker->TakeOrderedRows(&column, &ascending);
    EXPECT_EQ(column, c.column);
    EXPECT_EQ(ascending, c.ascending);
    std::vector<std::string> names;
    std::vector<int> imageIds;
    for (CContentLabelItem* row : rows) {
      EXPECT_TRUE(block->Contains(row));
      names.push_back(row->info.name.Text());
      imageIds.push_back(row->categoryImage);
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(imageIds, c.images);
    ResultBlock::Destroy(block);
  }

  worker->SetRowOrder(kColumnName, true);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return worker->RequestSearch(); }));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return worker->ResultsReady(); }));
  KeywordIndex later;
  later.Add("building");
  worker->SetCategoryImages(&later);
  size_t count = 0;
  ResultBlock* block = worker->TakeResults(&count);
  int column = -2;
  bool ascending = false;
  EXPECT_TRUE(worker->TakeOrderedRows(&column, &ascending).empty());
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(worker->GetCategoryImage("Building"), 0) << "the new list answers";
  ResultBlock::Destroy(block);
  worker->StopAndDelete();
}

// The first search, the one the window waits for at start, runs at the priority the worker
// started with; the lowest priority asked for comes once its results are ready.
TEST_F(SearchWorkerTest, TakesItsLowerPriorityAfterTheFirstResults) {
  Add(KUID(5, 2, 0), "Two", "LO");
  auto* worker = new CQRLAssetThread();
  worker->SetOwner(&owner, 1);
  worker->SetMainWindow(&dispatcher, kMainWindow);
  worker->SetIdleSleep(2);
  ASSERT_TRUE(worker->CreateThread(true));
  worker->SetPriorityAfterFirstResults(-15);
  worker->ResumeThread();
  const int started = getpriority(PRIO_PROCESS, 0);  // the worker's thread inherits this one's
  for (int search = 0; search < 2; ++search) {
    worker->GetJob().SetCriteria(std::make_unique<KELSearchCriteria>());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return worker->RequestSearch(); }));
    size_t count = 0;
    ResultBlock::Destroy(Collect(worker, &count));
    EXPECT_EQ(owner.niceWhenAsked.load(), search == 0 ? started : 19) << "search " << search;
  }
  worker->StopAndDelete();
}

TEST_F(SearchWorkerTest, WaitsForTheSearchPanel) {
  owner.panel = false;
  CQRLAssetThread* worker = Start();
  worker->GetJob().SetCriteria(std::make_unique<KELSearchCriteria>());
  worker->RequestSearch();
  // Asked twice: the worker has seen the request, found no panel and gone round again.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return owner.asked.load() >= 2 || worker->ResultsReady(); }));
  EXPECT_FALSE(worker->ResultsReady());
  owner.panel = true;
  size_t count = 0;
  ResultBlock::Destroy(Collect(worker, &count));  // the view's to free: an empty index gives an empty block
  // The request ended as its results were handed over.
  EXPECT_FALSE(worker->IsSearchRequested());
  worker->StopAndDelete();
}

// Holds the worker's thread where a test's hook calls Hold, counting each time it came, until the
// test opens the gate (after which nothing is held).
struct WorkerGate {
  std::mutex lock;
  std::condition_variable opened;
  bool open = false;
  std::atomic<int> came{0};

  void Hold() {
    std::unique_lock<std::mutex> hold(lock);
    ++came;
    opened.wait(hold, [&] { return open; });
  }
  void Open() {
    {
      std::lock_guard<std::mutex> hold(lock);
      open = true;
    }
    opened.notify_all();
  }
};

// A search asked for right after the view collected a result is taken, while the worker that
// made the result has not yet gone round its loop (on a busy machine it waits there, at its lower
// priority, freeing old blocks, or in the post of its message): the list the view emptied for it
// is filled again. The worker is held in the wake of that post, the view's steps run meanwhile.
TEST_F(SearchWorkerTest, ASearchAskedForRightAfterACollectIsTaken) {
  Add(KUID(5, 1, 0), "One");
  WorkerGate gate;
  dispatcher.SetWake([&] { gate.Hold(); });
  // No early return below: the worker is let go and stopped whatever fails.
  CQRLAssetThread* worker = Start();
  auto criteria = std::make_unique<KELSearchCriteria>();
  criteria->nameMode = 2;
  worker->GetJob().SetCriteria(std::move(criteria));
  EXPECT_TRUE(worker->RequestSearch());
  EXPECT_TRUE(testsupport::WaitUntil([&] { return gate.came.load() == 1; })) << "the worker posts its results";
  // Held after handing over: the results wait and the request has ended.
  EXPECT_TRUE(worker->ResultsReady());
  EXPECT_FALSE(worker->IsSearchRequested());
  size_t count = 0;
  ResultBlock::Destroy(worker->TakeResults(&count));
  EXPECT_EQ(count, 1u);
  EXPECT_FALSE(worker->IsSearchRequested());
  EXPECT_FALSE(worker->ResultsReady());
  const bool taken = worker->RequestSearch();
  EXPECT_TRUE(taken) << "a request refused with nothing in flight is never run";
  EXPECT_TRUE(worker->IsSearchRequested());
  gate.Open();
  if (taken) {
    count = 0;
    ResultBlock::Destroy(Collect(worker, &count));
    EXPECT_EQ(count, 1u) << "the search asked for after the collect ran";
    EXPECT_FALSE(worker->IsSearchRequested());
  }
  worker->StopSearchWorker();
  dispatcher.SetWake({});
}

// Criteria that find the asset of that name only.
std::unique_ptr<KELSearchCriteria> Named(const char* name) {
  auto criteria = std::make_unique<KELSearchCriteria>();
  criteria->nameMode = 0;
  criteria->nameText = name;
  return criteria;
}

// A search asked for while one runs is refused, and the one running read older criteria: once
// its result was collected the worker searches again with the newest criteria, whatever the view
// does meanwhile (with auto-apply off nothing asks again), and a burst of requests costs that one
// search. The worker is held after its search ran, before the results are ready.
TEST_F(SearchWorkerTest, ASearchRefusedWhileOneRunsRunsAfterItWithTheNewestCriteria) {
  Add(KUID(5, 1, 0), "One");
  Add(KUID(5, 2, 0), "Two");
  WorkerGate gate;
  owner.ran = [&] { gate.Hold(); };
  // No early return below: the worker is let go and stopped whatever fails.
  CQRLAssetThread* worker = Start();
  worker->GetJob().SetCriteria(Named("One"));
  EXPECT_TRUE(worker->RequestSearch());
  EXPECT_TRUE(testsupport::WaitUntil([&] { return gate.came.load() == 1; })) << "the worker runs the search";
  for (const char* name : {"Two", "Nine", "Two"}) {
    worker->GetJob().SetCriteria(Named(name));
    EXPECT_FALSE(worker->RequestSearch()) << "one request at a time";
  }
  gate.Open();
  const auto collectOne = [&](const KUID& expected, const char* which) {
    size_t count = 0;
    ResultBlock* block = Collect(worker, &count);
    EXPECT_EQ(count, 1u) << which;
    if (block && count == 1) {
      EXPECT_EQ((*block)[0].kuid, expected) << which;
    }
    ResultBlock::Destroy(block);
  };
  collectOne(KUID(5, 1, 0), "the search that ran");
  const bool again = worker->IsSearchRequested();
  EXPECT_TRUE(again) << "the refused requests are kept for a search after the collect";
  if (again) {
    collectOne(KUID(5, 2, 0), "the search with the newest criteria");
    EXPECT_FALSE(worker->IsSearchRequested()) << "the burst costs one search";
    EXPECT_FALSE(worker->ResultsReady());
    EXPECT_EQ(gate.came.load(), 2);
  }
  worker->StopSearchWorker();
}

// A request refused before the pending search read the criteria is answered by that search: it
// costs no search more.
TEST_F(SearchWorkerTest, ARequestRefusedBeforeTheSearchReadTheCriteriaCostsNoSearch) {
  Add(KUID(5, 1, 0), "One");
  Add(KUID(5, 2, 0), "Two");
  std::atomic<int> ran{0};
  owner.ran = [&] { ++ran; };
  CQRLAssetThread* worker = Start(true);
  worker->GetJob().SetCriteria(Named("One"));
  EXPECT_TRUE(worker->RequestSearch());
  worker->GetJob().SetCriteria(Named("Two"));
  EXPECT_FALSE(worker->RequestSearch());
  worker->ResumeThread();
  size_t count = 0;
  ResultBlock* block = Collect(worker, &count);
  EXPECT_EQ(count, 1u);
  if (block && count == 1) {
    EXPECT_EQ((*block)[0].kuid, KUID(5, 2, 0)) << "the newest criteria";
  }
  ResultBlock::Destroy(block);
  EXPECT_FALSE(worker->IsSearchRequested());
  EXPECT_EQ(ran.load(), 1);
  worker->StopSearchWorker();
}

TEST_F(SearchWorkerTest, StopDiscardsAnUncollectedBlock) {
  Add(KUID(5, 1, 0), "One");
  FreeDeferredBlocks();
  const int64_t before = ResultBlock::LiveBlocks();
  CQRLAssetThread* worker = Start();
  worker->GetJob().SetCriteria(std::make_unique<KELSearchCriteria>());
  worker->RequestSearch();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return worker->ResultsReady(); }));
  worker->StopSearchWorker();
  EXPECT_EQ(ResultBlock::LiveBlocks(), before);
  dispatcher.RunPending();
  EXPECT_EQ(mainWindow.ended, 1);
}

TEST_F(SearchWorkerTest, RequestAndCollectCyclesLoseNoBlock) {
  for (int i = 0; i < 20; ++i) Add(KUID(5, i, 0), "Row");
  FreeDeferredBlocks();
  const int64_t before = ResultBlock::LiveBlocks();
  CQRLAssetThread* worker = Start();
  AssetListControl list;
  // A second thread keeps replacing the criteria while searches run.
  worker->GetJob().SetCriteria(std::make_unique<KELSearchCriteria>());
  std::atomic<bool> done{false};
  std::thread replacer([&] {
    while (!done.load()) {
      auto criteria = std::make_unique<KELSearchCriteria>();
      criteria->nameText = "Row";
      worker->GetJob().SetCriteria(std::move(criteria));
      std::this_thread::yield();
    }
  });
  for (int cycle = 0; cycle < 200; ++cycle) {
    ASSERT_TRUE(testsupport::WaitUntil([&] { return worker->RequestSearch(); }, testsupport::kPatience, kSpin));
    size_t count = 0;
    ResultBlock* block = nullptr;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return worker->ResultsReady(); }, testsupport::kPatience, kSpin));
    block = worker->TakeResults(&count);
    EXPECT_EQ(count, 20u) << "cycle " << cycle;
    for (size_t i = 0; i < count; ++i) EXPECT_FALSE((*block)[i].kuid.IsNull()) << "handed over before it was full";
    list.RemoveAll();
    list.SetResultBlock(block);
    for (size_t i = 0; i < count; ++i) list.AddItem(&(*block)[i], nullptr, false);
    list.UpdateItemCount();
    if (cycle % 50 == 0) FreeDeferredBlocks();
  }
  done = true;
  replacer.join();
  list.RemoveAll();
  worker->StopSearchWorker();
  FreeDeferredBlocks();
  EXPECT_EQ(ResultBlock::LiveBlocks(), before);
}

// The view's stop returns at once whatever the worker was doing: a requested search that had not
// begun (the search panel was not there yet) is dropped, and one that had begun is cut short
// without a block; one log line says which.
TEST_F(SearchWorkerTest, AStopDropsTheWaitingSearchAndCutsTheRunningOneShort) {
  for (int i = 0; i < 5; ++i) Add(KUID(5, i, 0), "Row");
  FreeDeferredBlocks();
  const int64_t before = ResultBlock::LiveBlocks();
  const struct {
    const char* what;
    bool panel;
    const char* logged;
  } cases[] = {
      {"waiting for the search panel", false, "1 requested searches dropped, 0 searches cut short"},
      {"begun", true, "0 requested searches dropped, 1 searches cut short"},
  };
  for (const auto& c : cases) {
    gantrel_test::CapturedLog log;
    owner.panel = c.panel;
    std::atomic<bool> begun{false};
    CQRLAssetThread* worker = Start(true);
    // The search begins only once the stop was asked for: the stop always meets it running.
    if (c.panel)
      owner.asking = [&] {
        begun = true;
        EXPECT_TRUE(testsupport::WaitUntil([&] { return worker->IsEnding(); }));
      };
    worker->GetJob().SetCriteria(std::make_unique<KELSearchCriteria>());
    ASSERT_TRUE(worker->RequestSearch()) << c.what;
    worker->ResumeThread();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return c.panel ? begun.load() : owner.asked.load() > 0; })) << c.what;

    const auto start = std::chrono::steady_clock::now();
    worker->StopSearchWorker();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The stop asks for no more than 2 s; the bound leaves room for a loaded machine.
    EXPECT_LT(took, std::chrono::seconds(5)) << c.what;
    RecordProperty(std::string("stop ms, search worker, ") + c.what, static_cast<int>(took.count()));
    owner.asking = nullptr;
    const std::vector<std::string> said = log.Holding("CQRLAssetThread::Stop>");
    ASSERT_EQ(said.size(), 1u) << c.what;
    EXPECT_NE(said[0].find(c.logged), std::string::npos) << c.what << ": " << said[0];
    FreeDeferredBlocks();
    EXPECT_EQ(ResultBlock::LiveBlocks(), before) << c.what;
  }
}

}  // namespace
