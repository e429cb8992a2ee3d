// The engine containers against the standard ones, in the same run:
//  - Find in a 4093-bucket HashTable of 100,000 records keyed by a three-field asset key, against
//    std::unordered_map with the same hash;
//  - Add of 1,000,000 pointers to a FastDynamicArray with 512 items a chunk and a full iteration,
//    against std::vector.
// Prints ns per operation (per Find; per added and visited item) and, at the end, the ratios.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "brov/base/FastDynamicArray.h"
#include "brov/base/HashTable.h"

namespace {

// The first three fields form the key. The payload is the record's index and takes no part in
// hashing or comparison.
struct AssetRecord {
  int32_t user;
  int32_t content;
  int32_t version;
  int32_t payload;
};

struct AssetKey {
  struct Key {
    int32_t user, content, version;
    bool operator==(const Key& other) const {
      return user == other.user && content == other.content && version == other.version;
    }
  };
  static Key KeyOf(const AssetRecord* r) { return {r->user, r->content, r->version}; }
  // The casts come before the shift so that high bits drop off in unsigned arithmetic. User 5,
  // content 3, version 1 gives 96 ^ 5 ^ 1 = 100.
  static uint32_t Hash(const Key& k) {
    return (static_cast<uint32_t>(k.content) << 5) ^ static_cast<uint32_t>(k.user) ^ static_cast<uint32_t>(k.version);
  }
  static bool Equal(const Key& a, const Key& b) { return a == b; }
};

struct StdKeyHash {
  size_t operator()(const AssetKey::Key& k) const { return AssetKey::Hash(k); }
};

constexpr int kRecords = 100000;
constexpr int kPointers = 1000000;

// Built once, on the first call, and unchanged afterwards, so both containers can hold pointers
// into it. The fixed seed gives the same keys in every run, and the braces draw user, content and
// version in that order.
const std::vector<AssetRecord>& Records() {
  static const std::vector<AssetRecord> records = [] {
    std::vector<AssetRecord> r;
    std::mt19937 rng(42);
    for (int i = 0; i < kRecords; ++i)
      r.push_back({static_cast<int32_t>(rng() % 500000), static_cast<int32_t>(rng() % 200000),
                   static_cast<int32_t>(rng() % 128), i});
    return r;
  }();
  return records;
}

void BM_HashTableFind(benchmark::State& state) {
  const auto& records = Records();
  Brov::HashTable<const AssetRecord*, AssetKey> table(4093);
  // Filling happens before the timed loop, so only the look-ups are measured.
  for (const AssetRecord& r : records) table.Insert(&r);
  size_t i = 0;
  for (auto _ : state) {
    auto it = table.Find(AssetKey::KeyOf(&records[i]));
    benchmark::DoNotOptimize(*it);
    // Walks the records in insertion order and wraps round. Every key looked up was inserted, so
    // the result can be dereferenced without a check for the end.
    if (++i == records.size()) i = 0;
  }
}
BENCHMARK(BM_HashTableFind);

void BM_UnorderedMapFind(benchmark::State& state) {
  const auto& records = Records();
  std::unordered_map<AssetKey::Key, const AssetRecord*, StdKeyHash> map;
  // Only a starting size: the map rehashes by itself as the records go in.
  map.reserve(4093);
  for (const AssetRecord& r : records) map.emplace(AssetKey::KeyOf(&r), &r);
  size_t i = 0;
  for (auto _ : state) {
    auto it = map.find(AssetKey::KeyOf(&records[i]));
    benchmark::DoNotOptimize(it->second);
    if (++i == records.size()) i = 0;
  }
}
BENCHMARK(BM_UnorderedMapFind);

void BM_ChunkedListAddIterate(benchmark::State& state) {
  for (auto _ : state) {
    // Constructed inside the loop, so its allocations and its destruction count in the time.
    Brov::FastDynamicArray<void*, 512> list;
    // The pointers are plain integers in disguise, summed below but never dereferenced.
    for (int i = 0; i < kPointers; ++i) list.Add(reinterpret_cast<void*>(static_cast<uintptr_t>(i)));
    uintptr_t sum = 0;
    for (auto it = list.Begin(); it != list.End(); ++it) sum += reinterpret_cast<uintptr_t>(*it);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPointers);
}
BENCHMARK(BM_ChunkedListAddIterate)->Unit(benchmark::kMillisecond);

void BM_VectorAddIterate(benchmark::State& state) {
  for (auto _ : state) {
    // Nothing is reserved, so the vector's regrowth is part of the measurement.
    std::vector<void*> list;
    for (int i = 0; i < kPointers; ++i) list.push_back(reinterpret_cast<void*>(static_cast<uintptr_t>(i)));
    uintptr_t sum = 0;
    for (void* p : list) sum += reinterpret_cast<uintptr_t>(p);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPointers);
}
BENCHMARK(BM_VectorAddIterate)->Unit(benchmark::kMillisecond);

// Console output as usual, plus ns per operation of every run and the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Aggregates such as the mean of repeated runs are passed over. With repetitions, the last
      // run of a name is the one kept.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      // Adjusted time is in the run's unit; bring it to ns per operation.
      double ns = run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                  benchmark::GetTimeUnitMultiplier(run.time_unit);
      // One iteration of these adds and visits kPointers items: 5 ms becomes 5,000,000 ns, then 5
      // ns per item.
      if (name.find("AddIterate") != std::string::npos) ns /= kPointers;
      nsPerOp_[name] = ns;
    }
  }

  void PrintRatios() const {
    std::printf("\n%-28s %12s %12s %8s\n", "operation", "Brov ns/op", "std ns/op", "ratio");
    Print("Find (100,000 records)", "BM_HashTableFind", "BM_UnorderedMapFind");
    Print("Add + iterate (1,000,000)", "BM_ChunkedListAddIterate", "BM_VectorAddIterate");
  }

 private:
  // Looks both names up exactly as registered, so an argument added to a benchmark changes its
  // name and must be matched in PrintRatios. If either is absent, as when a filter left it out, no
  // row is printed. A ratio below 1 means the engine's container was faster.
  void Print(const char* what, const char* brov, const char* standard) const {
    auto b = nsPerOp_.find(brov), s = nsPerOp_.find(standard);
    if (b == nsPerOp_.end() || s == nsPerOp_.end() || s->second <= 0) return;
    std::printf("%-28s %12.2f %12.2f %8.2f\n", what, b->second, s->second, b->second / s->second);
  }

  std::map<std::string, double> nsPerOp_;
};

}  // namespace

// Written out instead of BENCHMARK_MAIN because the reporter has to outlive the runs: the ratios
// need the results of both benchmarks of a pair.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
