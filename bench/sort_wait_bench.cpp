// The window's longest wait while a long list is sorted: 300,000 rows named in no order, 10,000 of
// them chosen, the current row and the anchor on chosen rows, sorted by name one way and then the
// other as a click on the Name header sorts them (in the background), and shown again, in the report
// view (argument 0) and in the thumbnail view (argument 1). The window's
// thread runs its event loop with a timer that ticks every millisecond; the longest gap between two
// ticks, from the click until the new order is shown, is how long the window stood still (the
// benchmark's time). The sort's whole time, from the click until the order is shown, is a counter,
// and so is the window thread's processor time within its longest wait (what the wait cost the
// window itself, apart from the time a loaded machine gave other threads meanwhile).
// The goal: at most 50 ms of wait at 300,000 rows.
#include "lists/AssetColumns.h"
#include "lists/AssetListControl.h"
#include "lists/CContentLabelItem.h"

#include "lists/CListCtrlAssets.h"
#include "support/OffscreenApp.h"
#include "support/UnorderedRows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace gantrel;

constexpr int kRows = 300000;
constexpr int kSelected = 10000;

QApplication* App() { return benchsupport::OffscreenApp(); }

// The rows Qt's selection model shows chosen, from its ranges (selectedRows compares each row with
// every range).
int ShownChosen(qt::CListCtrlAssets& list) {
  int rows = 0;
  for (const QItemSelectionRange& range : list.ReportView()->selectionModel()->selection()) rows += range.height();
  return rows;
}

// The list shown with its rows, every 30th row chosen, the anchor on the second of them and the
// current row on the third.
void ShowChosenRows(qt::CListCtrlAssets& list) {
  list.AddColumn(kColumnName, 200);
  list.AddColumn(kColumnSize, 80);
  list.SetRows(nullptr, benchsupport::UnorderedRows(kRows));
  list.UpdateItemCount();
  list.resize(1024, 768);
  list.show();
  const int step = kRows / kSelected;
  list.ShowRowsState();
  list.Click(step);
  for (int n = 0; n < kSelected; ++n) list.SelectRow(n * step, true);
  list.SetCurrentRow(2 * step);
}

// This thread's processor time, in ms: what a step costs the window's thread, apart from the
// time a loaded machine gives its processor to other threads meanwhile.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void BM_SortWindowWait(benchmark::State& state) {
  App();
  qt::CListCtrlAssets list;
  ShowChosenRows(list);
  // Argument 1: in the thumbnail view.
  if (state.range(0) == 1) list.SetView(qt::CListCtrlAssets::View::Icon);
  list.CurrentView()->scrollTo(list.ItemModel()->index(kRows / 2, 0), QAbstractItemView::PositionAtTop);
  QApplication::processEvents();
  list.ShowRowsState();
  double longestMs = 0, longestCpuMs = 0, totalMs = 0;
  for (auto _ : state) {
    const CContentLabelItem* anchor = list.GetRowItem(list.GetAnchorRow());
    const CContentLabelItem* current = list.GetRowItem(list.GetCurrentRow());
    QEventLoop loop;
    QElapsedTimer clock;
    QTimer ticks;
    double longest = 0, longestCpu = 0, lastCpu = 0;
    qint64 last = -1;
    int quietTicks = 0;
    bool clicked = false;
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      const double cpu = ThreadCpuMs();
      if (last >= 0 && static_cast<double>(now - last) / 1e6 > longest) {
        longest = static_cast<double>(now - last) / 1e6;
        longestCpu = cpu - lastCpu;
      }
      last = clock.nsecsElapsed();
      lastCpu = ThreadCpuMs();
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
    if (longest > longestMs) {
      longestMs = longest;
      longestCpuMs = longestCpu;
    }
    totalMs += total;
    // The choice stays with its rows, shown at once where they now stand.
    if (list.GetSelectedCount() != kSelected || ShownChosen(list) != kSelected ||
        list.GetRowItem(list.GetAnchorRow()) != anchor || list.GetRowItem(list.GetCurrentRow()) != current ||
        list.ReportView()->selectionModel()->currentIndex().row() != list.GetCurrentRow())
      state.SkipWithError("the selection was not carried");
  }
  state.counters["longest_ms"] = longestMs;
  state.counters["longest_cpu_ms"] = longestCpuMs;
  state.counters["sort_ms"] = benchmark::Counter(totalMs, benchmark::Counter::kAvgIterations);
  list.RemoveAll();
}

// The same hand-over step by step: the order put in (ApplyWorkedOutOrder) and the rows shown
// again (ShowRowsState), each timed on its own once the sorting thread is done, by the clock
// (apply_ms, show_ms) and by this thread's processor time (apply_cpu_ms, show_cpu_ms).
void BM_SortHandOverSteps(benchmark::State& state) {
  App();
  qt::CListCtrlAssets list;
  ShowChosenRows(list);
  QApplication::processEvents();
  list.ShowRowsState();
  double applyMs = 0, showMs = 0, applyCpuMs = 0, showCpuMs = 0;
  for (auto _ : state) {
    list.ColumnClick(0);
    QElapsedTimer clock;
    double apply = 0, applyCpu = 0;
    // Asked until the sorting thread is done (the window's own word of it waits in its queue).
    for (bool applied = false; !applied && list.IsSortRunning();) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      clock.start();
      const double cpu = ThreadCpuMs();
      applied = list.ApplyWorkedOutOrder();
      applyCpu = ThreadCpuMs() - cpu;
      apply = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    clock.start();
    const double cpu = ThreadCpuMs();
    list.ShowRowsState();
    const double showCpu = ThreadCpuMs() - cpu;
    const double show = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    state.SetIterationTime((apply + show) / 1000.0);
    applyMs = std::max(applyMs, apply);
    showMs = std::max(showMs, show);
    applyCpuMs = std::max(applyCpuMs, applyCpu);
    showCpuMs = std::max(showCpuMs, showCpu);
  }
  state.counters["apply_ms"] = applyMs;
  state.counters["show_ms"] = showMs;
  state.counters["apply_cpu_ms"] = applyCpuMs;
  state.counters["show_cpu_ms"] = showCpuMs;
  list.RemoveAll();
}

BENCHMARK(BM_SortWindowWait)->Arg(0)->Arg(1)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortHandOverSteps)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
