// The obsolete table on generated installations of 10,000 and 300,000 assets (the table filled as
// the index files it: lower versions and declared obsolete assets), against a peer holding the
// same entries in the same run: a std::unordered_map by obsolete KUID and a
// std::unordered_multimap by replacement.
//  - FindReplacement: sampled KUIDs, every other one an obsolete KUID of the table.
//  - GetObsoletedBy: sampled KUIDs, every other one a replacement of the table.
//  - RemoveAndAdd: per sampled replacement, the KUIDs it replaces listed, its entries removed
//    and filed again, as a refresh of the asset does.
//  - UpdateObsoleteFlags: every record's flag worked out again, per record; beside it the walk
//    over the records reading their KUIDs (walk_ns_per_record), which no table can save.
// Each reports both sides per call, from each side's fastest iteration (the machine is shared;
// the fastest run is the one least disturbed), and the ratio (peer / ours; above 1: ours is
// faster). At the end the per-call time at 300,000 assets over that at 10,000 is printed for
// each measure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "InstallationGenerator.h"
#include "brov/base/DynamicBuffer.h"
#include "files/TBuffer.h"
#include "index/AssetIndex.h"
#include "index/KELIndexFileTable.h"
#include "index/ObsoleteAssetHash.h"
#include "values/KUIDKey.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

constexpr uint32_t kSmall = 10000;
constexpr uint32_t kLarge = 300000;

struct KUIDHasher {
  size_t operator()(const KUID& kuid) const {
    uint64_t h = static_cast<uint64_t>(static_cast<uint32_t>(kuid.userid)) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(static_cast<uint32_t>(kuid.contentid)) * 0xC2B2AE3D27D4EB4Full;
    h ^= static_cast<uint64_t>(static_cast<uint32_t>(kuid.version)) * 0x165667B19E3779F9ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

// The peer: the same entries in the standard library's hash maps.
struct Peer {
  std::unordered_map<KUID, KUID, KUIDHasher> byObsolete;
  std::unordered_multimap<KUID, KUID, KUIDHasher> byReplacement;

  void Add(const KUID& obsolete, const KUID& replacement) {
    byObsolete[obsolete] = replacement;
    byReplacement.emplace(replacement, obsolete);
  }
};

// A generated installation held in memory with its obsolete table's entries and the samples.
struct Installation {
  std::unique_ptr<KELPrivateIndexTables> tables;
  std::unique_ptr<AssetIndex> index;
  std::vector<KUID> assets;
  std::vector<std::pair<KUID, KUID>> entries;  // (obsolete, replacement) in stored order
  std::vector<KUID> findSample, obsoletedBySample, refileSample;
};

// The table's entries as its stored form lists them: version, then replacement and obsolete KUID
// per entry, ended by a null KUID.
std::vector<std::pair<KUID, KUID>> StoredEntries(const ObsoleteAssetHash& table) {
  Brov::DynamicBuffer buffer;
  {
    TBuffer out(&buffer, false);
    table.Write(out);
  }
  TBuffer in(&buffer, false);
  in.Seek(0, 0);
  uint32_t version = 0;
  in.ReadUInt(version);
  std::vector<std::pair<KUID, KUID>> out;
  for (;;) {
    KUID replacement, obsolete;
    replacement.Read(in);
    if (in.HadShortRead() || replacement.IsNull()) break;
    obsolete.Read(in);
    out.emplace_back(obsolete, replacement);
  }
  return out;
}

Installation& Get(uint32_t assets) {
  static std::map<uint32_t, std::unique_ptr<Installation>> made;
  std::unique_ptr<Installation>& slot = made[assets];
  if (slot) return *slot;
  slot = std::make_unique<Installation>();
  Installation& inst = *slot;
  inst.tables = std::make_unique<KELPrivateIndexTables>();
  inst.index = std::make_unique<AssetIndex>(inst.tables->Get());
  fixtures::MakeInstallation({assets, 50, false}, *inst.index);
  for (auto it = inst.index->GetRecords().Begin(); it != inst.index->GetRecords().End(); ++it)
    inst.assets.push_back((*it)->kuid);
  inst.entries = StoredEntries(inst.index->GetObsoleteTable());
  std::mt19937 rng(7);
  for (size_t i = 0; i < 100000; ++i)
    inst.findSample.push_back(i % 2 ? inst.entries[rng() % inst.entries.size()].first
                                    : inst.assets[rng() % inst.assets.size()]);
  for (size_t i = 0; i < 20000; ++i)
    inst.obsoletedBySample.push_back(i % 2 ? inst.entries[rng() % inst.entries.size()].second
                                           : inst.assets[rng() % inst.assets.size()]);
  for (size_t i = 0; i < 2000; ++i) inst.refileSample.push_back(inst.entries[rng() % inst.entries.size()].second);
  return inst;
}

Peer MakePeer(const Installation& inst) {
  Peer peer;
  for (const auto& [obsolete, replacement] : inst.entries) peer.Add(obsolete, replacement);
  return peer;
}

// Per-call nanoseconds of ours by measure and size, for the ratios printed at the end.
std::map<std::string, std::map<uint32_t, double>>& Figures() {
  static std::map<std::string, std::map<uint32_t, double>> figures;
  return figures;
}

// ours and theirs: the fastest iteration's seconds; calls: the calls of one iteration.
void Report(benchmark::State& state, const char* measure, double ours, double theirs, double calls) {
  const uint32_t assets = static_cast<uint32_t>(state.range(0));
  state.counters["ns_per_call"] = 1e9 * ours / calls;
  state.counters["peer_ns_per_call"] = 1e9 * theirs / calls;
  state.counters["ratio"] = theirs / ours;
  state.counters["entries"] = static_cast<double>(Get(assets).entries.size());
  Figures()[measure][assets] = 1e9 * ours / calls;
}

void BM_FindReplacement(benchmark::State& state) {
  Installation& inst = Get(static_cast<uint32_t>(state.range(0)));
  const ObsoleteAssetHash& table = inst.index->GetObsoleteTable();
  const Peer peer = MakePeer(inst);
  double ours = 1e300, theirs = 1e300;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    size_t found = 0;
    for (const KUID& kuid : inst.findSample) found += !table.FindReplacement(kuid).IsNull();
    const auto t1 = Clock::now();
    for (const KUID& kuid : inst.findSample) found += peer.byObsolete.find(kuid) != peer.byObsolete.end();
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(found);
    ours = std::min(ours, Seconds(t0, t1));
    theirs = std::min(theirs, Seconds(t1, t2));
    state.SetIterationTime(Seconds(t0, t1));
  }
  Report(state, "FindReplacement", ours, theirs, static_cast<double>(inst.findSample.size()));
}

void BM_GetObsoletedBy(benchmark::State& state) {
  Installation& inst = Get(static_cast<uint32_t>(state.range(0)));
  const ObsoleteAssetHash& table = inst.index->GetObsoleteTable();
  const Peer peer = MakePeer(inst);
  double ours = 1e300, theirs = 1e300;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    // One list a pass, so that the figures are the table's and not those of a list's first
    // allocation in a large heap.
    KUIDList oursList, theirsList;
    for (const KUID& kuid : inst.obsoletedBySample) table.GetObsoletedBy(kuid, oursList);
    const auto t1 = Clock::now();
    for (const KUID& kuid : inst.obsoletedBySample) {
      const auto range = peer.byReplacement.equal_range(kuid);
      for (auto it = range.first; it != range.second; ++it) theirsList.Add(it->second);
    }
    const auto t2 = Clock::now();
    if (oursList.Count() != theirsList.Count()) state.SkipWithError("the table and the peer disagree on the lists");
    ours = std::min(ours, Seconds(t0, t1));
    theirs = std::min(theirs, Seconds(t1, t2));
    state.SetIterationTime(Seconds(t0, t1));
  }
  Report(state, "GetObsoletedBy", ours, theirs, static_cast<double>(inst.obsoletedBySample.size()));
}

void BM_RemoveAndAdd(benchmark::State& state) {
  Installation& inst = Get(static_cast<uint32_t>(state.range(0)));
  ObsoleteAssetHash& table = inst.index->GetObsoleteTable();
  Peer peer = MakePeer(inst);
  double ours = 1e300, theirs = 1e300;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (const KUID& kuid : inst.refileSample) {
      KUIDList list;
      table.GetObsoletedBy(kuid, list);
      table.RemoveByReplacement(kuid);
      for (auto it = list.Begin(); it != list.End(); ++it) table.AddObsoletion(*it, kuid);
    }
    const auto t1 = Clock::now();
    for (const KUID& kuid : inst.refileSample) {
      KUIDList list;
      const auto range = peer.byReplacement.equal_range(kuid);
      for (auto it = range.first; it != range.second; ++it) list.Add(it->second);
      peer.byReplacement.erase(kuid);
      for (auto it = list.Begin(); it != list.End(); ++it) peer.byObsolete.erase(*it);
      for (auto it = list.Begin(); it != list.End(); ++it) peer.Add(*it, kuid);
    }
    const auto t2 = Clock::now();
    ours = std::min(ours, Seconds(t0, t1));
    theirs = std::min(theirs, Seconds(t1, t2));
    state.SetIterationTime(Seconds(t0, t1));
  }
  if (table.Count() != peer.byObsolete.size()) state.SkipWithError("the table and the peer disagree on the entries");
  Report(state, "RemoveAndAdd", ours, theirs, static_cast<double>(inst.refileSample.size()));
}

void BM_UpdateObsoleteFlags(benchmark::State& state) {
  Installation& inst = Get(static_cast<uint32_t>(state.range(0)));
  AssetIndex& index = *inst.index;
  const Peer peer = MakePeer(inst);
  std::vector<uint8_t> flags(inst.assets.size());
  double ours = 1e300, theirs = 1e300, walk = 1e300;
  size_t obsolete = 0, peerObsolete = 0;
  for (auto _ : state) {
    // The walk alone, reading each record's KUID: what any per-record pass costs at this size.
    const auto w0 = Clock::now();
    uint32_t mixed = 0;
    for (auto it = index.GetRecords().Begin(); it != index.GetRecords().End(); ++it)
      mixed ^= ::KUIDHash((*it)->kuid);
    benchmark::DoNotOptimize(mixed);
    walk = std::min(walk, Seconds(w0, Clock::now()));
    const auto t0 = Clock::now();
    index.UpdateObsoleteFlags();
    const auto t1 = Clock::now();
    size_t i = 0;
    for (auto it = index.GetRecords().Begin(); it != index.GetRecords().End(); ++it, ++i) {
      const auto found = peer.byObsolete.find((*it)->kuid);
      flags[i] = found != peer.byObsolete.end() && found->second != (*it)->kuid;
    }
    const auto t2 = Clock::now();
    ours = std::min(ours, Seconds(t0, t1));
    theirs = std::min(theirs, Seconds(t1, t2));
    state.SetIterationTime(Seconds(t0, t1));
  }
  for (auto it = index.GetRecords().Begin(); it != index.GetRecords().End(); ++it) obsolete += index.IsObsolete(*it);
  for (uint8_t flag : flags) peerObsolete += flag;
  if (obsolete != peerObsolete) state.SkipWithError("the table and the peer disagree on the obsolete records");
  state.counters["obsolete_records"] = static_cast<double>(obsolete);
  state.counters["walk_ns_per_record"] = 1e9 * walk / static_cast<double>(inst.assets.size());
  Report(state, "UpdateObsoleteFlags (per record)", ours, theirs, static_cast<double>(inst.assets.size()));
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (uint32_t n : {kSmall, kLarge}) b->Arg(n);
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
}

BENCHMARK(BM_FindReplacement)->Apply(Sizes);
BENCHMARK(BM_GetObsoletedBy)->Apply(Sizes);
BENCHMARK(BM_RemoveAndAdd)->Apply(Sizes);
BENCHMARK(BM_UpdateObsoleteFlags)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nPer-call time at %u assets over that at %u (goal: at most 2):\n", kLarge, kSmall);
  for (const auto& [measure, bySize] : Figures()) {
    const auto small = bySize.find(kSmall), large = bySize.find(kLarge);
    if (small == bySize.end() || large == bySize.end() || small->second <= 0) continue;
    std::printf("  %-34s %8.1f ns / %8.1f ns = %.2f\n", measure.c_str(), large->second, small->second,
                large->second / small->second);
  }
  return 0;
}
