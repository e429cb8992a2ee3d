// Lists of KUIDs that take each KUID once, at 10,000 and 100,000 entries: the dependencies of an
// asset whose configuration names N of them, the closure of a chain of N assets each needing the
// next and the first, and a version reply of N entries naming N providers. Every KUID is met for
// the first time, so a look-up that searched the list would walk all of it: linear building makes
// the larger list cost about ten times the smaller.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "database/KELDatabase.h"
#include "search/KELDependencyQueries.h"
#include "search/KELDependencyTable.h"
#include "service/AssetVersionReply.h"
#include "support/KeepFreedMemory.h"
#include "tags/TagContainer.h"

namespace {

const bool kKeptFreedMemory = benchsupport::KeepFreedMemory();

const KUID kAsset(90, 1, 0);

KUID Numbered(int32_t user, int n) { return KUID(user, n, 0); }

// The process's index holds only the dependency pairs the benchmark sets.
void EmptyIndex() {
  AssetIndex& index = KELGetAssetIndex();
  index.Clear();
  index.SetUnchanged();
  index.TakePendingChangeFlags();
}

void BM_AssetDependencies(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  EmptyIndex();
  KUIDList named;
  for (int i = 0; i < count; ++i) named.Add(Numbered(91, i));
  KELGetAssetIndex().GetDependencyTable().SetDependencies(kAsset, named);
  for (auto _ : state) {
    KUIDList list;
    KELGetAssetDependencies(kAsset, list);
    if (list.Count() != static_cast<uint32_t>(count)) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(list.Count());
  }
  EmptyIndex();
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_DependencyClosure(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  EmptyIndex();
  KELDependencyTable& table = KELGetAssetIndex().GetDependencyTable();
  for (int i = 0; i < count; ++i) {
    KUIDList list;
    list.Add(Numbered(92, i + 1));
    list.Add(Numbered(92, 0));
    table.SetDependencies(Numbered(92, i), list);
  }
  for (auto _ : state) {
    KUIDList all, lacking;
    KELGetDependencyClosure(Numbered(92, 0), all, lacking);
    if (all.Count() != static_cast<uint32_t>(count + 1)) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(lacking.Count());
  }
  EmptyIndex();
  state.SetItemsProcessed(state.iterations() * count);
}

// A reply of N entries, each naming a provider the index lacks.
const TagContainer& Reply(int count) {
  static std::map<int, TagContainer> replies;
  TagContainer& reply = replies[count];
  if (!reply.IsNull()) return reply;
  reply.Create();
  for (int n = 0; n < count; ++n) {
    TagContainer entry;
    entry.Create();
    entry.SetKUID("requires", Numbered(93, n));
    entry.SetKUID("latest-version", Numbered(94, n));
    entry.SetInt("latest-version-size", 1000);
    entry.SetString("latest-version-path", "http://127.0.0.1/get/x.cdp");
    entry.SetString("asset-name", "Provider");
    entry.SetString("result", "ok");
    reply.SetSubContainer(std::to_string(n).c_str(), entry);
  }
  return reply;
}

void BM_VersionReply(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  EmptyIndex();
  const TagContainer& reply = Reply(count);
  for (auto _ : state) {
    AssetVersionReplyList entries;
    KELParseAssetVersionReply(reply, entries);
    if (entries.Count() != static_cast<uint32_t>(count)) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(entries.Count());
  }
  EmptyIndex();
  state.SetItemsProcessed(state.iterations() * count);
}

}  // namespace

BENCHMARK(BM_AssetDependencies)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DependencyClosure)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VersionReply)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
