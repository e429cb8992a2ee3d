// Tag-container text and binary forms over a generated corpus of asset configuration files
// (about 2,000 files, 16 MB). Each figure is printed in MB/s and as a ratio to memcpy of the
// same bytes (memory benchmarks) or fread of the same files (disk benchmark).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../libraries/ferroxkernel/tests/fixtures/ConfigCorpus.h"
#include "TBuffer.h"
#include "TDBBinaryFile.h"
#include "TagContainer.h"
#include "TagDatabaseFile.h"
#include "brov/DynamicBuffer.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

struct Corpus {
  std::vector<std::string> texts;
  std::vector<std::string> binaries;
  std::vector<TagContainer> trees;
  size_t textBytes = 0, binaryBytes = 0;
  std::string folder;
  std::vector<std::string> textPaths, binaryPaths;

  Corpus() {
    texts = ConfigCorpus::Make(2000, 16u << 20);
    folder = "/tmp/tagcontainer_bench_" + std::to_string(getpid());
    (void)std::system(("mkdir -p " + folder).c_str());
    for (size_t i = 0; i < texts.size(); ++i) {
      textBytes += texts[i].size();
      TagContainer tree = Parse(texts[i]);
      Brov::DynamicBuffer buffer(0, 1u << 20);
      TBuffer stream(&buffer, false);
      TDBBinaryFile::WriteContainer(tree.GetChunk(), stream);
      binaries.emplace_back(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
      binaryBytes += binaries.back().size();
      trees.push_back(tree);
      textPaths.push_back(folder + "/c" + std::to_string(i) + ".txt");
      binaryPaths.push_back(folder + "/c" + std::to_string(i) + ".chump");
      Save(textPaths.back(), texts[i]);
      Save(binaryPaths.back(), binaries.back());
    }
  }
  ~Corpus() { (void)std::system(("rm -rf " + folder).c_str()); }

  static void Save(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  static TagContainer Parse(const std::string& text) {
    Brov::DynamicBuffer buffer(static_cast<uint32_t>(text.size()));
    TBuffer stream(&buffer, false);
    stream.Write(text.data(), static_cast<uint32_t>(text.size()));
    stream.Seek(0, 0);
    TagContainer c;
    TagDatabaseFile::Read(c, stream, false);
    return c;
  }
};

Corpus& Get() {
  static Corpus corpus;
  return corpus;
}

double MemcpySeconds(const std::vector<std::string>& items) {
  std::vector<char> target(1 << 20);
  const auto a = Clock::now();
  for (const std::string& s : items) {
    if (target.size() < s.size()) target.resize(s.size());
    std::memcpy(target.data(), s.data(), s.size());
    benchmark::DoNotOptimize(target.data());
  }
  return Seconds(a, Clock::now());
}

double FreadSeconds(const std::vector<std::string>& paths) {
  std::vector<char> target(1 << 20);
  const auto a = Clock::now();
  for (const std::string& path : paths) {
    FILE* f = std::fopen(path.c_str(), "rb");
    size_t n;
    while ((n = std::fread(target.data(), 1, target.size(), f)) > 0) benchmark::DoNotOptimize(n);
    std::fclose(f);
  }
  return Seconds(a, Clock::now());
}

void Report(benchmark::State& state, size_t bytes, double seconds, double baseline, const char* baselineName) {
  const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["MB/s"] = mb / seconds;
  state.counters[std::string("x_") + baselineName] = seconds / baseline;
}

int VisitAll(const TagContainer& c) {
  int seen = 0;
  const int count = c.GetSubTagCount();
  for (int i = 0; i < count; ++i) {
    const Brov::PString name = c.GetSubTagName(i);
    TagFloatArray values;
    switch (c.GetSubTagFormat(name)) {
      case ACSFormatSoup: seen += VisitAll(c.GetSubContainer(name)); break;
      case ACSFormatInt: seen += c.GetInt(name, 0); break;
      case ACSFormatFloat: seen += c.GetFloatArray(name, values) ? static_cast<int>(values.Count()) : 0; break;
      case ACSFormatKUID: seen += c.GetAsKUID(name, NULLKUID).contentid; break;
      default: seen += static_cast<int>(c.GetRawData(name).GetLength()); break;
    }
  }
  return seen;
}

void TextParse(benchmark::State& state) {
  Corpus& corpus = Get();
  double seconds = 0, baseline = 0;
  for (auto _ : state) {
    const auto a = Clock::now();
    for (const std::string& text : corpus.texts) benchmark::DoNotOptimize(Corpus::Parse(text).GetSubTagCount());
    seconds += Seconds(a, Clock::now());
    baseline += MemcpySeconds(corpus.texts);
  }
  Report(state, corpus.textBytes * state.iterations(), seconds, baseline, "memcpy");
}

void TextWrite(benchmark::State& state) {
  Corpus& corpus = Get();
  double seconds = 0, baseline = 0;
  for (auto _ : state) {
    const auto a = Clock::now();
    for (const TagContainer& tree : corpus.trees) {
      Brov::DynamicBuffer buffer(512, 1u << 20);
      TBuffer stream(&buffer, false);
      TagDatabaseFile::Write(tree.GetChunk(), stream);
      benchmark::DoNotOptimize(buffer.GetSize());
    }
    seconds += Seconds(a, Clock::now());
    baseline += MemcpySeconds(corpus.texts);
  }
  Report(state, corpus.textBytes * state.iterations(), seconds, baseline, "memcpy");
}

void BinaryLoadAndVisit(benchmark::State& state) {
  Corpus& corpus = Get();
  double seconds = 0, baseline = 0;
  for (auto _ : state) {
    const auto a = Clock::now();
    for (const std::string& bytes : corpus.binaries) {
      Brov::DynamicBuffer buffer(static_cast<uint32_t>(bytes.size()));
      TBuffer stream(&buffer, false);
      stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
      stream.Seek(0, 0);
      auto* file = new TDBBinaryFile();
      file->Read(stream);
      TagContainer c(file->GetRoot());
      file->Release();
      benchmark::DoNotOptimize(VisitAll(c));
    }
    seconds += Seconds(a, Clock::now());
    baseline += MemcpySeconds(corpus.binaries);
  }
  Report(state, corpus.binaryBytes * state.iterations(), seconds, baseline, "memcpy");
}

void BinaryWrite(benchmark::State& state) {
  Corpus& corpus = Get();
  double seconds = 0, baseline = 0;
  for (auto _ : state) {
    const auto a = Clock::now();
    for (const TagContainer& tree : corpus.trees) {
      Brov::DynamicBuffer buffer(0, 1u << 20);
      TBuffer stream(&buffer, false);
      TDBBinaryFile::WriteContainer(tree.GetChunk(), stream);
      benchmark::DoNotOptimize(buffer.GetSize());
    }
    seconds += Seconds(a, Clock::now());
    baseline += MemcpySeconds(corpus.binaries);
  }
  Report(state, corpus.binaryBytes * state.iterations(), seconds, baseline, "memcpy");
}

void ReadFromDisk(benchmark::State& state) {
  Corpus& corpus = Get();
  const bool binary = state.range(0) != 0;
  const std::vector<std::string>& paths = binary ? corpus.binaryPaths : corpus.textPaths;
  double seconds = 0, baseline = 0;
  for (auto _ : state) {
    const auto a = Clock::now();
    for (const std::string& path : paths) {
      TagContainer c;
      benchmark::DoNotOptimize(c.Read(nullptr, path.c_str()));
    }
    seconds += Seconds(a, Clock::now());
    baseline += FreadSeconds(paths);
  }
  Report(state, (binary ? corpus.binaryBytes : corpus.textBytes) * state.iterations(), seconds, baseline, "fread");
}

BENCHMARK(TextParse)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(TextWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BinaryLoadAndVisit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BinaryWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReadFromDisk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
