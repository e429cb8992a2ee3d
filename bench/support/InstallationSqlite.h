// SQLite's copy of a generated installation, the peer of the benchmarks that start from an
// installation's index: the records in a table keyed by KUID with a case-blind index on the
// name, the dependency pairs indexed both ways, the authors' names; and the read a list's start
// does, every row in name order with its author's name joined.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "InstallationGenerator.h"
#include "index/AssetIndex.h"

namespace bench_support {

inline int64_t SqliteKey(const KUID& kuid) {
  uint32_t packed = 0;
  int32_t content = 0;
  kuid.Get64(packed, content);
  return static_cast<int64_t>((static_cast<uint64_t>(packed) << 32) | static_cast<uint32_t>(content));
}

// Writes the file afresh from the index's records and the generator's extras (dependencies in
// record order); false when SQLite refuses.
inline bool WriteInstallationSqlite(const std::string& file, AssetIndex& index,
                                    const fixtures::GeneratedInstallation& made) {
  std::remove(file.c_str());
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  bool ok = true;
  auto exec = [&](const char* sql) { ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK && ok; };
  exec("CREATE TABLE assets(kuid INTEGER PRIMARY KEY, author INTEGER, name TEXT, category TEXT, region TEXT,"
       " era TEXT, keywords TEXT, description TEXT, originalPath TEXT, localPath TEXT, flags INTEGER,"
       " size INTEGER, build REAL, rating INTEGER, firstSeen INTEGER, lastModified INTEGER)");
  exec("CREATE TABLE deps(asset INTEGER, dependency INTEGER)");
  exec("CREATE TABLE authors(userid INTEGER PRIMARY KEY, name TEXT)");
  exec("BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO assets VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
  auto text = [&](int column, const Brov::String& value) {
    sqlite3_bind_text(insert, column, value.Text() ? value.Text() : "", -1, SQLITE_TRANSIENT);
  };
  std::vector<KUID> kuids;
  for (auto it = index.GetRecords().Begin(); it != index.GetRecords().End(); ++it) {
    const AssetIndexRec& r = **it;
    kuids.push_back(r.kuid);
    sqlite3_bind_int64(insert, 1, SqliteKey(r.kuid));
    sqlite3_bind_int(insert, 2, r.kuid.userid);
    sqlite3_bind_text(insert, 3, r.GetDisplayName().Text(), -1, SQLITE_TRANSIENT);
    text(4, r.categoryClass);
    text(5, r.region);
    text(6, r.era);
    text(7, r.keywords);
    text(8, r.description);
    text(9, r.originalPath);
    text(10, r.localPath);
    sqlite3_bind_int(insert, 11, r.flags0.Get() | r.flags1.Get() << 8 | r.flags2.Get() << 16);
    sqlite3_bind_int(insert, 12, r.size);
    sqlite3_bind_double(insert, 13, r.build);
    sqlite3_bind_int(insert, 14, r.rating);
    sqlite3_bind_int64(insert, 15, static_cast<int64_t>(r.firstSeen));
    sqlite3_bind_int64(insert, 16, static_cast<int64_t>(r.lastModified));
    ok = sqlite3_step(insert) == SQLITE_DONE && ok;
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_prepare_v2(db, "INSERT INTO deps VALUES(?,?)", -1, &insert, nullptr);
  for (size_t i = 0; i < kuids.size() && i < made.dependencies.size(); ++i) {
    for (const KUID& dependency : made.dependencies[i]) {
      sqlite3_bind_int64(insert, 1, SqliteKey(kuids[i]));
      sqlite3_bind_int64(insert, 2, SqliteKey(dependency));
      ok = sqlite3_step(insert) == SQLITE_DONE && ok;
      sqlite3_reset(insert);
    }
  }
  sqlite3_finalize(insert);
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO authors VALUES(?,?)", -1, &insert, nullptr);
  for (const KELAuthorEntry& author : made.authors) {
    sqlite3_bind_int(insert, 1, author.userID);
    sqlite3_bind_text(insert, 2, author.name.c_str(), -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(insert) == SQLITE_DONE && ok;
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  exec("CREATE INDEX assets_name ON assets(name COLLATE NOCASE)");
  exec("CREATE INDEX deps_asset ON deps(asset)");
  exec("CREATE INDEX deps_dependency ON deps(dependency)");
  exec("COMMIT");
  sqlite3_close(db);
  return ok;
}

// Opens the file and reads every row in name order with its author's name, as a list shows
// them; answers the rows read.
inline size_t SqliteReadInNameOrder(const std::string& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT a.kuid, a.name, a.category, a.region, a.era, a.keywords, a.description,"
                     " a.originalPath, a.localPath, a.flags, a.size, a.build, a.rating, a.firstSeen,"
                     " a.lastModified, u.name FROM assets a LEFT JOIN authors u ON u.userid = a.author"
                     " ORDER BY a.name COLLATE NOCASE",
                     -1, &select, nullptr);
  size_t rows = 0, bytes = 0;
  while (sqlite3_step(select) == SQLITE_ROW) {
    for (int c : {1, 2, 3, 4, 5, 6, 7, 8, 15}) bytes += static_cast<size_t>(sqlite3_column_bytes(select, c));
    bytes += static_cast<size_t>(sqlite3_column_int64(select, 0) & 1);
    ++rows;
  }
  benchmark::DoNotOptimize(bytes);
  sqlite3_finalize(select);
  sqlite3_close(db);
  return rows;
}

}  // namespace bench_support
