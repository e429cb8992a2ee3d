// The main list's search run again with every row selected: the list's selection remembered by
// the assets it names, the list emptied, the new rows handed over in one step, the selection put
// back over them and shown in the report view, as the search does it (the rows in a block of
// results, as the search's worker hands them over). At 2,000, 20,000 and
// 300,000 rows; putting back a selection is one pass over the rows and the versions remembered,
// so ten times the rows cost about ten times as much.
#include "lists/AssetColumns.h"
#include "lists/AssetListControl.h"
#include "lists/CContentLabelItem.h"
#include "lists/ResultBlock.h"

#include "lists/CListCtrlAssets.h"
#include "support/OffscreenApp.h"
#include "support/RatioReporter.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace gantrel;
using Clock = std::chrono::steady_clock;

QApplication* App() { return benchsupport::OffscreenApp(); }

// The rows of one run of the search as the worker hands them over: one block of results, its
// rows in a shuffled order (the worker's sort; a fixed seed per run), every asset of the list in
// the same version, as a search run again lists them.
struct Results {
  ResultBlock* block = nullptr;
  std::vector<CContentLabelItem*> rows;
};
Results MakeRows(int count, unsigned seed) {
  Results results;
  results.block = ResultBlock::Create(static_cast<size_t>(count));
  results.rows.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    CContentLabelItem& item = (*results.block)[static_cast<size_t>(i)];
    item.kuid = KUID(1000 + i % 97, i, i % 3);
    item.info.name = ("Asset " + std::to_string(i)).c_str();
    results.rows.push_back(&item);
  }
  std::shuffle(results.rows.begin(), results.rows.end(), std::mt19937(seed));
  return results;
}

void BM_SearchAgainAllSelected(benchmark::State& state) {
  App();
  const int count = static_cast<int>(state.range(0));
  qt::CListCtrlAssets list;
  list.AddColumn(kColumnName, 200);
  list.AddColumn(kColumnSize, 80);
  Results first = MakeRows(count, 1);
  list.SetRows(first.block, std::move(first.rows));
  list.UpdateItemCount();
  list.resize(1024, 768);
  list.show();
  QApplication::processEvents();
  list.ShowRowsState();
  list.SelectAll();
  list.ShowRowsState();
  unsigned seed = 2;
  for (auto _ : state) {
    Results results = MakeRows(count, seed++);
    const auto t0 = Clock::now();
    const RememberedSelection remembered = list.RememberSelection();
    list.RemoveAll();
    list.SetRows(results.block, std::move(results.rows));
    list.UpdateItemCount();
    list.RestoreSelection(remembered);
    list.ShowRowsState();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    // The block the list showed before is freed later, off the window's thread, as in the program.
    FreeDeferredBlocks();
  }
  if (list.GetSelectedCount() != count || list.ReportView()->selectionModel()->selectedRows().size() != count)
    state.SkipWithError("the selection was not put back");
  list.RemoveAll();
  FreeDeferredBlocks();
}

BENCHMARK(BM_SearchAgainAllSelected)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(300000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RunWithRatios(argc, argv,
                                      {{"BM_SearchAgainAllSelected/20000/iterations:5/manual_time",
                                        "BM_SearchAgainAllSelected/2000/iterations:5/manual_time"},
                                       {"BM_SearchAgainAllSelected/300000/iterations:5/manual_time",
                                        "BM_SearchAgainAllSelected/20000/iterations:5/manual_time"}});
}
