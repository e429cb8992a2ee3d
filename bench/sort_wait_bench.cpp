// The window's longest wait while a long list is sorted: 300,000 rows named in no order, 10,000 of
// them chosen, the current row and the anchor on chosen rows, sorted by name one way and then the
// other as a click on the Name header sorts them (in the background), and shown again. The window's
// thread runs its event loop with a timer that ticks every millisecond; the longest gap between two
// ticks, from the click until the new order is shown, is how long the window stood still (the
// benchmark's time). The sort's whole time, from the click until the order is shown, is a counter.
// The goal: at most 50 ms of wait at 300,000 rows.
#include "lists/AssetColumns.h"
#include "lists/AssetListControl.h"
#include "lists/CContentLabelItem.h"

#include "lists/CListCtrlAssets.h"
#include "support/OffscreenApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace gantrel;

constexpr int kRows = 300000;
constexpr int kSelected = 10000;

QApplication* App() { return benchsupport::OffscreenApp(); }

std::vector<CContentLabelItem*> MakeRows() {
  std::mt19937 random(7);
  std::vector<CContentLabelItem*> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    auto* item = new CContentLabelItem();
    item->kuid = KUID(1000 + i % 97, i, 0);
    item->info.name = ("Asset " + std::to_string(random() % 1000000) + " " + std::to_string(i)).c_str();
    rows.push_back(item);
  }
  return rows;
}

void BM_SortWindowWait(benchmark::State& state) {
  App();
  qt::CListCtrlAssets list;
  list.AddColumn(kColumnName, 200);
  list.AddColumn(kColumnSize, 80);
  list.SetRows(nullptr, MakeRows());
  list.UpdateItemCount();
  list.resize(1024, 768);
  list.show();
  // Every 30th row chosen, the anchor on the second of them and the current row on the third.
  const int step = kRows / kSelected;
  list.ShowRowsState();
  list.Click(step);
  for (int n = 0; n < kSelected; ++n) list.SelectRow(n * step, true);
  list.SetCurrentRow(2 * step);
  list.ReportView()->scrollTo(list.ItemModel()->index(kRows / 2, 0), QAbstractItemView::PositionAtTop);
  QApplication::processEvents();
  list.ShowRowsState();
  double longestMs = 0, totalMs = 0;
  for (auto _ : state) {
    const CContentLabelItem* anchor = list.GetRowItem(list.GetAnchorRow());
    const CContentLabelItem* current = list.GetRowItem(list.GetCurrentRow());
    QEventLoop loop;
    QElapsedTimer clock;
    QTimer ticks;
    double longest = 0;
    qint64 last = -1;
    int quietTicks = 0;
    bool clicked = false;
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      if (last >= 0) longest = std::max(longest, static_cast<double>(now - last) / 1e6);
      last = clock.nsecsElapsed();
      // The order is in and shown: a few quiet ticks more, for what the showing posted.
      if (clicked && !list.IsSortRunning() && ++quietTicks >= 20) loop.quit();
    });
    QTimer::singleShot(0, [&] {
      list.ColumnClick(0);  // the click itself counts in the wait
      clicked = true;
    });
    clock.start();
    ticks.start();
    loop.exec();
    ticks.stop();
    const double total = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    state.SetIterationTime(longest / 1000.0);
    longestMs = std::max(longestMs, longest);
    totalMs += total;
    // The choice stays with its rows, shown at once where they now stand.
    if (list.GetSelectedCount() != kSelected ||
        list.ReportView()->selectionModel()->selectedRows().size() != kSelected ||
        list.GetRowItem(list.GetAnchorRow()) != anchor || list.GetRowItem(list.GetCurrentRow()) != current ||
        list.ReportView()->selectionModel()->currentIndex().row() != list.GetCurrentRow())
      state.SkipWithError("the selection was not carried");
  }
  state.counters["longest_ms"] = longestMs;
  state.counters["sort_ms"] = benchmark::Counter(totalMs, benchmark::Counter::kAvgIterations);
  list.RemoveAll();
}

BENCHMARK(BM_SortWindowWait)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
