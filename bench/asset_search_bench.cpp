// The asset search against SQLite over the same records of a generated installation of 300,000
// assets: KELSearchAssets on a database opened on a temporary root, by name text (contained, any
// case), by category expression, by author, by keyword and combined, and SQLite's best form of
// each query (LIKE over the name; LIKE / NOT LIKE terms over ';'||category||';'; a B-tree index on
// the author; FTS5 over the same search words). The hit counts of both sides are checked equal
// once before timing. Each benchmark reports queries per second for both, the ratio (SQLite
// time / search time; above 1: the search is faster) and the hit count.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/BenchTemp.h"
#include "index/AssetIndex.h"
#include "InstallationGenerator.h"
#include "database/KELDatabase.h"
#include "index/KELIndexFileTable.h"
#include "search/KELSearchCriteria.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

constexpr uint32_t kAssets = 300000;

const std::string& Root() {
  static const std::string path = benchsupport::TempFolder() + "/asset_search_bench_" + std::to_string(getpid());
  return path;
}

// The index file of the generated rows in a fresh root, opened as the process's database.
void OpenDatabase() {
  // Run calls this for each benchmark, so the flag makes the set-up of 300,000 assets happen once
  // per process. Sqlite() reads the file written here, so this has to run before it.
  static bool open = false;
  if (open) return;
  open = true;
  (void)std::system(("rm -rf '" + Root() + "' && mkdir -p '" + Root() + "'").c_str());
  ::setenv("ZAL_IPC_NAMESPACE", ("asset-search-bench-" + std::to_string(getpid())).c_str(), 1);
  fixtures::WriteInstallation({kAssets, 50, true}, Root() + "/assets.tdx");
  KELDatabaseParams params;
  params.SetRootPath(Root().c_str());
  params.rebuildWhenMissing = false;
  KELOpenDatabase(params);
  KELStopThreads();
}

// Builds the SQLite side on the first call and hands out the same connection afterwards. The rows
// come from assets.tdx, which OpenDatabase has to have written by then.
sqlite3* Sqlite() {
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    sqlite3_open((Root() + "/assets.sqlite").c_str(), &d);
    sqlite3_exec(d, "CREATE TABLE assets(kuid INTEGER PRIMARY KEY, name TEXT, category TEXT, author INTEGER)",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(d, "CREATE VIRTUAL TABLE search_words USING fts5(words)", nullptr, nullptr, nullptr);
    // One transaction spans the inserts into both tables; without it SQLite would commit every
    // single-row insert on its own, which is far slower.
    sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* words = nullptr;
    sqlite3_prepare_v2(d, "INSERT INTO assets VALUES(?,?,?,?)", -1, &insert, nullptr);
    sqlite3_prepare_v2(d, "INSERT INTO search_words(rowid, words) VALUES(?,?)", -1, &words, nullptr);
    // The same records as the database holds: read from the same file.
    KELPrivateIndexTables tables;
    AssetIndex index(tables.Get());
    index.ReadDatabase((Root() + "/assets.tdx").c_str());
    int64_t key = 0;
    for (auto it = index.GetRecords().Begin(); it != index.GetRecords().End(); ++it) {
      const AssetIndexRec& r = **it;
      // The key is a running number from 1 and not the asset's KUID. It is also the rowid in
      // search_words, which is what lets BM_Combined join the two tables.
      sqlite3_bind_int64(insert, 1, ++key);
      sqlite3_bind_text(insert, 2, r.GetDisplayName().Text(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, r.categoryClass.Text(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 4, r.kuid.userid);
      sqlite3_step(insert);
      sqlite3_reset(insert);
      sqlite3_bind_int64(words, 1, key);
      sqlite3_bind_text(words, 2, r.GetSearchWords().Text(), -1, SQLITE_TRANSIENT);
      sqlite3_step(words);
      sqlite3_reset(words);
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(words);
    // Made after the rows are in, so the B-tree is built in one go instead of being updated at
    // each insert.
    sqlite3_exec(d, "CREATE INDEX assets_author ON assets(author)", nullptr, nullptr, nullptr);
    sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr);
    return d;
  }();
  return db;
}

// The SQLite condition of a category expression: OR between alternatives, AND between terms,
// NOT LIKE for a negated code.
std::string Condition(const std::string& expression) {
  // For "BD|TX;-ENV" the result is a group asking for BD, then OR, then a group asking for TX AND
  // NOT ENV. An empty expression gives ((1)), which holds for every row.
  std::string sql = "(";
  size_t start = 0;
  bool firstAlternative = true;
  // The test is <= so that an empty alternative at the end, as in "A|", still gets its group;
  // substr at exactly size() is allowed and gives an empty string.
  while (start <= expression.size()) {
    size_t bar = expression.find('|', start);
    if (bar == std::string::npos) bar = expression.size();
    const std::string alternative = expression.substr(start, bar - start);
    sql += firstAlternative ? "(" : " OR (";
    firstAlternative = false;
    size_t t = 0;
    bool firstTerm = true;
    while (t <= alternative.size()) {
      size_t semi = alternative.find(';', t);
      if (semi == std::string::npos) semi = alternative.size();
      std::string term = alternative.substr(t, semi - t);
      if (!term.empty()) {
        const bool negated = term[0] == '-';
        if (negated) term.erase(0, 1);
        sql += firstTerm ? "" : " AND ";
        firstTerm = false;
        // The ';' put around both the column and the term makes LIKE match whole codes: for the
        // category "TR;LOC" the text ";TR;LOC;" contains ";LOC;" but not ";LO;".
        sql += std::string("(';'||category||';') ") + (negated ? "NOT LIKE" : "LIKE") + " '%;" + term + ";%'";
      }
      t = semi + 1;
    }
    // With no term written the group would be "()", a syntax error; 1 makes it true for every row
    // instead.
    if (firstTerm) sql += "1";
    sql += ")";
    start = bar + 1;
  }
  return sql + ")";
}

// Prepares, runs and finalizes the statement on each call, so the SQLite time in Run includes
// compiling the SQL. text fills the one placeholder; null means the SQL has none.
int64_t SqliteCount(const std::string& sql, const char* text) {
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(Sqlite(), sql.c_str(), -1, &select, nullptr);
  if (text) sqlite3_bind_text(select, 1, text, -1, SQLITE_STATIC);
  // Stays -1 when the statement fails to compile or yields no row. No hit count can equal that, so
  // Run reports an error instead of timing a broken query.
  int64_t count = -1;
  if (sqlite3_step(select) == SQLITE_ROW) count = sqlite3_column_int64(select, 0);
  sqlite3_finalize(select);
  return count;
}

// Callers put the same question twice, as criteria and as SQL. The counts are compared first and a
// mismatch skips the benchmark, because a ratio between different answers would say nothing.
void Run(benchmark::State& state, const KELSearchCriteria& criteria, const std::string& sql, const char* text) {
  OpenDatabase();
  KUIDList found;
  KELSearchAssets(&criteria, &found);
  const int64_t hits = static_cast<int64_t>(found.Count());
  // This call also builds the SQLite tables if they do not exist yet, which keeps that cost out of
  // the timed loop.
  if (hits != SqliteCount(sql, text)) {
    state.SkipWithError(("the search and SQLite disagree on the hit count: " + std::to_string(hits) + " and " +
                         std::to_string(SqliteCount(sql, text)))
                            .c_str());
    return;
  }
  double ours = 0, theirs = 0;
  int64_t queries = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    KUIDList list;
    KELSearchAssets(&criteria, &list);
    benchmark::DoNotOptimize(list.Count());
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(SqliteCount(sql, text));
    const auto t2 = Clock::now();
    ours += Seconds(t0, t1);
    theirs += Seconds(t1, t2);
    ++queries;
    state.SetIterationTime(Seconds(t0, t1));
  }
  state.counters["search_queries_per_s"] = static_cast<double>(queries) / ours;
  state.counters["sqlite_queries_per_s"] = static_cast<double>(queries) / theirs;
  // Both totals cover the same number of queries: 40 ms for SQLite against 10 ms for the search
  // gives 4.
  state.counters["ratio"] = theirs / ours;
  state.counters["hits"] = static_cast<double>(hits);
}

// SQLite's LIKE ignores case for ASCII letters, which fits the any-case name search. A % or _ in
// text would act as a wildcard there; the texts registered below have neither.
void BM_Name(benchmark::State& state, const char* text) {
  KELSearchCriteria criteria;
  criteria.nameMode = 1;
  criteria.nameText = text;
  Run(state, criteria, "SELECT count(*) FROM assets WHERE name LIKE '%'||?||'%'", text);
}

void BM_Category(benchmark::State& state, const char* expression) {
  KELSearchCriteria criteria;
  criteria.categoryExpression = expression;
  Run(state, criteria, "SELECT count(*) FROM assets WHERE " + Condition(expression), nullptr);
}

// The author of most assets after the first few: a busy author, not the busiest.
int32_t BusyAuthor() {
  // OFFSET 3 passes over the three authors with the most assets: with counts of 900, 500, 400 and
  // 300 the last one's id is returned. With fewer than four authors the result is 0.
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(Sqlite(), "SELECT author FROM assets GROUP BY author ORDER BY count(*) DESC LIMIT 1 OFFSET 3", -1,
                     &select, nullptr);
  int32_t author = 0;
  if (sqlite3_step(select) == SQLITE_ROW) author = sqlite3_column_int(select, 0);
  sqlite3_finalize(select);
  return author;
}

void BM_All(benchmark::State& state) {
  KELSearchCriteria criteria;
  Run(state, criteria, "SELECT count(*) FROM assets", nullptr);
}

void BM_Author(benchmark::State& state) {
  // Run opens the database too, but BusyAuthor reaches Sqlite() before that, and the file it reads
  // must exist by then.
  OpenDatabase();
  KELSearchCriteria criteria;
  criteria.authorId = BusyAuthor();
  Run(state, criteria, "SELECT count(*) FROM assets WHERE author = " + std::to_string(criteria.authorId), nullptr);
}

// word is bound as an FTS5 query, not as plain text, so FTS5 operators in it would take effect.
void BM_Keyword(benchmark::State& state, const char* word) {
  KELSearchCriteria criteria;
  criteria.keywordExpression = word;
  Run(state, criteria, "SELECT count(*) FROM search_words WHERE search_words MATCH ?", word);
}

void BM_Combined(benchmark::State& state) {
  // The keyword and the category expression each appear twice below, once per side, and have to be
  // changed together or the two sides answer different questions.
  KELSearchCriteria criteria;
  criteria.keywordExpression = "steam";
  criteria.categoryExpression = "TR;LOC";
  Run(state, criteria,
      "SELECT count(*) FROM search_words JOIN assets ON assets.kuid = search_words.rowid"
      " WHERE search_words MATCH ? AND " +
          Condition("TR;LOC"),
      "steam");
}

// Run sets each iteration's time by hand to the search's share, and UseManualTime makes the
// library report that; without it the SQLite query would be counted too.
BENCHMARK(BM_All)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Author)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keyword, common, "steam")->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keyword, name_word, "gantry")->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Combined)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Name, many_hits, "loco")->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Name, few_hits, "halt crane 7")->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Name, no_hits, "zeppelin")->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Category, TR_LOC, "TR;LOC")->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Category, BD_or_TX_not_ENV, "BD|TX;-ENV")
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Category, SY_without_five, "SY;-FL;-FA;-BD;-PP;-VE")
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Both databases were opened on files under Root(), so they are closed before the folder is
  // deleted.
  KELCloseDatabase();
  sqlite3_close(Sqlite());
  (void)std::system(("rm -rf '" + Root() + "'").c_str());
  return 0;
}
