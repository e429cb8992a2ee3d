// The asset list on a generated installation of 300,000 assets (authors named in the profile
// table, as in a real installation): the search worker's fill against a bare search
// and summary loop, the view's collect against a vector and a stable sort of the names, the
// list's sorts against stable sorts of plain keys, one paint of the report view at 300,000
// rows against 300 rows, and the longest stretch the window's thread works without a break
// while the main view collects a 300,000-row search, the list is sorted by every column both
// ways and scrolled through, against that thread sorting the list by name itself; and the
// search worker's stop halfway through a 300,000-row search in name order, against the whole
// search such a stop once waited for.
#include "support/BenchTemp.h"
#include "index/AssetIndex.h"
#include "InstallationGenerator.h"
#include "lists/AssetListControl.h"
#include "lists/CContentLabelItem.h"
#include "search/CQRLAssetInteraction.h"
#include "search/KELAssetAttributes.h"
#include "database/KELDatabase.h"
#include "service/KELDownloadService.h"
#include "search/KELSearchCriteria.h"
#include "lists/ResultBlock.h"
#include "files/RootPath.h"
#include "platform/CodePage.h"

#include "lists/CListCtrlAssets.h"

#include "lists/KeywordIndex.h"
#include "search/MainAssetView.h"
#include "frame/MainFrameLogic.h"
#include "support/RatioReporter.h"
#include "support/OffscreenApp.h"
#include "search/ThreadSearchWorker.h"
#include "search/CQRLAssetThread.h"

#include <QApplication>
#include <QEventLoop>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace gantrel;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

const std::string& Root() {
  static const std::string root = [] {
    const std::string path = benchsupport::TempFolder() + "/asset_list_bench_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(path);
    return path;
  }();
  return root;
}

constexpr uint32_t kAssets = 300000;

// The process's index holds the generated installation once, its authors' names in the profile
// table the author column reads.
void FillIndex() {
  static bool filled = [] {
    KELSetRootPath(Root().c_str());
    KELInstallDownloadServiceClient();
    fixtures::MakeInstallation({kAssets, 50, true}, KELGetAssetIndex());
    return true;
  }();
  (void)filled;
}

ResultBlock* Search(size_t& count) {
  CQRLAssetInteraction job;
  job.SetCriteria(std::make_unique<KELSearchCriteria>());
  job.Run();
  ResultBlock* block = job.GetResults();
  count = job.GetResultCount();
  job.ForgetResults();
  return block;
}

void BM_WorkerFill(benchmark::State& state) {
  FillIndex();
  double ours = 0, bare = 0;
  size_t items = 0;
  for (auto _ : state) {
    CQRLAssetInteraction job;
    job.SetCriteria(std::make_unique<KELSearchCriteria>());
    const auto t0 = Clock::now();
    job.Run();
    const auto t1 = Clock::now();
    items = job.GetResultCount();
    KELSearchCriteria criteria;
    KUIDList found;
    KELSearchAssets(&criteria, &found);
    KELAssetInfo info;
    for (auto it = found.Begin(); it != found.End(); ++it) KELGetAssetInfo(*it, info);
    const auto t2 = Clock::now();
    ours += Seconds(t0, t1);
    bare += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t1));
  }
  state.counters["items_per_s"] = items / ours;
  state.counters["ratio_to_bare_loop"] = ours / bare;
}

int NameLess(const CContentLabelItem* a, const CContentLabelItem* b) {
  return platform::Stricmp(a->info.name.Text(), b->info.name.Text()) < 0;
}

void BM_Collect(benchmark::State& state) {
  FillIndex();
  double ours = 0, plain = 0;
  for (auto _ : state) {
    size_t count = 0;
    ResultBlock* block = Search(count);
    AssetListControl list;
    list.AddColumn(kColumnName, 100);
    const auto t0 = Clock::now();
    list.RemoveAll();
    list.SetResultBlock(block);
    for (size_t i = 0; i < count; ++i) list.AddItem(&(*block)[i], nullptr, false);
    list.UpdateItemCount();
    list.SetSortState(true, 0, true);
    list.Sort();
    const auto t1 = Clock::now();
    std::vector<CContentLabelItem*> pointers;
    for (size_t i = 0; i < count; ++i) pointers.push_back(&(*block)[i]);
    std::stable_sort(pointers.begin(), pointers.end(), NameLess);
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(pointers.data());
    ours += Seconds(t0, t1);
    plain += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t1));
    list.RemoveAll();
    FreeDeferredBlocks();
  }
  state.counters["ms"] = 1000 * ours;
  state.counters["ratio_to_vector_sort"] = ours / plain;
}

// Plain keys of one column, sorted the same way.
double PlainSort(ResultBlock* block, size_t count, int columnId, bool ascending) {
  const auto t0 = Clock::now();
  auto run = [&](auto key, auto less) {
    std::vector<decltype(key((*block)[0]))> keys;
    keys.reserve(count);
    for (size_t i = 0; i < count; ++i) keys.push_back(key((*block)[i]));
    if (ascending)
      std::stable_sort(keys.begin(), keys.end(), less);
    else
      std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) { return less(b, a); });
    benchmark::DoNotOptimize(keys.data());
  };
  const auto textLess = [](const char* a, const char* b) { return platform::Stricmp(a, b) < 0; };
  switch (columnId) {
    case kColumnName:
      run([](CContentLabelItem& i) { return i.info.name.Text(); }, textLess);
      break;
    case kColumnAuthor:
      run([](CContentLabelItem& i) { return i.authorText.c_str(); }, textLess);
      break;
    case kColumnKUID:
      run([](CContentLabelItem& i) { return (int64_t{i.kuid.userid} << 32) | static_cast<uint32_t>(i.kuid.contentid); },
          std::less<int64_t>());
      break;
    case kColumnInstallTime:
      run([](CContentLabelItem& i) { return i.info.firstSeen; }, std::less<uint64_t>());
      break;
    case kColumnSize:
      run([](CContentLabelItem& i) { return static_cast<uint32_t>(i.info.size); }, std::less<uint32_t>());
      break;
    default:
      run([](CContentLabelItem& i) { return i.info.rating; }, std::less<uint8_t>());
      break;
  }
  return Seconds(t0, Clock::now());
}

void BM_Sort(benchmark::State& state) {
  FillIndex();
  const int columnId = static_cast<int>(state.range(0));
  const bool ascending = state.range(1) != 0;
  size_t count = 0;
  ResultBlock* block = Search(count);
  AssetListControl list;
  list.AddColumn(columnId, 100);
  list.SetResultBlock(block);
  for (size_t i = 0; i < count; ++i) list.AddItem(&(*block)[i], nullptr, false);
  double ours = 0, plain = 0;
  for (auto _ : state) {
    list.SetSortState(true, 0, !ascending);
    list.Sort();  // start from the other order
    list.SetSortState(true, 0, ascending);
    const auto t0 = Clock::now();
    list.Sort();
    const auto t1 = Clock::now();
    ours += Seconds(t0, t1);
    plain += PlainSort(block, count, columnId, ascending);
    state.SetIterationTime(Seconds(t0, t1));
  }
  state.counters["ms"] = 1000 * ours;
  state.counters["ratio_to_plain_keys"] = ours / plain;
  list.RemoveAll();
  FreeDeferredBlocks();
}

QApplication* App() { return benchsupport::OffscreenApp(); }

double PaintOnce(int rows, bool end) {
  App();
  size_t count = 0;
  ResultBlock* block = Search(count);
  qt::CListCtrlAssets list;
  for (int id : {kColumnType, kColumnStatus, kColumnName, kColumnAuthor, kColumnSize, kColumnRating}) list.AddColumn(id, 120);
  list.SetResultBlock(block);
  for (size_t i = 0; i < count && static_cast<int>(i) < rows; ++i) list.AddItem(&(*block)[i], nullptr, false);
  list.UpdateItemCount();
  list.resize(1024, 768);
  list.show();
  if (end) list.ReportView()->scrollToBottom();
  list.grab();  // the first paint lays the view out
  const auto t0 = Clock::now();
  benchmark::DoNotOptimize(list.grab());
  const double seconds = Seconds(t0, Clock::now());
  list.RemoveAll();
  FreeDeferredBlocks();
  return seconds;
}

void BM_Paint(benchmark::State& state) {
  FillIndex();
  const bool end = state.range(0) != 0;
  double big = 0, small = 0;
  for (auto _ : state) {
    const double b = PaintOnce(kAssets, end);
    big += b;
    small += PaintOnce(300, end);
    state.SetIterationTime(b);
  }
  state.counters["ms_at_300000"] = 1000 * big;
  state.counters["ratio_to_300_rows"] = big / small;
}

// The main view's surroundings, reduced to what a search and its collection need.
struct BenchHost : MainViewHost {
  KeywordIndex images;
  std::vector<KUID> pending;
  void ShowCriticalMessage(int, const std::string&) override {}
  void HideCriticalMessage(int) override {}
  void DetectProduct() override {}
  std::string DataFolder() override { return {}; }
  void ChangeCurrentFolder(const std::string&) override {}
  void CreateDataFolders(const std::string&) override {}
  void InitLanguageTags() override {}
  void OpenDatabase(const KELDatabaseParams&) override {}
  bool NoUpdateSwitch() override { return true; }
  bool DontAutoUpdate() override { return true; }
  void AutoLogIn() override {}
  void RequestAssetUpdate() override {}
  std::unique_ptr<AssetSearchWorker> MakeSearchWorker() override {
    return std::make_unique<ThreadSearchWorker>(nullptr, 0, 0, &images);
  }
  void BuildSearchCriteria(KELSearchCriteria&) override {}
  void SetStatusText(const std::string&) override {}
  void PlaySound(const char*) override {}
  void ShowSelectionDetails() override {}
  void ShowMainWindow() override {}
  HomePanelAccess* Panels() override { return nullptr; }
  SearchDialogAccess* SearchDialog() override { return nullptr; }
  std::vector<KUID>& PendingThumbnails() override { return pending; }
  int LoadAssetPreview(const KUID&) override { return 0; }
  bool GetAssetDependencies(const KUID&, KUIDList&) override { return false; }
  void ResolveObsoleteKUIDs(KUIDList&) override {}
  DependenciesDialogAccess* DependenciesDialog() override { return nullptr; }
};

struct BenchViewWindow : MainViewWindow {
  void SelectAllRows() override {}
  void SelectNoRows() override {}
  void InvertSelection() override {}
  void ScrollToTop() override {}
  void ClearImageLists() override {}
  void SetReportStyle(bool) override {}
  void InstallHeaderArrows() override {}
  void RepaintCaption() override {}
  const KeywordIndex* RebuildStatusImages(int) override { return nullptr; }
  void InstallImageLists() override {}
  bool HasListWindow() const override { return true; }
  void RepaintList() override {}
};

// The longest stretch of work of the window's thread without handling its events: a timer of
// 1 ms beats on that thread, and between two beats the thread's own processor time is what it
// worked (time it was kept off the processor by other programs does not count; the longest wall
// time between beats, less the period, is kept beside it).
class StretchMeter {
 public:
  StretchMeter() {
    beat_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat_, &QTimer::timeout, [this] { Beat(); });
    beat_.start(1);
  }
  double Longest() {
    Beat();
    return longest_;
  }
  double LongestWall() {
    Beat();
    return longestWall_;
  }
  // What the thread was asked to do when it worked longest, and when it went longest between
  // two beats (working, waiting, or kept off the processor).
  const std::string& LongestPhase() const { return longestPhase_; }
  const std::string& LongestWallPhase() const { return longestWallPhase_; }
  // Names what the thread is asked to do from here on.
  void SetPhase(std::string phase) {
    Beat();
    phase_ = std::move(phase);
  }

 private:
  static double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
  }
  void Beat() {
    const auto now = Clock::now();
    const double cpu = ThreadSeconds();
    if (cpu - lastCpu_ > longest_) {
      longest_ = cpu - lastCpu_;
      longestPhase_ = phase_;
    }
    if (Seconds(last_, now) - 0.001 > longestWall_) {
      longestWall_ = Seconds(last_, now) - 0.001;
      longestWallPhase_ = phase_;
    }
    last_ = now;
    lastCpu_ = cpu;
  }

  QTimer beat_;
  Clock::time_point last_ = Clock::now();
  double lastCpu_ = ThreadSeconds();
  double longest_ = 0, longestWall_ = 0;
  std::string phase_ = "start", longestPhase_, longestWallPhase_;
};

// Runs the window thread's event loop until done() holds (checked every 5 ms).
template <typename Done>
void RunUntil(Done done) {
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  check.start(5);
  loop.exec();
}

// Runs one step on the window's thread from its event loop, so that the meter sees it.
template <typename Step>
void OnWindowThread(Step step) {
  bool ran = false;
  QTimer::singleShot(0, [&] {
    step();
    ran = true;
  });
  RunUntil([&] { return ran; });
}

void BM_WindowThread(benchmark::State& state) {
  FillIndex();
  App();
  double longest = 0, wall = 0;
  size_t rows = 0;
  for (auto _ : state) {
    qt::CListCtrlAssets list;
    const int columns[] = {kColumnType, kColumnName, kColumnAuthor, kColumnKUID, kColumnInstallTime,
                           kColumnModifyTime, kColumnRegion, kColumnEra, kColumnSize, kColumnRating};
    for (int id : columns) list.AddColumn(id, 100);
    list.resize(1024, 768);
    list.show();
    list.SetSortState(true, list.GetColumnIndex(kColumnName), true);
    BenchHost host;
    BenchViewWindow window;
    {
      MainAssetView view(list, host, window);
      StretchMeter meter;
      // The frame's idle timer collects, as in the program.
      QTimer idle;
      QObject::connect(&idle, &QTimer::timeout, [&] { view.CollectSearchResults(); });
      idle.start(kIdlePeriodMs);
      OnWindowThread([&] { view.ConnectToDatabase(); });
      meter.SetPhase("collect");
      RunUntil([&] { return view.Collections() > 0 && !list.IsSortRunning(); });
      rows = static_cast<size_t>(list.GetCount());
      for (int id : columns) {
        for (int click = 0; click < 2; ++click) {
          meter.SetPhase("sort by column " + std::to_string(id) + (click ? " descending" : " ascending"));
          OnWindowThread([&] { list.ColumnClick(list.GetColumnIndex(id)); });
          RunUntil([&] { return !list.IsSortRunning(); });
        }
      }
      QScrollBar* bar = list.ReportView()->verticalScrollBar();
      meter.SetPhase("scroll");
      for (int step = 0; step <= 20; ++step) {
        OnWindowThread([&] { bar->setValue(bar->maximum() * step / 20); });
        OnWindowThread([&] { list.ReportView()->viewport()->repaint(); });
      }
      idle.stop();
      longest = meter.Longest();
      wall = meter.LongestWall();
      state.SetLabel("longest while: " + meter.LongestPhase() + "; longest wall while: " + meter.LongestWallPhase());
      view.StopAssetThread();
    }
    state.SetIterationTime(longest);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["longest_ms"] = 1000 * longest;
  state.counters["longest_wall_ms"] = 1000 * wall;
}

// The peer: the window's thread sorting the same list by name itself, as a list did before it
// sorted in the background.
void BM_SortOnWindowThread(benchmark::State& state) {
  FillIndex();
  for (auto _ : state) {
    size_t count = 0;
    ResultBlock* block = Search(count);
    AssetListControl plain;
    plain.AddColumn(kColumnName, 100);
    plain.SetResultBlock(block);
    for (size_t i = 0; i < count; ++i) plain.AddItem(&(*block)[i], nullptr, false);
    plain.SetSortState(true, 0, true);
    const auto t0 = Clock::now();
    plain.Sort();
    state.SetIterationTime(Seconds(t0, Clock::now()));
    plain.RemoveAll();
    FreeDeferredBlocks();
  }
}

// A search panel that is always there.
struct ShownPanel : SearchWorkerOwner {
  bool SearchPanelExists() const override { return true; }
};

// The worker's stop halfway through the search (the time it takes is the benchmark's), and the
// whole search in the counters.
void BM_StopDuringSearch(benchmark::State& state) {
  FillIndex();
  ShownPanel panel;
  double whole = 0;
  for (auto _ : state) {
    auto* worker = new CQRLAssetThread();
    worker->SetOwner(&panel, 1);
    worker->SetRowOrder(kColumnName, true);
    worker->GetJob().SetCriteria(std::make_unique<KELSearchCriteria>());
    if (!worker->CreateThread(true) || !worker->ResumeThread()) {
      state.SkipWithError("no worker thread");
      break;
    }
    const auto t0 = Clock::now();
    worker->RequestSearch();
    while (!worker->ResultsReady()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    whole = Seconds(t0, Clock::now());
    ResultBlock::Destroy(worker->TakeResults());
    worker->RequestSearch();
    std::this_thread::sleep_for(std::chrono::duration<double>(whole / 2));
    const auto t1 = Clock::now();
    worker->StopSearchWorker();
    state.SetIterationTime(Seconds(t1, Clock::now()));
    FreeDeferredBlocks();
  }
  state.counters["whole_search_ms"] = whole * 1000;
}

BENCHMARK(BM_WorkerFill)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Collect)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sort)
    ->ArgsProduct({{kColumnName, kColumnAuthor, kColumnKUID, kColumnInstallTime, kColumnSize, kColumnRating}, {1, 0}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowThread)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortOnWindowThread)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopDuringSearch)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench_support::RunWithRatios(argc, argv,
                               {{"BM_WindowThread/iterations:1/manual_time", "BM_SortOnWindowThread/iterations:1/manual_time"}});
  std::filesystem::remove_all(Root());
  return 0;
}
