// The main list's sort with a selection: 300,000 rows sorted by name, one way and then the
// other, and shown again in the report view (its selection, focus row and scroll position set
// from the rows), with 10,000 rows selected against none. The selection is carried by the rows,
// so the sort with it costs what the sort alone costs, plus one pass to show it.
#include "lists/AssetColumns.h"
#include "lists/AssetListControl.h"
#include "lists/CContentLabelItem.h"

#include "lists/CListCtrlAssets.h"
#include "support/RatioReporter.h"
#include "support/OffscreenApp.h"
#include "support/UnorderedRows.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <chrono>
#include <climits>
#include <string>
#include <vector>

namespace {

using namespace gantrel;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 300000;
constexpr int kSelected = 10000;

QApplication* App() { return benchsupport::OffscreenApp(); }

void BM_SortShown(benchmark::State& state) {
  App();
  const int selected = static_cast<int>(state.range(0));
  qt::CListCtrlAssets list;
  list.AddColumn(kColumnName, 200);
  list.AddColumn(kColumnSize, 80);
  list.SetBackgroundSortRows(INT_MAX);  // sorted on this thread, to be timed whole
  list.SetRows(nullptr, benchsupport::UnorderedRows(kRows));
  list.UpdateItemCount();
  list.resize(1024, 768);
  list.show();
  // Every 30th row selected, the focus on one of them and the view scrolled to the middle.
  const int step = selected > 0 ? kRows / selected : 0;
  for (int n = 0; n < selected; ++n) list.SelectRow(n * step, true);
  if (selected > 0) list.SetCurrentRow(step);
  list.ReportView()->scrollTo(list.ItemModel()->index(kRows / 2, 0), QAbstractItemView::PositionAtTop);
  QApplication::processEvents();
  list.ShowRowsState();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    list.ColumnClick(0);
    list.ShowRowsState();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  if (list.GetSelectedCount() != selected || list.ReportView()->selectionModel()->selectedRows().size() != selected)
    state.SkipWithError("the selection was not carried");
  list.RemoveAll();
}

BENCHMARK(BM_SortShown)->Arg(0)->Arg(kSelected)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RunWithRatios(
      argc, argv, {{"BM_SortShown/10000/iterations:6/manual_time", "BM_SortShown/0/iterations:6/manual_time"}});
}
