// The asset list on a generated installation of 300,000 assets (authors named in the profile
// table, as in a real installation): the search worker's fill against a bare search
// and summary loop, the view's collect against a vector and a stable sort of the names, the
// list's sorts against stable sorts of plain keys, and one paint of the report view at 300,000
// rows against 300 rows.
#include "AssetIndex.h"
#include "InstallationGenerator.h"
#include "AssetListControl.h"
#include "CContentLabelItem.h"
#include "CQRLAssetInteraction.h"
#include "KELAssetAttributes.h"
#include "KELDatabase.h"
#include "KELDownloadService.h"
#include "KELSearchCriteria.h"
#include "ResultBlock.h"
#include "RootPath.h"
#include "platform/CodePage.h"

#include "CListCtrlAssets.h"

#include <QApplication>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace gantrel;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

const std::string& Root() {
  static const std::string root = [] {
    const std::string path = "/tmp/asset_list_bench_" + std::to_string(getpid()) + "/";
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

double PaintOnce(int rows, bool end) {
  static int argc = 1;
  static char name[] = "asset_list_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  (void)app;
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

BENCHMARK(BM_WorkerFill)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Collect)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sort)
    ->ArgsProduct({{kColumnName, kColumnAuthor, kColumnKUID, kColumnInstallTime, kColumnSize, kColumnRating}, {1, 0}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Root());
  return 0;
}
