// The download list's rows as a saved list of 10,000 and 100,000 rows reaches them: each row
// finds its parent by KUID and is added with the duplicate check, a parent followed by its
// dependency rows, every tenth KUID a repeat that the list refuses (the steps the queue's
// LoadList takes for each saved row). Then a server reply's entries added under one row in the
// middle of a long list, and the finished rows removed from the end as the queue does.
#include <benchmark/benchmark.h>

#include <vector>

#include "lists/AssetListControl.h"
#include "lists/CContentLabelItem.h"

namespace {

using namespace gantrel;

struct SavedRow {
  KUID kuid;
  KUID parent;  // the null KUID for a top row
};

// Rows of a saved list: groups of one top row and four rows under it.
std::vector<SavedRow> SavedRows(int count) {
  std::vector<SavedRow> rows;
  rows.reserve(static_cast<size_t>(count));
  KUID top;
  for (int i = 0; i < count; ++i) {
    // Every tenth row repeats an earlier asset in another version.
    const int content = i % 10 == 9 ? i / 2 : i;
    const KUID kuid(1000 + content % 7, content, i % 10 == 9 ? 3 : 0);
    if (i % 5 == 0) {
      top = kuid;
      rows.push_back({kuid, KUID()});
    } else {
      rows.push_back({kuid, top});
    }
  }
  return rows;
}

void LoadSavedRows(AssetListControl& list, const std::vector<SavedRow>& rows) {
  for (const SavedRow& saved : rows) {
    auto* row = new CContentLabelItem;
    row->kuid = saved.kuid;
    CContentLabelItem* parent = saved.parent.IsNull() ? nullptr : list.FindAnyVersion(saved.parent);
    AssetListControl::AddOutcome outcome = AssetListControl::AddOutcome::Refused;
    list.AddItem(row, parent, true, &outcome);
    if (outcome != AssetListControl::AddOutcome::Added) delete row;
  }
  list.UpdateItemCount();
}

void BM_LoadSavedList(benchmark::State& state) {
  const std::vector<SavedRow> rows = SavedRows(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    AssetListControl list;
    list.SetTreeMode(true);
    LoadSavedRows(list, rows);
    benchmark::DoNotOptimize(list.GetCount());
    state.PauseTiming();
    list.RemoveAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadSavedList)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A reply of range(0) entries added under a top row in the middle of a list of as many rows,
// as the dependency expander adds them: the context row looked up, then the entry with the
// duplicate check; every tenth entry is already in the list.
void BM_AddReplyEntries(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    AssetListControl list;
    for (int i = 0; i < count; ++i) {
      auto* row = new CContentLabelItem;
      row->kuid = KUID(2000, i, 0);
      list.AddItem(row, nullptr, false);
    }
    CContentLabelItem* context = list.GetItem(count - 10);
    state.ResumeTiming();
    for (int i = 0; i < count; ++i) {
      auto* row = new CContentLabelItem;
      row->kuid = i % 10 == 0 ? KUID(2000, i, 1) : KUID(3000, i, 0);
      AssetListControl::AddOutcome outcome = AssetListControl::AddOutcome::Refused;
      if (list.IndexOfAnyVersion(context) >= 0) list.AddItem(row, context, true, &outcome);
      if (outcome != AssetListControl::AddOutcome::Added) delete row;
    }
    benchmark::DoNotOptimize(list.GetCount());
    state.PauseTiming();
    list.RemoveAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddReplyEntries)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
