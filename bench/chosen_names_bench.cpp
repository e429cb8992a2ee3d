// Name tables under names chosen against a fixed hash, side by side with random names of the
// same form, in one run (the machine is shared, so only ratios within a run compare):
//  - interning 100,000 names into a string table of the process's starting size (the names
//    chosen to share the top 8 bits of the string table's former fixed hash, its home bits);
//  - reading a binary tag block of 100,000 records through the real reader: loading it, naming
//    every record by position and finding every name again in a spread order (the names chosen
//    to share the low 10 bits of the block's former fixed name hash, its slot bits);
//  - an archive's name table: listing 10,000 entries and finding each (the names chosen to
//    share one bucket of the standard library's string hash at the table's bucket count).
// Under a keyed hash the chosen names cost what random ones do; the ratios at the end show it
// (chosen / random, 1 is even). Also the name hash alone, keyed against the former fixed one.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "../tests/fixtures/ChosenNames.h"
#include "brov/base/DynamicBuffer.h"
#include "brov/base/files/File.h"
#include "brov/base/files/FileSubArchive.h"
#include "brov/base/PString.h"
#include "brov/base/PStringCache.h"
#include "files/TBuffer.h"
#include "support/RatioReporter.h"
#include "tags/TDBBinaryFile.h"
#include "tags/TagContainer.h"

namespace {

constexpr size_t kNames = 100000;
constexpr size_t kArchiveNames = 10000;

enum Kind { kChosen, kRandom };
const char* const kKindNames[] = {"chosen", "random"};

// --- interning --------------------------------------------------------------------------------

const std::vector<std::string>& InternNames(Kind kind) {
  static const std::vector<std::string> chosen = chosen_names::Sharing(
      kNames, "tag-", [](const char* name, size_t n) { return chosen_names::FixedStringHash(name, n) >> 24; });
  static const std::vector<std::string> random = chosen_names::Random(kNames, "tag-");
  return kind == kChosen ? chosen : random;
}

void BM_Intern(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const std::vector<std::string>& names = InternNames(kind);
  for (auto _ : state) {
    Brov::PStringCache table(Brov::PStringCache::kProcessSlots);
    for (const std::string& name : names) {
      benchmark::DoNotOptimize(
          table.Create(reinterpret_cast<const unsigned char*>(name.data()), static_cast<unsigned>(name.size())));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
  state.SetLabel(kKindNames[kind]);
}
BENCHMARK(BM_Intern)->Arg(kChosen)->Arg(kRandom)->Unit(benchmark::kMillisecond);

// The hash alone on names of common lengths (tag names run from 4 to about 24 bytes): the
// keyed hash against the string table's former fixed one, over the same 4,096 names.
void NameHash(benchmark::State& state, bool keyed) {
  const auto length = static_cast<size_t>(state.range(0));
  std::vector<std::string> names;
  for (const std::string& name : chosen_names::Random(4096, "")) {
    std::string text;
    while (text.size() < length) text += name;
    text.resize(length);
    names.push_back(text);
  }
  size_t i = 0;
  uint32_t sum = 0;
  for (auto _ : state) {
    const std::string& name = names[i++ & 4095];
    sum += keyed ? Brov::PStringCache::Hash(reinterpret_cast<const unsigned char*>(name.data()), static_cast<unsigned>(length))
                 : chosen_names::FixedStringHash(name.data(), length);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
void BM_KeyedNameHash(benchmark::State& state) { NameHash(state, true); }
void BM_FixedNameHash(benchmark::State& state) { NameHash(state, false); }
BENCHMARK(BM_KeyedNameHash)->Arg(6)->Arg(12)->Arg(24);
BENCHMARK(BM_FixedNameHash)->Arg(6)->Arg(12)->Arg(24);

// --- a binary tag block -----------------------------------------------------------------------

std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// A binary tag file of one wide block: an integer record per name, as a file's author writes it.
std::string BlockFile(const std::vector<std::string>& names) {
  std::string payload;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string body;
    body += static_cast<char>(names[i].size() + 1);
    body += names[i];
    body += '\0';
    body += static_cast<char>(1);  // an integer
    body += U32(static_cast<uint32_t>(i));
    payload += U32(static_cast<uint32_t>(body.size())) + body;
  }
  return "ACS$" + U32(1) + U32(0) + U32(static_cast<uint32_t>(payload.size())) + payload;
}

struct Block {
  std::vector<std::string> names;
  std::string file;
};

const Block& Blocks(Kind kind) {
  static const auto make = [](std::vector<std::string> names) {
    Block b{std::move(names), {}};
    b.file = BlockFile(b.names);
    return b;
  };
  static const Block chosen = make(chosen_names::Sharing(
      kNames, "tag-", [](const char* name, size_t n) { return chosen_names::FixedBlockNameHash(name, n) & 1023; }));
  static const Block random = make(chosen_names::Random(kNames, "tag-"));
  return kind == kChosen ? chosen : random;
}

void BM_BinaryBlock(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const Block& block = Blocks(kind);
  const size_t n = block.names.size();
  for (auto _ : state) {
    Brov::DynamicBuffer buffer(static_cast<uint32_t>(block.file.size()));
    TBuffer stream(&buffer, false);
    stream.Write(block.file.data(), static_cast<uint32_t>(block.file.size()));
    stream.Seek(0, 0);
    auto* file = new TDBBinaryFile();
    file->Read(stream);
    TagContainer c(file->GetRoot());
    file->Release();
    int64_t seen = 0;
    std::vector<Brov::PString> names(n);
    for (size_t i = 0; i < n; ++i) names[i] = c.GetSubTagName(static_cast<int>(i));
    // Every name once, in an order spread over the block (a step prime to n walks all of it).
    for (size_t k = 0; k < n; ++k) seen += c.GetInt(names[(k * 7919) % n], 0);
    benchmark::DoNotOptimize(seen);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
  state.SetLabel(kKindNames[kind]);
}
BENCHMARK(BM_BinaryBlock)->Arg(kChosen)->Arg(kRandom)->Unit(benchmark::kMillisecond);

// --- an archive's name table ----------------------------------------------------------------------

const std::vector<std::string>& ArchiveNames(Kind kind) {
  static const std::vector<std::string> chosen = [] {
    std::unordered_map<std::string, int> sized;
    for (size_t i = 0; i < kArchiveNames; ++i) sized.emplace(std::to_string(i), 0);
    const size_t buckets = sized.bucket_count();
    return chosen_names::Sharing(kArchiveNames, "entry-", [buckets](const char* name, size_t n) {
      return std::hash<std::string_view>()(std::string_view(name, n)) % buckets;
    });
  }();
  static const std::vector<std::string> random = chosen_names::Random(kArchiveNames, "entry-");
  return kind == kChosen ? chosen : random;
}

void BM_ArchiveNames(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const std::vector<std::string>& names = ArchiveNames(kind);
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/chosen-names-bench-" +
                           std::to_string(::getpid()) + "-" + kKindNames[kind] + ".ja";
  for (auto _ : state) {
    std::remove(path.c_str());
    Brov::FileSubArchive archive(path.c_str(), true);
    for (const std::string& name : names) {
      Brov::File::Entry record{};
      std::snprintf(record.name, sizeof record.name, "%s", name.c_str());
      archive.AddEntry(64, 0, record);
    }
    Brov::PString where;
    int found = 0;
    for (const std::string& name : names) found += archive.Exists(where, name.c_str());
    benchmark::DoNotOptimize(found);
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
  state.SetLabel(kKindNames[kind]);
}
BENCHMARK(BM_ArchiveNames)->Arg(kChosen)->Arg(kRandom)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RunWithRatios(argc, argv,
                                      {{"BM_Intern/0", "BM_Intern/1"},
                                       {"BM_BinaryBlock/0", "BM_BinaryBlock/1"},
                                       {"BM_ArchiveNames/0", "BM_ArchiveNames/1"},
                                       {"BM_KeyedNameHash/6", "BM_FixedNameHash/6"},
                                       {"BM_KeyedNameHash/12", "BM_FixedNameHash/12"},
                                       {"BM_KeyedNameHash/24", "BM_FixedNameHash/24"}});
}
