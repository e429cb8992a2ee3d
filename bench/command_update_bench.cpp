// One update of the asset context menu's rules over the main list's selection, on 300,000
// generated records in the process's asset index, against the configuration reads of the same
// selected rows. Reports ms per update and the ratio to the plain reads, measured in the same
// run on the same selection: the rules should add little beyond the reads they need.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "AssetIndexRows.h"
#include "CommandTestHost.h"
#include "commands/CommandRouter.h"
#include "commands/CommandTable.h"
#include "commands/FrameCommands.h"
#include "database/KELDatabase.h"
#include "search/KELAssetFiles.h"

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

// One pass of the configuration reads over the list's rows; its seconds.
double ReadPass(const gantrel_test::RecordingHost& host) {
  const auto start = std::chrono::steady_clock::now();
  for (const AssetListItem& item : host.list.rows) benchmark::DoNotOptimize(KELGetAssetConfig(item.kuid));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ConfigReads(benchmark::State& state) {
  FillIndex();
  gantrel_test::RecordingHost host;
  LoadSelection(host, static_cast<int>(state.range(0)));
  for (auto _ : state) state.SetIterationTime(ReadPass(host));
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
  // The peer on the same selection, outside the update's timed region: as many passes as the
  // updates ran (at most 50), so both are warm alike.
  const int passes = static_cast<int>(std::min<benchmark::IterationCount>(state.iterations(), 50));
  double readSeconds = 0;
  for (int i = 0; i < passes; ++i) readSeconds += ReadPass(host);
  const double reads = readSeconds * 1000.0 / passes;
  state.counters["ms_per_update"] = ms;
  state.counters["ms_per_reads"] = reads;
  state.counters["ratio_to_reads"] = reads > 0 ? ms / reads : 0.0;
}

BENCHMARK(BM_ConfigReads)->Arg(1)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContextMenuUpdate)->Arg(1)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
