// How the per-item cost grows with the number of items, at 1k, 10k, 100k and 1M (generated
// data), for what the asset database does at its size:
//  - tag containers: reading the text form, loading the binary form and visiting every child
//    by name, writing both forms; each for one wide block and for a nested tree (blocks of ten);
//  - archive look-ups of names that are there and of names that are not, against
//    std::unordered_map finds of the same keys (each entry probed once per round, in an order
//    spread over the whole index);
//  - interned-string look-ups of texts already interned, against std::unordered_set finds.
// Prints ns per item and, at the end, each per-item time as a ratio to its time at 10k (a
// linear operation stays near 1) and to its peer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "brov/base/DynamicBuffer.h"
#include "brov/base/files/File.h"
#include "brov/base/files/FileSubArchive.h"
#include "brov/base/PString.h"
#include "files/TBuffer.h"
#include "tags/TDBBinaryFile.h"
#include "tags/TagContainer.h"
#include "tags/TagDatabaseFile.h"

namespace {

constexpr int kSizes[] = {1000, 10000, 100000, 1000000};

// --- tag containers ---------------------------------------------------------------------------

enum Shape { kWide, kNested };
const char* const kShapeNames[] = {"wide", "nested"};

std::string Value(int i) {
  switch (i % 4) {
    case 0: return std::to_string(i);
    case 1: return std::to_string(i) + ".5";
    case 2: return "\"text of tag " + std::to_string(i) + "\"";
    default: return "<kuid2:" + std::to_string(1000 + i) + ":" + std::to_string(i % 977) + ":1>";
  }
}

// n tags: in one block, or in blocks of ten inside blocks of ten.
std::string MakeText(Shape shape, int n) {
  std::string text;
  text.reserve(static_cast<size_t>(n) * 40);
  if (shape == kWide) {
    text += "block\r\n{\r\n";
    for (int i = 0; i < n; ++i) text += "\ttag" + std::to_string(i) + "\t\t" + Value(i) + "\r\n";
    text += "}\r\n";
    return text;
  }
  for (int i = 0; i < n; ++i) {
    if (i % 100 == 0) text += "group" + std::to_string(i / 100) + "\r\n{\r\n";
    if (i % 10 == 0) text += "\tentry" + std::to_string(i / 10 % 10) + "\r\n\t{\r\n";
    text += "\t\ttag" + std::to_string(i % 10) + "\t\t" + Value(i) + "\r\n";
    if (i % 10 == 9 || i == n - 1) text += "\t}\r\n";
    if (i % 100 == 99 || i == n - 1) text += "}\r\n";
  }
  return text;
}

TagContainer ReadText(const std::string& text) {
  Brov::DynamicBuffer buffer(static_cast<uint32_t>(text.size()));
  TBuffer stream(&buffer, false);
  stream.Write(text.data(), static_cast<uint32_t>(text.size()));
  stream.Seek(0, 0);
  TagContainer c;
  TagDatabaseFile::Read(c, stream, true);
  return c;
}

std::string WriteBinary(const TagContainer& c) {
  Brov::DynamicBuffer buffer(0, 1u << 20);
  TBuffer stream(&buffer, false);
  TDBBinaryFile::WriteContainer(c.GetChunk(), stream);
  return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

TagContainer LoadBinary(const std::string& bytes) {
  Brov::DynamicBuffer buffer(static_cast<uint32_t>(bytes.size()));
  TBuffer stream(&buffer, false);
  stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  stream.Seek(0, 0);
  auto* file = new TDBBinaryFile();
  file->Read(stream);
  TagContainer c(file->GetRoot());
  file->Release();
  return c;
}

// Visits every child by name, as readers of configuration files do.
int64_t VisitByName(const TagContainer& c) {
  int64_t seen = 0;
  const int count = c.GetSubTagCount();
  for (int i = 0; i < count; ++i) {
    const Brov::PString name = c.GetSubTagName(i);
    if (c.GetSubTagFormat(name) == ACSFormatSoup)
      seen += VisitByName(c.GetSubContainer(name));
    else
      seen += static_cast<int64_t>(c.GetRawData(name).GetLength());
  }
  return seen;
}

struct TagData {
  std::string text;
  std::string binary;
  TagContainer tree;
};

TagData& Tags(Shape shape, int n) {
  static std::map<std::pair<int, int>, std::unique_ptr<TagData>> made;
  std::unique_ptr<TagData>& d = made[{shape, n}];
  if (!d) {
    d = std::make_unique<TagData>();
    d->text = MakeText(shape, n);
    d->tree = ReadText(d->text);
    d->binary = WriteBinary(d->tree);
  }
  return *d;
}

enum TagOp { kTextRead, kBinaryVisit, kTextWrite, kBinaryWrite };
const char* const kTagOpNames[] = {"text read", "binary load+visit", "text write", "binary write"};

void BM_Tags(benchmark::State& state) {
  const auto op = static_cast<TagOp>(state.range(0));
  const auto shape = static_cast<Shape>(state.range(1));
  const int n = static_cast<int>(state.range(2));
  TagData& data = Tags(shape, n);
  for (auto _ : state) {
    switch (op) {
      case kTextRead: benchmark::DoNotOptimize(ReadText(data.text).GetSubTagCount()); break;
      case kBinaryVisit: benchmark::DoNotOptimize(VisitByName(LoadBinary(data.binary))); break;
      case kTextWrite: {
        Brov::DynamicBuffer buffer(0, 1u << 20);
        TBuffer stream(&buffer, false);
        TagDatabaseFile::Write(data.tree.GetChunk(), stream);
        benchmark::DoNotOptimize(buffer.GetSize());
        break;
      }
      case kBinaryWrite: benchmark::DoNotOptimize(WriteBinary(data.tree).size()); break;
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetLabel(std::string(kTagOpNames[op]) + ", " + kShapeNames[shape]);
}

void TagArgs(benchmark::internal::Benchmark* b) {
  for (int op = 0; op < 4; ++op)
    for (int shape = 0; shape < 2; ++shape)
      for (int n : kSizes) b->Args({op, shape, n});
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Tags)->Apply(TagArgs);

// --- archive index ----------------------------------------------------------------------------

std::string EntryName(int i) { return "assets/k" + std::to_string(i % 1000) + "/asset" + std::to_string(i) + ".tga"; }
std::string MissingName(int i) { return "assets/k" + std::to_string(i % 1000) + "/other" + std::to_string(i) + ".tga"; }

// Probe names packed one after another, each ended by a NUL (the archive takes C texts, the
// map finds by view), so that a million of them cost one block, not a million strings.
struct Probes {
  std::string bytes;
  std::vector<uint32_t> starts, lengths;
  void Add(const std::string& name) {
    starts.push_back(static_cast<uint32_t>(bytes.size()));
    lengths.push_back(static_cast<uint32_t>(name.size()));
    bytes += name;
    bytes += '\0';
  }
  const char* Text(size_t i) const { return bytes.data() + starts[i]; }
  std::string_view View(size_t i) const { return {Text(i), lengths[i]}; }
  size_t Size() const { return starts.size(); }
};

struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

// An archive bound for n entries, listed but not written (look-ups never read entry data).
struct ArchiveData {
  std::string path;
  std::unique_ptr<Brov::FileSubArchive> archive;
  std::unordered_map<std::string, int, NameHash, std::equal_to<>> map;
  Probes hits, misses;

  explicit ArchiveData(int n) {
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/scaling-bench-" + std::to_string(::getpid()) + "-" +
           std::to_string(n) + ".ja";
    std::remove(path.c_str());
    archive = std::make_unique<Brov::FileSubArchive>(path.c_str(), true);
    for (int i = 0; i < n; ++i) {
      Brov::File::Entry record{};
      const std::string name = EntryName(i);
      std::snprintf(record.name, sizeof record.name, "%s", name.c_str());
      archive->AddEntry(64, 0, record);
      map.emplace(name, i);
    }
    // One probe per entry, every entry once, in an order spread over the whole index (k times
    // a prime that shares no factor with n walks all of 0..n-1): at the large sizes the probes
    // do not fit in the caches, as look-ups over a real index do not.
    for (int k = 0; k < n; ++k) {
      const int i = static_cast<int>((static_cast<uint64_t>(k) * 2654435761u) % static_cast<uint64_t>(n));
      hits.Add(EntryName(i));
      misses.Add(MissingName(i));
    }
  }
  ~ArchiveData() {
    archive.reset();
    std::remove(path.c_str());
  }
};

ArchiveData& Archive(int n) {
  static std::map<int, std::unique_ptr<ArchiveData>> made;
  std::unique_ptr<ArchiveData>& d = made[n];
  if (!d) d = std::make_unique<ArchiveData>(n);
  return *d;
}

enum LookupKind { kEngineHit, kEngineMiss, kStdHit, kStdMiss };
const char* const kLookupNames[] = {"archive hit", "archive miss", "unordered_map hit", "unordered_map miss"};

void BM_Archive(benchmark::State& state) {
  const auto kind = static_cast<LookupKind>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  ArchiveData& data = Archive(n);
  const Probes& names = (kind == kEngineHit || kind == kStdHit) ? data.hits : data.misses;
  const size_t count = names.Size();
  Brov::PString where;
  size_t i = 0;
  for (auto _ : state) {
    if (kind <= kEngineMiss)
      benchmark::DoNotOptimize(data.archive->Exists(where, names.Text(i)));
    else
      benchmark::DoNotOptimize(data.map.find(names.View(i)) != data.map.end());
    if (++i == count) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(kLookupNames[kind]);
}

void ArchiveArgs(benchmark::internal::Benchmark* b) {
  for (int kind = 0; kind < 4; ++kind)
    for (int n : kSizes) b->Args({kind, n});
}
BENCHMARK(BM_Archive)->Apply(ArchiveArgs);

// --- interned strings ---------------------------------------------------------------------------

std::string InternedText(int i) { return "scaling/texture" + std::to_string(i) + ".texture"; }

struct StringData {
  std::vector<Brov::PString> held;  // keeps the texts interned
  std::unordered_set<std::string> set;
  std::vector<std::string> probes;
  explicit StringData(int n) {
    held.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      held.emplace_back(InternedText(i).c_str());
      set.insert(InternedText(i));
    }
    for (int k = 0; k < 4096; ++k)
      probes.push_back(InternedText(static_cast<int>((static_cast<uint64_t>(k) * 2654435761u) % static_cast<uint64_t>(n))));
  }
};

// The table only grows: the sizes are made in increasing order, each adding the texts the
// smaller one lacked.
StringData& Strings(int n) {
  static std::map<int, std::unique_ptr<StringData>> made;
  std::unique_ptr<StringData>& d = made[n];
  if (!d) d = std::make_unique<StringData>(n);
  return *d;
}

void BM_Intern(benchmark::State& state) {
  const bool engine = state.range(0) == 0;
  const int n = static_cast<int>(state.range(1));
  StringData& data = Strings(n);
  size_t i = 0;
  for (auto _ : state) {
    const std::string& text = data.probes[i++ & 4095];
    if (engine) {
      Brov::PString p(text.c_str(), static_cast<unsigned>(text.size()));
      benchmark::DoNotOptimize(p.GetNode());
    } else {
      benchmark::DoNotOptimize(data.set.find(text) != data.set.end());
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(engine ? "PString of an interned text" : "unordered_set find");
}

void InternArgs(benchmark::internal::Benchmark* b) {
  for (int n : kSizes)
    for (int kind = 0; kind < 2; ++kind) b->Args({kind, n});
}
BENCHMARK(BM_Intern)->Apply(InternArgs);

// --- ratios -------------------------------------------------------------------------------------

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const auto items = run.counters.find("items_per_second");
      if (items == run.counters.end() || items->second.value <= 0) continue;
      ns_[{run.run_name.function_name, run.run_name.args}] = 1e9 / items->second.value;
      labels_[{run.run_name.function_name, run.run_name.args}] = run.report_label;
    }
  }

  void PrintRatios() const {
    std::printf("\n%-40s %10s %12s %10s %10s\n", "what", "items", "ns/item", "x at 10k", "x peer");
    for (const auto& [key, ns] : ns_) {
      const auto& [function, args] = key;
      const size_t slash = args.rfind('/');
      const std::string head = args.substr(0, slash + 1), size = args.substr(slash + 1);
      const auto at10k = ns_.find({function, head + "10000"});
      // The peer of an engine look-up is the standard container's at the same size.
      std::string peerArgs;
      if (function == "BM_Archive" && (args[0] == '0' || args[0] == '1')) peerArgs = std::string(1, char(args[0] + 2)) + args.substr(1);
      if (function == "BM_Intern" && args[0] == '0') peerArgs = "1" + args.substr(1);
      const auto peer = peerArgs.empty() ? ns_.end() : ns_.find({function, peerArgs});
      std::printf("%-40s %10s %12.1f", labels_.at(key).c_str(), size.c_str(), ns);
      if (at10k != ns_.end()) std::printf(" %10.2f", ns / at10k->second);
      else std::printf(" %10s", "-");
      if (peer != ns_.end()) std::printf(" %10.2f", ns / peer->second);
      std::printf("\n");
    }
  }

 private:
  using Key = std::pair<std::string, std::string>;
  std::map<Key, double> ns_;
  std::map<Key, std::string> labels_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
