// The asset database on generated installations of 1,000 to 300,000 assets against SQLite
// holding the same records in the same run:
//  - Start: reading the index file and walking every record in name order with its author's
//    name and its missing-dependency check, against SQLite opening its file and reading every
//    row in name order (B-tree index on the name) with the author joined. "Start_unchecked" does
//    the same on an index whose dependency checks are still to be worked out.
//  - Dependencies: per-call time of the dependency table's four calls on sampled assets against
//    SQLite's pair table indexed both ways, read from memory (caches emptied before each pass)
//    and warm. DependencyScaling: the per-call time at N assets over that at 10,000, the two
//    tables asked in turns, as passes follow one another and from memory.
//  - DependencyIndex: indexing a dependency table read from a file (on its first question each
//    way), against the same pairs filed the way the table once did: node maps of a vector of
//    positions per asset and per dependency (std::unordered_map). Its ratio is theirs / ours.
//  - LookUp: records found by KUID (half absent) against SQLite's primary key.
//  - AuthorNames: every asset's author name against SQLite's author table.
//  - Memory: peak resident growth of reading the index and walking its list, in a fresh process,
//    against SQLite reading every row in name order.
// Each reports both sides, the ratio (SQLite / ours; above 1: ours is faster or smaller) and
// per-asset or per-call figures.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <unordered_map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/BenchTemp.h"
#include "support/InstallationSqlite.h"
#include "support/PeakResident.h"
#include "index/AssetIndex.h"
#include "InstallationGenerator.h"
#include "search/KELDependencyTable.h"
#include "index/KELIndexFileTable.h"
#include "service/KELProfileTable.h"
#include "files/TBuffer.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::string TempName(const std::string& what) {
  return benchsupport::TempFolder() + "/installation_bench_" + std::to_string(getpid()) + "_" + what;
}

// Resident bytes of the process now.
double ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// One generated installation: its index files (checks worked out and not) and SQLite's copy.
struct Installation {
  uint32_t assets = 0;
  std::string checkedFile, uncheckedFile, sqliteFile;
  fixtures::GeneratedInstallation made;
  std::vector<KUID> kuids;
};

const Installation& Get(uint32_t assets) {
  static std::map<uint32_t, std::unique_ptr<Installation>> made;
  std::unique_ptr<Installation>& slot = made[assets];
  if (slot) return *slot;
  slot = std::make_unique<Installation>();
  Installation& inst = *slot;
  inst.assets = assets;
  const std::string tag = std::to_string(assets);
  inst.checkedFile = TempName(tag + ".tdx");
  inst.uncheckedFile = TempName(tag + "_unchecked.tdx");
  inst.sqliteFile = TempName(tag + ".sqlite");
  {
    KELPrivateIndexTables tables;
    AssetIndex index(tables.Get());
    inst.made = fixtures::MakeInstallation({assets, 50, false}, index);
    for (auto it = index.GetRecords().Begin(); it != index.GetRecords().End(); ++it) inst.kuids.push_back((*it)->kuid);
    index.WriteDatabase(inst.uncheckedFile.c_str());
    bench_support::WriteInstallationSqlite(inst.sqliteFile, index, inst.made);
  }
  fixtures::WriteInstallation({assets, 50, true}, inst.checkedFile);
  return inst;
}

// The author table of an installation, as the program holds it.
std::unique_ptr<KELProfileTable> Authors(const Installation& inst) {
  auto table = std::make_unique<KELProfileTable>();
  Brov::DynamicBuffer buffer;
  {
    TBuffer out(&buffer, false);
    out.WriteUInt(0);
    out.WriteUInt(static_cast<uint32_t>(inst.made.authors.size()));
    for (const KELAuthorEntry& author : inst.made.authors) {
      KELWriteIndexText(out, author.name.c_str());
      out.WriteInt(author.profileID);
      out.WriteInt(author.userID);
    }
  }
  TBuffer in(&buffer, false);
  in.Seek(0, 0);
  table->Read(in);
  return table;
}

void Start(benchmark::State& state, bool checked) {
  const Installation& inst = Get(static_cast<uint32_t>(state.range(0)));
  const std::string& file = checked ? inst.checkedFile : inst.uncheckedFile;
  std::unique_ptr<KELProfileTable> authors = Authors(inst);
  double ours = 0, theirs = 0;
  size_t rows = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    {
      KELPrivateIndexTables tables;
      auto index = std::make_unique<AssetIndex>(tables.Get());
      index->ReadDatabase(file.c_str());
      size_t bytes = 0;
      for (uint32_t i = 0; i < index->GetSortedCount(); ++i) {
        AssetIndexRec* record = index->GetSorted(i);
        bytes += std::strlen(record->GetDisplayName().Text());
        bytes += std::strlen(authors->GetAuthorName(record->kuid.userid).Text());
        bytes += index->HasMissingDependencies(record);
      }
      benchmark::DoNotOptimize(bytes);
      rows = index->GetSortedCount();
      const auto t1 = Clock::now();
      ours += Seconds(t0, t1);
      state.SetIterationTime(Seconds(t0, t1));
    }
    const auto t2 = Clock::now();
    if (bench_support::SqliteReadInNameOrder(inst.sqliteFile) != rows) state.SkipWithError("SQLite and the index disagree on the rows");
    theirs += Seconds(t2, Clock::now());
  }
  const double n = static_cast<double>(inst.assets) * static_cast<double>(state.iterations());
  state.counters["us_per_asset"] = 1e6 * ours / n;
  state.counters["sqlite_us_per_asset"] = 1e6 * theirs / n;
  state.counters["ratio"] = theirs / ours;
}

// Peak resident bytes past those held before, in kilobytes.
double PeakGrowthKB(double before) {
  return static_cast<double>(bench_support::PeakResidentKB()) - before / 1024.0;
}

// Run in a fresh process (this program started again), so that no memory freed before counts:
// prints the peak growth in kilobytes of reading the index file and walking its list (ours) or
// of SQLite reading every row in name order.
int MeasureResident(const std::string& what, const std::string& file) {
  const double before = ResidentBytes();
  if (what == "ours") {
    KELPrivateIndexTables tables;
    AssetIndex index(tables.Get());
    index.ReadDatabase(file.c_str());
    size_t bytes = 0;
    for (uint32_t i = 0; i < index.GetSortedCount(); ++i) bytes += std::strlen(index.GetSorted(i)->GetDisplayName().Text());
    benchmark::DoNotOptimize(bytes);
    std::printf("%.0f\n", PeakGrowthKB(before));
  } else {
    bench_support::SqliteReadInNameOrder(file);
    std::printf("%.0f\n", PeakGrowthKB(before));
  }
  return 0;
}

double ResidentKB(const std::string& what, const std::string& file) {
  const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --resident " + what + " '" + file + "'";
  FILE* child = popen(command.c_str(), "r");
  if (!child) return -1;
  double kb = -1;
  if (std::fscanf(child, "%lf", &kb) != 1) kb = -1;
  pclose(child);
  return kb;
}

void BM_Memory(benchmark::State& state) {
  const Installation& inst = Get(static_cast<uint32_t>(state.range(0)));
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ours = ResidentKB("ours", inst.checkedFile);
    state.SetIterationTime(Seconds(t0, Clock::now()));
    theirs = ResidentKB("sqlite", inst.sqliteFile);
  }
  if (ours < 0 || theirs < 0) state.SkipWithError("the measuring process failed");
  state.counters["kb_per_asset"] = ours / inst.assets;
  state.counters["sqlite_kb_per_asset"] = theirs / inst.assets;
  state.counters["ratio"] = theirs / ours;
}

void BM_Start(benchmark::State& state) { Start(state, true); }
void BM_Start_unchecked(benchmark::State& state) { Start(state, false); }

// Sampled assets, each once (every asset's share of calls is the same, popular base assets
// included).
std::vector<KUID> Sample(const Installation& inst, size_t count) {
  std::vector<KUID> out = inst.kuids;
  std::mt19937 rng(7);
  std::shuffle(out.begin(), out.end(), rng);
  out.resize(std::min(count, out.size()));
  return out;
}

double SqliteQueries(sqlite3* db, const char* sql, const std::vector<KUID>& kuids) {
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &select, nullptr);
  const auto t0 = Clock::now();
  size_t rows = 0;
  for (const KUID& kuid : kuids) {
    sqlite3_bind_int64(select, 1, bench_support::SqliteKey(kuid));
    while (sqlite3_step(select) == SQLITE_ROW) ++rows;
    sqlite3_reset(select);
  }
  benchmark::DoNotOptimize(rows);
  const double seconds = Seconds(t0, Clock::now());
  sqlite3_finalize(select);
  return seconds;
}

// Writes over a block larger than the processor's caches, so that what follows reads its data
// from memory.
void EmptyCaches() {
  static std::vector<uint64_t> sweep((size_t{256} << 20) / sizeof(uint64_t));
  for (uint64_t& word : sweep) ++word;
  benchmark::DoNotOptimize(sweep.data());
  benchmark::ClobberMemory();
}

// One installation's index read and its dependency table indexed both ways (a table read from a
// file is indexed on its first question each way; that step belongs to the start, and
// BM_DependencyIndex measures it) and its pairs noted with the obsolete table's answers (the first
// question with the index; timed here), with a sample of its assets.
struct DependencySubject {
  enum Call { kGet, kDependants, kChange };

  KELPrivateIndexTables tables;
  AssetIndex index{tables.Get()};
  std::vector<KUID> sample;
  size_t found = 0;
  double notesSeconds = 0;

  explicit DependencySubject(const Installation& inst) {
    index.ReadDatabase(inst.checkedFile.c_str());
    sample = Sample(inst, 2000);
    KUIDList first;
    Table().GetDependencies(sample.front(), first);
    Table().GetDependants(sample.front(), first);
    const auto t0 = Clock::now();
    Table().GetDependencies(sample.front(), first, &index);
    notesSeconds = Seconds(t0, Clock::now());
  }
  KELDependencyTable& Table() { return index.GetDependencyTable(); }

  // One pass of a call over the sample; seconds.
  double Pass(Call call) {
    KELDependencyTable& table = Table();
    const auto t0 = Clock::now();
    for (const KUID& kuid : sample) {
      KUIDList list;
      switch (call) {
        case kGet:
          table.GetDependencies(kuid, list, &index);
          break;
        case kDependants:
          table.GetDependants(kuid, list, &index);
          break;
        case kChange:
          // The asset's pairs taken out, then set again with the index as a refresh sets them.
          table.GetDependencies(kuid, list);
          table.RemoveAsset(kuid);
          table.SetDependencies(kuid, list, &index);
          break;
      }
      found += list.Count();
    }
    benchmark::DoNotOptimize(found);
    return Seconds(t0, Clock::now());
  }
};

// The table's calls on sampled assets, each pass timed twice: first after the caches were
// emptied, so that a call reads the table from memory (as a call amid the program's other work
// does), then at once again, warm (the sampled assets' data then come from the caches).
void BM_Dependencies(benchmark::State& state) {
  const Installation& inst = Get(static_cast<uint32_t>(state.range(0)));
  DependencySubject subject(inst);
  sqlite3* db = nullptr;
  sqlite3_open(inst.sqliteFile.c_str(), &db);
  double get = 0, dependants = 0, change = 0, getWarm = 0, dependantsWarm = 0, changeWarm = 0;
  double sqliteGet = 0, sqliteDependants = 0;
  for (auto _ : state) {
    double timed = 0;
    EmptyCaches();
    timed += get += subject.Pass(DependencySubject::kGet);
    getWarm += subject.Pass(DependencySubject::kGet);
    EmptyCaches();
    timed += dependants += subject.Pass(DependencySubject::kDependants);
    dependantsWarm += subject.Pass(DependencySubject::kDependants);
    EmptyCaches();
    timed += change += subject.Pass(DependencySubject::kChange);
    changeWarm += subject.Pass(DependencySubject::kChange);
    state.SetIterationTime(timed);
    EmptyCaches();
    sqliteGet += SqliteQueries(db, "SELECT dependency FROM deps WHERE asset = ?", subject.sample);
    EmptyCaches();
    sqliteDependants += SqliteQueries(db, "SELECT asset FROM deps WHERE dependency = ?", subject.sample);
  }
  sqlite3_close(db);
  const double calls = static_cast<double>(subject.sample.size()) * static_cast<double>(state.iterations());
  state.counters["get_dependencies_ns"] = 1e9 * get / calls;
  state.counters["get_dependants_ns"] = 1e9 * dependants / calls;
  state.counters["remove_and_set_ns"] = 1e9 * change / calls;
  state.counters["warm_get_dependencies_ns"] = 1e9 * getWarm / calls;
  state.counters["warm_get_dependants_ns"] = 1e9 * dependantsWarm / calls;
  state.counters["warm_remove_and_set_ns"] = 1e9 * changeWarm / calls;
  state.counters["sqlite_dependencies_ns"] = 1e9 * sqliteGet / calls;
  state.counters["sqlite_dependants_ns"] = 1e9 * sqliteDependants / calls;
  state.counters["ratio_dependencies"] = sqliteGet / get;
  state.counters["ratio_dependants"] = sqliteDependants / dependants;
  state.counters["notes_ms"] = 1e3 * subject.notesSeconds;
}

// Per-call time at N assets over that at 10,000, the two tables asked in turns in the same run so
// that the machine's changing load falls on both alike; medians of the passes. Each call is timed
// as passes follow one another (what earlier passes left in the caches stays) and from memory (the
// caches emptied before each pass: a small table then loses what it would keep in the caches).
void BM_DependencyScaling(benchmark::State& state) {
  DependencySubject small(Get(10000));
  DependencySubject large(Get(static_cast<uint32_t>(state.range(0))));
  const double perSmall = 1e9 / static_cast<double>(small.sample.size());
  const double perLarge = 1e9 / static_cast<double>(large.sample.size());
  struct Series {
    std::vector<double> small, large, smallFromMemory, largeFromMemory;
  };
  Series series[3];
  for (auto _ : state) {
    double timed = 0;
    for (int call = DependencySubject::kGet; call <= DependencySubject::kChange; ++call) {
      const auto which = static_cast<DependencySubject::Call>(call);
      Series& into = series[call];
      const double s = small.Pass(which);
      const double l = large.Pass(which);
      EmptyCaches();
      into.smallFromMemory.push_back(perSmall * small.Pass(which));
      EmptyCaches();
      into.largeFromMemory.push_back(perLarge * large.Pass(which));
      into.small.push_back(perSmall * s);
      into.large.push_back(perLarge * l);
      timed += s + l;
    }
    state.SetIterationTime(timed);
  }
  auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  const char* names[3] = {"get_dependencies", "get_dependants", "remove_and_set"};
  for (int call = 0; call < 3; ++call) {
    const Series& of = series[call];
    const std::string name = names[call];
    state.counters[name + "_ns"] = median(of.large);
    state.counters[name + "_10k_ns"] = median(of.small);
    state.counters[name + "_over_10k"] = median(of.large) / median(of.small);
    state.counters[name + "_over_10k_from_memory"] = median(of.largeFromMemory) / median(of.smallFromMemory);
    state.counters[name + "_from_memory_ns"] = median(of.largeFromMemory);
    state.counters[name + "_10k_from_memory_ns"] = median(of.smallFromMemory);
  }
}

// The peer of BM_DependencyIndex: positions filed under node maps, an asset's run of pairs found
// once, as the table did before its indexes were flat. Returns the seconds taken (freeing the
// maps not counted).
double NodeMapIndex(const std::vector<KELDependencyTable::Pair>& pairs) {
  struct Hasher {
    size_t operator()(const KUID& kuid) const {
      const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(kuid.userid)) << 32 |
                            static_cast<uint32_t>(kuid.contentid)) ^
                           static_cast<uint64_t>(static_cast<uint32_t>(kuid.version)) << 57;
      return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 16);
    }
  };
  const auto t0 = Clock::now();
  std::unordered_map<KUID, std::vector<uint32_t>, Hasher> byAsset;
  std::unordered_map<uint64_t, std::vector<uint32_t>> byDependency;
  byAsset.reserve(pairs.size() / 2);
  byDependency.reserve(pairs.size() / 2);
  const auto count = static_cast<uint32_t>(pairs.size());
  for (uint32_t at = 0; at < count;) {
    uint32_t end = at + 1;
    while (end < count && pairs[end].asset == pairs[at].asset) ++end;
    std::vector<uint32_t>& positions = byAsset[pairs[at].asset];
    if (positions.empty()) positions.reserve(end - at);
    for (; at < end; ++at) {
      const KUID& dependency = pairs[at].dependency;
      byDependency[static_cast<uint64_t>(static_cast<uint32_t>(dependency.userid)) << 32 |
                   static_cast<uint32_t>(dependency.contentid)]
          .push_back(at);
      positions.push_back(at);
    }
  }
  benchmark::DoNotOptimize(byAsset.size() + byDependency.size());
  return Seconds(t0, Clock::now());
}

void BM_DependencyIndex(benchmark::State& state) {
  const Installation& inst = Get(static_cast<uint32_t>(state.range(0)));
  // The table's part of the index file, alone.
  Brov::DynamicBuffer file;
  std::vector<KELDependencyTable::Pair> pairs;
  {
    KELPrivateIndexTables tables;
    AssetIndex index(tables.Get());
    index.ReadDatabase(inst.checkedFile.c_str());
    pairs = index.GetDependencyTable().GetPairs();
    TBuffer out(&file, false);
    index.GetDependencyTable().Write(out);
  }
  const KUID asked = inst.kuids.front();
  double assets = 0, dependants = 0, theirs = 0;
  for (auto _ : state) {
    auto table = std::make_unique<KELDependencyTable>();
    TBuffer in(&file, false);
    in.Seek(0, 0);
    if (!table->Read(in) || table->PairCount() != pairs.size()) state.SkipWithError("the table did not read back");
    const auto t0 = Clock::now();
    KUIDList list;
    table->GetDependencies(asked, list);
    const auto t1 = Clock::now();
    table->GetDependants(asked, list);
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(list.Count());
    assets += Seconds(t0, t1);
    dependants += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t2));
    table.reset();
    theirs += NodeMapIndex(pairs);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["pairs"] = static_cast<double>(pairs.size());
  state.counters["by_asset_ms"] = 1e3 * assets / n;
  state.counters["by_dependency_ms"] = 1e3 * dependants / n;
  state.counters["node_maps_ms"] = 1e3 * theirs / n;
  state.counters["ratio"] = theirs / (assets + dependants);
}

void BM_LookUp(benchmark::State& state) {
  const Installation& inst = Get(static_cast<uint32_t>(state.range(0)));
  KELPrivateIndexTables tables;
  AssetIndex index(tables.Get());
  index.ReadDatabase(inst.checkedFile.c_str());
  std::vector<KUID> keys = Sample(inst, 200000);
  for (size_t i = 0; i < keys.size(); i += 2) keys[i].contentid += 5000000;  // absent
  sqlite3* db = nullptr;
  sqlite3_open(inst.sqliteFile.c_str(), &db);
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    size_t found = 0;
    for (const KUID& kuid : keys) found += index.LookUp(kuid) != nullptr;
    benchmark::DoNotOptimize(found);
    const auto t1 = Clock::now();
    ours += Seconds(t0, t1);
    state.SetIterationTime(Seconds(t0, t1));
    theirs += SqliteQueries(db, "SELECT name FROM assets WHERE kuid = ?", keys);
  }
  sqlite3_close(db);
  const double calls = static_cast<double>(keys.size()) * static_cast<double>(state.iterations());
  state.counters["ns_per_lookup"] = 1e9 * ours / calls;
  state.counters["sqlite_ns_per_lookup"] = 1e9 * theirs / calls;
  state.counters["ratio"] = theirs / ours;
}

void BM_AuthorNames(benchmark::State& state) {
  const Installation& inst = Get(static_cast<uint32_t>(state.range(0)));
  std::unique_ptr<KELProfileTable> authors = Authors(inst);
  sqlite3* db = nullptr;
  sqlite3_open(inst.sqliteFile.c_str(), &db);
  std::vector<KUID> keys = Sample(inst, 100000);
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    size_t bytes = 0;
    for (const KUID& kuid : keys) bytes += std::strlen(authors->GetAuthorName(kuid.userid).Text());
    benchmark::DoNotOptimize(bytes);
    const auto t1 = Clock::now();
    ours += Seconds(t0, t1);
    state.SetIterationTime(Seconds(t0, t1));
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM authors WHERE userid = ?", -1, &select, nullptr);
    const auto t2 = Clock::now();
    for (const KUID& kuid : keys) {
      sqlite3_bind_int(select, 1, kuid.userid);
      if (sqlite3_step(select) == SQLITE_ROW) bytes += static_cast<size_t>(sqlite3_column_bytes(select, 0));
      sqlite3_reset(select);
    }
    theirs += Seconds(t2, Clock::now());
    sqlite3_finalize(select);
  }
  sqlite3_close(db);
  const double calls = static_cast<double>(keys.size()) * static_cast<double>(state.iterations());
  state.counters["ns_per_name"] = 1e9 * ours / calls;
  state.counters["sqlite_ns_per_name"] = 1e9 * theirs / calls;
  state.counters["ratio"] = theirs / ours;
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {1000, 10000, 100000, 300000}) b->Arg(n);
  b->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Start)->Apply(Sizes)->Iterations(3);
BENCHMARK(BM_Start_unchecked)->Apply(Sizes)->Iterations(1);
BENCHMARK(BM_Dependencies)->Apply(Sizes)->Iterations(3);
BENCHMARK(BM_DependencyScaling)->Arg(100000)->Arg(300000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);
BENCHMARK(BM_DependencyIndex)->Apply(Sizes)->Iterations(5);
BENCHMARK(BM_Memory)->Apply(Sizes)->Iterations(1);
BENCHMARK(BM_LookUp)->Apply(Sizes)->Iterations(3);
BENCHMARK(BM_AuthorNames)->Apply(Sizes)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--resident") return MeasureResident(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (int n : {1000, 10000, 100000, 300000}) {
    const std::string tag = std::to_string(n);
    std::remove(TempName(tag + ".tdx").c_str());
    std::remove(TempName(tag + "_unchecked.tdx").c_str());
    std::remove(TempName(tag + ".sqlite").c_str());
  }
  return 0;
}
