// One update of the asset context menu's rules over the main list's selection, on 300,000
// generated records in the process's asset index, against the configuration reads of the same
// selected rows. Reports ms per update and the ratio to the plain reads (counters of the
// update runs): the rules should add little beyond the reads they need.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

#include "AssetIndexRows.h"
#include "CommandRouter.h"
#include "CommandTable.h"
#include "CommandTestHost.h"
#include "FrameCommands.h"
#include "KELAssetFiles.h"
#include "KELDatabase.h"

namespace {

using namespace gantrel;

void FillIndex() {
  static bool filled = [] {
    AssetIndex& index = KELGetAssetIndex();
    for (const AssetIndexRec& row : GeneratedAssetRows()) index.InsertRecord(new AssetIndexRec(row));
    index.SortIndex();
    return true;
  }();
  (void)filled;
}

// A main list of the first `count` generated assets, all selected.
void LoadSelection(gantrel_test::RecordingHost& host, int count) {
  std::vector<KUID> kuids;
  for (int i = 0; i < count; ++i) kuids.push_back(GeneratedAssetRows()[static_cast<size_t>(i)].kuid);
  host.list.Load(kuids);
  host.list.SelectAll();
}

std::map<int, double>& PlainReadMs() {
  static std::map<int, double> ms;
  return ms;
}

void BM_ConfigReads(benchmark::State& state) {
  FillIndex();
  gantrel_test::RecordingHost host;
  LoadSelection(host, static_cast<int>(state.range(0)));
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const AssetListItem& item : host.list.rows) benchmark::DoNotOptimize(KELGetAssetConfig(item.kuid));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  PlainReadMs()[static_cast<int>(state.range(0))] = total * 1000.0 / static_cast<double>(state.iterations());
}

void BM_ContextMenuUpdate(benchmark::State& state) {
  FillIndex();
  gantrel_test::RecordingHost host;
  FrameCommands frame(host);
  CommandRouter router;
  router.SetChain({&frame});
  const int selected = static_cast<int>(state.range(0));
  LoadSelection(host, selected);
  const std::vector<int> ids = MenuCommandIds(*LoadProgramMenu(kAssetContextMenu));
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int id : ids) benchmark::DoNotOptimize(router.StateOf(id));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  const double ms = total * 1000.0 / static_cast<double>(state.iterations());
  const double reads = PlainReadMs()[selected];
  state.counters["ms_per_update"] = ms;
  if (reads > 0) state.counters["ratio_to_reads"] = ms / reads;
}

BENCHMARK(BM_ConfigReads)->Arg(1)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContextMenuUpdate)->Arg(1)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
