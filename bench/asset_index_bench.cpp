// The asset index and its file against an SQLite database holding the same rows: writing the
// whole index, reading it back (search words, hash and sorted array included) and looking assets
// up by KUID, half of them absent. Each benchmark reports records per second for both, the
// ratio index / SQLite (above 1: the index is faster) and the two file sizes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "AssetIndexRows.h"
#include "brov/base/AnsiString.h"
#include "files/TFile.h"
#include "index/AssetIndex.h"
#include "index/KELIndexFileTable.h"
#include "search/KELVocabulary.h"

namespace {

// Has to equal the number of generated rows: BM_Read compares the record count with it, and
// LookupKeys uses it as the offset to absent KUIDs.
constexpr int kRecords = kGeneratedAssetRows;
constexpr int kLookups = 1000000;

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// An unset or empty TMPDIR falls back to /tmp. The process id keeps the files of parallel runs
// apart.
std::string TempName(const char* what) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/asset_index_bench_" + std::to_string(getpid()) + "_" + what;
}

// Gives 0 for a file that does not exist; BM_FindAsset relies on this to see whether the SQLite
// table is still to be written.
double FileSize(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? static_cast<double>(info.st_size) : 0.0;
}

std::vector<AssetIndexRec>& Rows() { return GeneratedAssetRows(); }

// Puts the packed half in the upper 32 bits and the content id in the lower. The content id passes
// through uint32_t because a negative one would otherwise extend its sign over the upper half:
// packed 5 with content -1 gives 0x00000005FFFFFFFF. SqliteRead splits the key the same way.
int64_t Key(const KUID& kuid) {
  uint32_t packed = 0;
  int32_t content = 0;
  kuid.Get64(packed, content);
  return static_cast<int64_t>((static_cast<uint64_t>(packed) << 32) | static_cast<uint32_t>(content));
}

// KUIDs to look up: every second one is an asset of the set, the others are not there.
std::vector<KUID> LookupKeys() {
  // A fixed seed, so each run looks up the same keys in the same order.
  std::mt19937 random(4093);
  std::vector<KUID> keys(kLookups);
  const std::vector<AssetIndexRec>& rows = Rows();
  for (int i = 0; i < kLookups; ++i) {
    const KUID& present = rows[random() % rows.size()].kuid;
    // Odd places take a row's own KUID. Even places keep its user id and move the content id up by
    // kRecords, so an absent key still resembles a real one.
    keys[static_cast<size_t>(i)] = i % 2 ? present : KUID(present.userid, present.contentid + kRecords, 0);
  }
  return keys;
}

const std::string& IndexFile() {
  static const std::string path = TempName("assets.tdx");
  return path;
}

const std::string& SqliteFile() {
  static const std::string path = TempName("assets.sqlite");
  return path;
}

// Each index gets heap copies of its own, so the shared rows stay as generated for the next
// benchmark.
void Fill(AssetIndex& index) {
  for (const AssetIndexRec& row : Rows()) index.InsertRecord(new AssetIndexRec(row));
}

// ---- SQLite

constexpr const char* kCreate =
    "CREATE TABLE assets(kuid INTEGER PRIMARY KEY, categoryClass TEXT, userName TEXT, region TEXT, era TEXT,"
    " keywords TEXT, editingPath TEXT, originalPath TEXT, originalArchive TEXT, localPath TEXT,"
    " mapKUID INTEGER, flags INTEGER, size INTEGER, build REAL, rating INTEGER, firstSeen INTEGER,"
    " lastModified INTEGER, description TEXT, overrideName TEXT)";

// Null text is stored as an empty string, never as NULL. SQLITE_STATIC means SQLite does not copy
// the text, so it must stay unchanged until the row has been stepped; the shared rows outlive the
// statement.
void BindText(sqlite3_stmt* s, int column, const char* text) { sqlite3_bind_text(s, column, text ? text : "", -1, SQLITE_STATIC); }

void SqliteWrite() {
  // A leftover file would make CREATE TABLE fail and the inserts meet existing keys.
  std::remove(SqliteFile().c_str());
  sqlite3* db = nullptr;
  sqlite3_open(SqliteFile().c_str(), &db);
  sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
  // One transaction around all inserts. Without it SQLite would commit each row on its own, and
  // the time would be mostly waiting for the disk.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  // The placeholders follow the column order of kCreate, and the binds below number them from 1 to
  // 19. A new column needs a change in all three places and in the indexes of SqliteRead.
  sqlite3_prepare_v2(db, "INSERT INTO assets VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
  for (const AssetIndexRec& r : Rows()) {
    sqlite3_bind_int64(insert, 1, Key(r.kuid));
    BindText(insert, 2, r.categoryClass.Text());
    BindText(insert, 3, r.userName.Text());
    BindText(insert, 4, r.region.Text());
    BindText(insert, 5, r.era.Text());
    BindText(insert, 6, r.keywords.Text());
    BindText(insert, 7, r.editingPath.Text());
    BindText(insert, 8, r.originalPath.Text());
    BindText(insert, 9, r.originalArchive.Text());
    BindText(insert, 10, r.localPath.Text());
    sqlite3_bind_int64(insert, 11, Key(r.mapKUID));
    // Three flag bytes share one integer, flags0 lowest: 0x01, 0x02 and 0x03 are stored as
    // 0x030201. The shifts bind more tightly than the |.
    sqlite3_bind_int(insert, 12, r.flags0.Get() | r.flags1.Get() << 8 | r.flags2.Get() << 16);
    sqlite3_bind_int(insert, 13, r.size);
    sqlite3_bind_double(insert, 14, r.build);
    sqlite3_bind_int(insert, 15, r.rating);
    sqlite3_bind_int64(insert, 16, static_cast<int64_t>(r.firstSeen));
    sqlite3_bind_int64(insert, 17, static_cast<int64_t>(r.lastModified));
    BindText(insert, 18, r.description.Text());
    BindText(insert, 19, r.overrideName.Text());
    sqlite3_step(insert);
    // A stepped statement must be reset before new values can be bound to it.
    sqlite3_reset(insert);
  }
  // Statements have to be finalized before the close, since sqlite3_close refuses a connection
  // that still has one open.
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// The returned text belongs to SQLite and lasts only until the next step or the finalize, so
// callers must take it over at once.
const char* Column(sqlite3_stmt* s, int column) {
  const unsigned char* text = sqlite3_column_text(s, column);
  return text ? reinterpret_cast<const char*>(text) : "";
}

// Every row back into a record.
size_t SqliteRead() {
  sqlite3* db = nullptr;
  sqlite3_open(SqliteFile().c_str(), &db);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM assets", -1, &select, nullptr);
  std::vector<AssetIndexRec*> records;
  while (sqlite3_step(select) == SQLITE_ROW) {
    auto* r = new AssetIndexRec();
    // Result columns count from 0 while bound parameters count from 1, so the value bound as 3
    // comes back as column 2.
    const uint64_t key = static_cast<uint64_t>(sqlite3_column_int64(select, 0));
    r->kuid.Set64(static_cast<uint32_t>(key >> 32), static_cast<int32_t>(static_cast<uint32_t>(key)));
    r->categoryClass = Column(select, 1);
    r->userName = Column(select, 2);
    r->region = Column(select, 3);
    r->era = Column(select, 4);
    r->keywords = Column(select, 5);
    r->editingPath = Column(select, 6);
    r->originalPath = Column(select, 7);
    r->originalArchive = Column(select, 8);
    r->localPath = Column(select, 9);
    const int flags = sqlite3_column_int(select, 11);
    // The casts keep the low byte after each shift: 0x030201 gives back 0x01, 0x02 and 0x03.
    r->flags0.Set(static_cast<uint8_t>(flags));
    r->flags1.Set(static_cast<uint8_t>(flags >> 8));
    r->flags2.Set(static_cast<uint8_t>(flags >> 16));
    r->size = sqlite3_column_int(select, 12);
    r->build = static_cast<float>(sqlite3_column_double(select, 13));
    r->rating = static_cast<uint8_t>(sqlite3_column_int(select, 14));
    r->firstSeen = static_cast<uint64_t>(sqlite3_column_int64(select, 15));
    r->lastModified = static_cast<uint64_t>(sqlite3_column_int64(select, 16));
    r->description = Column(select, 17);
    r->overrideName = Column(select, 18);
    records.push_back(r);
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  const size_t count = records.size();
  for (AssetIndexRec* r : records) r->Release();
  return count;
}

// The peer of an in-memory look-up: a prepared statement on a database opened beforehand, so
// that only the look-ups are timed.
class SqliteLookup {
 public:
  // Needs the table written by SqliteWrite; the prepare fails if it is not there.
  SqliteLookup() {
    sqlite3_open(SqliteFile().c_str(), &db_);
    sqlite3_prepare_v2(db_, "SELECT userName FROM assets WHERE kuid = ?", -1, &select_, nullptr);
  }
  ~SqliteLookup() {
    sqlite3_finalize(select_);
    sqlite3_close(db_);
  }
  // Returns how many keys were found. One statement serves all keys, bound, stepped and reset in
  // turn.
  size_t Run(const std::vector<KUID>& keys) {
    size_t found = 0;
    for (const KUID& kuid : keys) {
      sqlite3_bind_int64(select_, 1, Key(kuid));
      if (sqlite3_step(select_) == SQLITE_ROW) {
        // Fetching the name makes SQLite deliver the row's data and not just find the key.
        benchmark::DoNotOptimize(sqlite3_column_text(select_, 0));
        ++found;
      }
      sqlite3_reset(select_);
    }
    return found;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
};

void Report(benchmark::State& state, int count, double index, double sqlite) {
  state.counters["index_records_per_s"] = count / index;
  state.counters["sqlite_records_per_s"] = count / sqlite;
  // Both times cover the same work, so dividing them compares the speeds: 3 s for SQLite against 2
  // s for the index gives 1.5.
  state.counters["ratio"] = sqlite / index;
  state.counters["index_file_bytes"] = FileSize(IndexFile());
  state.counters["sqlite_file_bytes"] = FileSize(SqliteFile());
}

// The index is filled before the loop, so only writing is timed. The two files it leaves are the
// input of BM_Read.
void BM_Write(benchmark::State& state) {
  KELPrivateIndexTables tables;
  AssetIndex index(tables.Get());
  Fill(index);
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(index.WriteDatabase(IndexFile().c_str()));
    const auto t1 = Clock::now();
    // The peer's time includes removing the old file, creating the table and closing the database.
    SqliteWrite();
    const auto t2 = Clock::now();
    ours += Seconds(t0, t1);
    theirs += Seconds(t1, t2);
    // Only the index's time goes to the library as the iteration time; SQLite's shows up in the
    // counters alone.
    state.SetIterationTime(Seconds(t0, t1));
  }
  Report(state, kRecords, ours, theirs);
}

void BM_Read(benchmark::State& state) {
  KELPrivateIndexTables tables;
  AssetIndex index(tables.Get());
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(index.ReadDatabase(IndexFile().c_str()));
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(SqliteRead());
    const auto t2 = Clock::now();
    ours += Seconds(t0, t1);
    theirs += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t1));
  }
  // Catches a missing or incomplete index file, for example when a filter runs this benchmark
  // without BM_Write; the timings would then mean nothing.
  if (index.GetRecordCount() != static_cast<uint32_t>(kRecords)) state.SkipWithError("index file not read back");
  Report(state, kRecords, ours, theirs);
}

void BM_FindAsset(benchmark::State& state) {
  KELPrivateIndexTables tables;
  AssetIndex index(tables.Get());
  Fill(index);
  const std::vector<KUID> keys = LookupKeys();
  if (FileSize(SqliteFile()) <= 0) SqliteWrite();  // run on its own: the peer's table first
  // Opened after the check above, so the table exists when the statement is prepared, and outside
  // the timed part.
  SqliteLookup sqlite;
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    size_t found = 0;
    // Adds 1 for each hit. Handing the sum to DoNotOptimize keeps the compiler from dropping the
    // look-ups.
    for (const KUID& kuid : keys) found += index.FindAsset(kuid) != nullptr;
    benchmark::DoNotOptimize(found);
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(sqlite.Run(keys));
    const auto t2 = Clock::now();
    ours += Seconds(t0, t1);
    theirs += Seconds(t1, t2);
    state.SetIterationTime(Seconds(t0, t1));
  }
  Report(state, kLookups, ours, theirs);
}

// Benchmarks run in the order they are registered, so writing has to stay ahead of reading. Manual
// time makes the library use the values given to SetIterationTime.
BENCHMARK(BM_Write)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindAsset)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The files are shared between benchmarks and can go only after the last one; removing one that
  // was never written does no harm.
  std::remove(IndexFile().c_str());
  std::remove(SqliteFile().c_str());
  return 0;
}
