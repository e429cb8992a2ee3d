// Tag-container text and binary forms over a generated corpus of asset configuration files
// (about 2,000 files, 16 MB). Each figure is printed in MB/s and as a ratio to memcpy of the
// same bytes (memory benchmarks) or fread of the same files (disk benchmark). The text parser
// is also compared with RapidJSON parsing the same documents written as JSON: vs_rapidjson is
// the parser's throughput over RapidJSON's.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../libraries/ferroxkernel/tests/fixtures/ConfigCorpus.h"
#include "ACSConvert.h"
#include "TBuffer.h"
#include "TDBBinaryFile.h"
#include "TagContainer.h"
#include "TagDatabaseFile.h"
#include "brov/DynamicBuffer.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// A tree as a JSON object: containers as objects, integers and floats as numbers (a float list
// as an array), everything else as its text.
void AppendJsonText(std::string& out, const char* text, size_t n) {
  out += '"';
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void AppendJson(std::string& out, const ACSChunkRef& chunk) {
  out += '{';
  const int count = chunk->GetSubTagCount();
  for (int i = 0; i < count; ++i) {
    if (i) out += ',';
    const Brov::PString name = chunk->GetSubTagName(i);
    AppendJsonText(out, name.Text() ? name.Text() : "", name.Length());
    out += ':';
    const ACSChunkRef child = chunk->GetSubTagAt(i);
    const int format = child->GetFormat();
    const uint8_t* bytes = child->GetRawDataPtr();
    const uint32_t length = static_cast<uint32_t>(child->GetRawDataLength());
    if (format == ACSFormatSoup) {
      AppendJson(out, child);
    } else if (format == ACSFormatInt && length == 4) {
      int32_t v;
      std::memcpy(&v, bytes, 4);
      out += std::to_string(v);
    } else if (format == ACSFormatFloat && length >= 4) {
      if (length > 4) out += '[';
      for (uint32_t k = 0; k + 4 <= length; k += 4) {
        float f;
        std::memcpy(&f, bytes + k, 4);
        char number[32];
        std::snprintf(number, sizeof number, "%s%.6g", k ? "," : "", static_cast<double>(f));
        out += number;
      }
      if (length > 4) out += ']';
    } else {
      ACSRawData text;
      ACSConvert::Convert(format, ACSRawData::FromChunk(child), ACSFormatText, text);
      const char* t = reinterpret_cast<const char*>(text.GetData());
      AppendJsonText(out, t ? t : "", t ? strnlen(t, text.GetLength()) : 0);
    }
  }
  out += '}';
}

struct Corpus {
  std::vector<std::string> texts;
  std::vector<std::string> jsons;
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
      jsons.emplace_back();
      AppendJson(jsons.back(), tree.GetChunk());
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

double RapidJsonSeconds(const std::vector<std::string>& documents) {
  const auto a = Clock::now();
  for (const std::string& json : documents) {
    rapidjson::Document d;
    d.Parse(json.data(), json.size());
    if (d.HasParseError()) std::abort();
    benchmark::DoNotOptimize(d.MemberCount());
  }
  return Seconds(a, Clock::now());
}

void TextParse(benchmark::State& state) {
  Corpus& corpus = Get();
  double seconds = 0, baseline = 0, json = 0;
  for (auto _ : state) {
    const auto a = Clock::now();
    for (const std::string& text : corpus.texts) benchmark::DoNotOptimize(Corpus::Parse(text).GetSubTagCount());
    seconds += Seconds(a, Clock::now());
    baseline += MemcpySeconds(corpus.texts);
    json += RapidJsonSeconds(corpus.jsons);
  }
  Report(state, corpus.textBytes * state.iterations(), seconds, baseline, "memcpy");
  state.counters["vs_rapidjson"] = json / seconds;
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

BENCHMARK(TextParse)->Unit(benchmark::kMillisecond);
BENCHMARK(TextWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BinaryLoadAndVisit)->Unit(benchmark::kMillisecond);
BENCHMARK(BinaryWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadFromDisk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Get();  // the corpus is made before any timing
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
