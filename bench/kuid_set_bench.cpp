// KUID sets read from one generated file of N entries, at 10,000 and 100,000 entries: a
// configuration whose "kuid-table" lists N KUIDs, read as text and its table read as a set as the
// dependency reader does (and the reader's whole pass over the configuration), and an archive
// index whose stored list holds N KUIDs. Every entry is a distinct KUID, so a look-up that
// searched the list would walk all of it: linear reading makes the larger file cost about ten
// times the smaller.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "archives/KELArchiveIndex.h"
#include "files/TFile.h"
#include "index/KELIndexFileTable.h"
#include "search/KELAssetDependencies.h"
#include "support/BenchTemp.h"
#include "support/KeepFreedMemory.h"
#include "tags/TagContainer.h"
#include "values/KUIDSetContainer.h"

namespace {

const bool kKeptFreedMemory = benchsupport::KeepFreedMemory();

// N distinct KUIDs of many authors, in no particular order.
std::vector<KUID> DistinctKUIDs(int count) {
  std::mt19937 rng(static_cast<uint32_t>(count));
  std::vector<KUID> kuids;
  kuids.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    kuids.emplace_back(static_cast<int32_t>(rng() % 0xFFFFFF), i, static_cast<int32_t>(rng() % 4));
  return kuids;
}

class Files {
 public:
  Files() {
    m_dir = benchsupport::TempFolder() + "/kuid-set-bench-" + std::to_string(::getpid()) + "/";
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
  }
  ~Files() { std::filesystem::remove_all(m_dir); }

  // config.txt of an asset whose "kuid-table" lists the KUIDs.
  const std::string& Config(int count) {
    std::string& path = m_configs[count];
    if (!path.empty()) return path;
    path = m_dir + "config-" + std::to_string(count) + ".txt";
    std::string text = "kuid <kuid:1:1>\nkind \"scenery\"\nkuid-table\n{\n";
    int n = 0;
    for (const KUID& kuid : DistinctKUIDs(count))
      text += "  " + std::to_string(n++) + " " + static_cast<const char*>(kuid.GetString()) + "\n";
    text += "}\n";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size()) std::abort();
    std::fclose(file);
    return path;
  }

  // An archive index in its stored form holding the KUIDs.
  const std::string& Index(int count) {
    std::string& path = m_indexes[count];
    if (!path.empty()) return path;
    path = m_dir + "index-" + std::to_string(count) + ".bin";
    TFile stream(path.c_str(), 257);
    if (!stream.IsOpen()) std::abort();
    stream.WriteUInt(KELArchiveIndex::kStoredVersion);
    stream.WriteByte(0);
    stream.WriteUInt(1);
    KELWriteIndexText(stream, "archives/bench.zala");
    KELWriteIndexText(stream, "bench");
    stream.WriteUInt(7);
    stream.WriteUInt(static_cast<uint32_t>(count));
    for (const KUID& kuid : DistinctKUIDs(count)) kuid.Write(stream);
    stream.WriteUInt(KELArchiveIndex::kEndTag);
    stream.Close();
    return path;
  }

 private:
  std::string m_dir;
  std::map<int, std::string> m_configs, m_indexes;
};

Files& TheFiles() {
  static Files files;
  return files;
}

// The configuration read as text, then its "kuid-table" read as a set.
void BM_ConfigKUIDTable(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string& path = TheFiles().Config(count);
  for (auto _ : state) {
    TagContainer config;
    if (!config.Read(nullptr, path.c_str())) std::abort();
    KUIDList list;
    ReadKUIDSetFromContainer(config.GetSubContainer("kuid-table"), list);
    if (list.Count() != static_cast<uint32_t>(count)) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ConfigKUIDTable)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same configuration through the dependency reader's whole pass: every KUID in it, then the
// table, less the asset itself and its obsolete table.
void BM_ConfigDependencies(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string& path = TheFiles().Config(count);
  for (auto _ : state) {
    TagContainer config;
    if (!config.Read(nullptr, path.c_str())) std::abort();
    KUIDList list;
    CollectAssetDependencies(config, KUID(1, 1, 0), list);
    if (list.Count() != static_cast<uint32_t>(count)) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ConfigDependencies)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The archive index's stored form read from its file.
void BM_ArchiveIndexRead(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string& path = TheFiles().Index(count);
  for (auto _ : state) {
    TFile stream(path.c_str(), 16);
    KELArchiveIndex index;
    if (!index.Read(stream) || index.GetAssetList().Count() != static_cast<uint32_t>(count)) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ArchiveIndexRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
