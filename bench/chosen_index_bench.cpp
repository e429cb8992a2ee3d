// Reading an index file of 100,000 records whose KUIDs were chosen against a fixed slot hash (the
// low 18 bits of KUIDMix equal: one home slot in the 262,144 the reader reserves) beside one of
// 100,000 random KUIDs, in the same run, then finding every record and as many absent KUIDs of
// the same kind. The chosen file must cost about what the random one does: each benchmark
// reports records per second for both and the ratio chosen / random of the times (1: no
// difference), from each side's fastest iteration (the machine is shared; the fastest run is the
// one least disturbed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "IndexFileGenerator.h"
#include "brov/base/DynamicBuffer.h"
#include "files/TBuffer.h"
#include "index/AssetIndex.h"
#include "index/KELIndexFileTable.h"

namespace {

constexpr size_t kRecords = 100000;
constexpr int kChosenBits = 18;

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The KUIDs of one file and as many of the same kind that it does not hold.
struct KUIDSet {
  std::vector<KUID> held;
  std::vector<KUID> absent;
};

KUIDSet Chosen() {
  std::vector<KUID> all = fixtures::MixCollidingKUIDs(2 * kRecords, kChosenBits);
  // Held and absent alternate, so both spread over the same user ids.
  KUIDSet set;
  for (size_t i = 0; i < all.size(); ++i) (i % 2 ? set.absent : set.held).push_back(all[i]);
  return set;
}

KUIDSet Random() {
  std::vector<KUID> all = fixtures::RandomKUIDs(2 * kRecords, 88);
  KUIDSet set;
  for (size_t i = 0; i < all.size(); ++i) (i % 2 ? set.absent : set.held).push_back(all[i]);
  return set;
}

// An index file holding a generated record for each KUID.
struct IndexFile {
  KUIDSet kuids;
  Brov::DynamicBuffer bytes{0, 1 << 20};

  explicit IndexFile(KUIDSet set) : kuids(std::move(set)) {
    fixtures::PrivateIndex index;
    std::mt19937 rng(4093);
    for (const KUID& kuid : kuids.held) index.index.InsertRecord(fixtures::MakeRecord(rng, kuid));
    TBuffer stream(&bytes, false);
    index.index.WriteDatabase(stream);
  }
};

IndexFile& File(bool chosen) {
  static IndexFile random(Random());
  static IndexFile picked(Chosen());
  return chosen ? picked : random;
}

double ReadOnce(const IndexFile& file, AssetIndex& index) {
  TBuffer stream(const_cast<Brov::DynamicBuffer*>(&file.bytes), false);
  stream.Seek(0, 0);
  const auto t0 = Clock::now();
  const bool read = index.ReadDatabase(stream);
  const auto t1 = Clock::now();
  benchmark::DoNotOptimize(read);
  return Seconds(t0, t1);
}

double FindAll(const IndexFile& file, AssetIndex& index, size_t& found) {
  const auto t0 = Clock::now();
  for (size_t i = 0; i < kRecords; ++i) {
    found += index.FindAsset(file.kuids.held[i]) != nullptr;
    found += index.FindAsset(file.kuids.absent[i]) != nullptr;
  }
  const auto t1 = Clock::now();
  return Seconds(t0, t1);
}

void Report(benchmark::State& state, double chosen, double random, double operations) {
  state.counters["chosen_per_s"] = operations / chosen;
  state.counters["random_per_s"] = operations / random;
  state.counters["chosen_over_random"] = chosen / random;
}

void BM_ReadIndex(benchmark::State& state) {
  const IndexFile& chosen = File(true);
  const IndexFile& random = File(false);
  fixtures::PrivateIndex a, b;
  double bestChosen = 1e9, bestRandom = 1e9;
  for (auto _ : state) {
    const double r = ReadOnce(random, a.index);
    const double c = ReadOnce(chosen, b.index);
    bestRandom = std::min(bestRandom, r);
    bestChosen = std::min(bestChosen, c);
    state.SetIterationTime(r + c);
  }
  if (a.index.GetRecordCount() != kRecords || b.index.GetRecordCount() != kRecords)
    state.SkipWithError("index file not read back");
  Report(state, bestChosen, bestRandom, kRecords);
}

void BM_FindAsset(benchmark::State& state) {
  const IndexFile& chosen = File(true);
  const IndexFile& random = File(false);
  fixtures::PrivateIndex a, b;
  ReadOnce(random, a.index);
  ReadOnce(chosen, b.index);
  double bestChosen = 1e9, bestRandom = 1e9;
  size_t found = 0;
  for (auto _ : state) {
    const double r = FindAll(random, a.index, found);
    const double c = FindAll(chosen, b.index, found);
    bestRandom = std::min(bestRandom, r);
    bestChosen = std::min(bestChosen, c);
    state.SetIterationTime(r + c);
  }
  benchmark::DoNotOptimize(found);
  if (found != state.iterations() * 2 * kRecords) state.SkipWithError("records not found");
  Report(state, bestChosen, bestRandom, 2.0 * kRecords);
}

BENCHMARK(BM_ReadIndex)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAsset)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
