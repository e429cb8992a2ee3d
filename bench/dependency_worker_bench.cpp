// The download list's dependency worker on long lists: the worker's steps (without the pause
// it takes between two look-ups) resolving every row of a list of 10,000 and 30,000 waiting
// rows, each looked up in the local database, which answers no dependencies; and 10,000
// dependency rows added under the top row of a 30,000-row list, as the worker adds a reply's
// entries (the row looked up found again by its KUID, then the entry added with the duplicate
// check).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "downloads/Transfers.h"
#include "lists/AssetListControl.h"
#include "lists/CContentLabelItem.h"
#include "panels/CQRLDependencyExpander.h"
#include "panels/PanelAssetLookups.h"
#include "panels/PanelWorkerHost.h"

namespace {

using namespace gantrel;

// A database that knows no dependency of any asset.
struct NoDependencies : PanelAssetLookups {
  bool ReadReply(const std::string&, TagContainer&) override { return false; }
  void ParseReply(const TagContainer&, std::vector<DependencyRecord>&) override {}
  std::vector<KUID> GetDependencies(const KUID&) override { return {}; }
  bool HasMissingDependencies(const KUID&, bool) override { return false; }
  bool IsInstalled(const KUID&) override { return false; }
  bool IsArchived(const KUID&) override { return false; }
  void Fill(CContentLabelItem& row, const KUID& kuid) override { row.kuid = kuid; }
};

struct QuietHost : PanelWorkerHost {
  void SetStatusText(const std::string&) override {}
  void SetStateText(const std::string&) override {}
  void PostToPanel(uint32_t, intptr_t) override {}
  void PostToList(uint32_t, intptr_t) override {}
  void RedrawItem(int) override {}
  void UpdateItemCount() override {}
  void RefreshInMainView(const KUID&) override {}
  void ConnectionProblem(uint32_t) override {}
};

struct NoTransfers : Transfers {
  Transfer* OpenDownload(const URI&, uint32_t) override { return nullptr; }
  void CloseDownload(Transfer*) override {}
  void RemoveCacheEntry(const URI&) override {}
};

void FillWaitingRows(AssetListControl& list, int count) {
  for (int i = 0; i < count; ++i) {
    auto* row = new CContentLabelItem;
    row->kuid = KUID(4000, i, 0);
    row->NeedsDependantLookup = true;
    row->PerformLocalDependantLookup = true;
    list.AddItem(row, nullptr, false);
  }
}

void BM_WorkerResolvesEveryRow(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  NoDependencies lookups;
  QuietHost host;
  NoTransfers transfers;
  for (auto _ : state) {
    state.PauseTiming();
    AssetListControl list;
    FillWaitingRows(list, count);
    CQRLDependencyExpander worker(host, transfers, lookups, "127.0.0.1:1");
    worker.AttachList(&list);
    state.ResumeTiming();
    int steps = 0;
    while (worker.Step() != CQRLDependencyExpander::kWaitForWork) ++steps;
    benchmark::DoNotOptimize(steps);
    state.PauseTiming();
    if (steps != count) state.SkipWithError("the worker did not look up every row once");
    worker.DetachList();
    list.RemoveAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_WorkerResolvesEveryRow)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_DependencyRowsUnderTopRow(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  constexpr int kAdded = 10000;
  for (auto _ : state) {
    state.PauseTiming();
    AssetListControl list;
    list.SetTreeMode(true);
    for (int i = 0; i < count; ++i) {
      auto* row = new CContentLabelItem;
      row->kuid = KUID(2000, i, 0);
      list.AddItem(row, nullptr, false);
    }
    const KUID top = list.GetItem(0)->kuid;
    state.ResumeTiming();
    for (int i = 0; i < kAdded; ++i) {
      auto* row = new CContentLabelItem;
      row->kuid = KUID(3000, i, 0);
      AssetListControl::AddOutcome outcome = AssetListControl::AddOutcome::Refused;
      if (CContentLabelItem* parent = list.FindVersion(top)) list.AddItem(row, parent, true, &outcome);
      if (outcome != AssetListControl::AddOutcome::Added) delete row;
    }
    list.UpdateItemCount();
    benchmark::DoNotOptimize(list.GetCount());
    state.PauseTiming();
    if (list.GetCount() != count + kAdded) state.SkipWithError("rows were refused");
    list.RemoveAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kAdded);
}
BENCHMARK(BM_DependencyRowsUnderTopRow)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
