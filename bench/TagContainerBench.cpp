// Tag-container text and binary forms over a generated corpus of asset configuration files
// (about 2,000 files, 16 MB), each in MB/s. Every subject has its peer as a benchmark of its
// own over the same bytes, and the time ratios are printed at the end: memcpy of the same
// bytes for the memory benchmarks, fread of the same files for the disk benchmarks, and
// RapidJSON parsing the same documents written as JSON for the text parser.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../libraries/ferroxkernel/tests/fixtures/ConfigCorpus.h"
#include "brov/base/DynamicBuffer.h"
#include "files/TBuffer.h"
#include "support/RatioReporter.h"
#include "tags/ACSConvert.h"
#include "tags/TDBBinaryFile.h"
#include "tags/TagContainer.h"
#include "tags/TagDatabaseFile.h"

namespace {

// A tree as a JSON object: containers as objects, integers and floats as numbers (a float list
// as an array), everything else as its text.
void AppendJsonText(std::string& out, const char* text, size_t n) {
  out += '"';
  for (size_t i = 0; i < n; ++i) {
    // The unsigned type matters: with a signed char, UTF-8 bytes above 0x7f would be negative and
    // would fall into the control-character branch below. As it is, they are copied through
    // unchanged.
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

// Appends one container to out and calls itself for each nested one. The chunk passed in must
// itself be a container, since its bytes are read only as subtags. Members keep the order of the
// subtags, and a repeated name would be written twice.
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
      // Only a single four-byte integer is written as a number. An integer tag of any other length
      // goes to the text branch at the end, and so does a float tag shorter than four bytes.
      int32_t v;
      std::memcpy(&v, bytes, 4);
      out += std::to_string(v);
    } else if (format == ACSFormatFloat && length >= 4) {
      if (length > 4) out += '[';
      // Steps through the payload four bytes at a time. A 12-byte payload gives k = 0, 4 and 8 and
      // comes out as [a,b,c], while a 4-byte one is a bare number. The test on k + 4 keeps an
      // incomplete last value from being read.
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
      // The converted text may or may not end in a zero byte, so strnlen stops at the first one
      // but never goes past the data's length. Missing data gives an empty JSON string, which
      // keeps the document well formed.
      AppendJsonText(out, t ? t : "", t ? strnlen(t, text.GetLength()) : 0);
    }
  }
  out += '}';
}

// Holds every form of the corpus in memory and on disk. The vectors run in parallel: index i means
// the same source file in all of them, so a subject and its peer go through matching data. The two
// byte totals are the sizes of one full pass and are what the reported rates are based on.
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
    const char* tmp = std::getenv("TMPDIR");
    // The process id gives each running process a folder of its own, so the recursive removal in
    // the destructor does not take away the files of another run.
    folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/tagcontainer_bench_" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    for (size_t i = 0; i < texts.size(); ++i) {
      textBytes += texts[i].size();
      TagContainer tree = Parse(texts[i]);
      Brov::DynamicBuffer buffer(0, 1u << 20);
      TBuffer stream(&buffer, false);
      TDBBinaryFile::WriteContainer(tree.GetChunk(), stream);
      // The bytes are copied out because the buffer lives only for this turn of the loop.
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
  ~Corpus() {
    // With an error code passed in, a failed removal is reported there instead of thrown. An
    // exception leaving a destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  static void Save(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  // Copies the text into a fresh buffer and parses it from there. The constructor uses this to
  // build the trees and TextParse uses it as its timed work, so the measured time includes the
  // buffer and the copy as well as the parser.
  static TagContainer Parse(const std::string& text) {
    Brov::DynamicBuffer buffer(static_cast<uint32_t>(text.size()));
    TBuffer stream(&buffer, false);
    stream.Write(text.data(), static_cast<uint32_t>(text.size()));
    // Writing leaves the position at the end of the text, so it goes back to the start before the
    // parser reads.
    stream.Seek(0, 0);
    TagContainer c;
    TagDatabaseFile::Read(c, stream, false);
    return c;
  }
};

Corpus& Get() {
  // Built on the first call and destroyed at normal program exit, so the files on disk stay
  // available to every benchmark.
  static Corpus corpus;
  return corpus;
}

void Throughput(benchmark::State& state, size_t bytes) {
  // Takes the bytes of one pass over the corpus and multiplies them by the passes made: 16 MB over
  // 10 iterations counts as 160 MB. It is called after the timing loop, when the iteration count
  // is final.
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}

// Reads every tag in the tree through the typed getters. The index only yields the name, and
// format and value are then looked up by that name, so the lookups are part of the cost. The sum
// mixes values, counts and lengths and has no meaning of its own; it gives the caller a result
// that depends on all the reads.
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

// --- the subjects ---

void TextParse(benchmark::State& state) {
  // The parsed tree is a temporary that dies at the end of each statement, so freeing it is timed
  // too.
  Corpus& corpus = Get();
  for (auto _ : state)
    for (const std::string& text : corpus.texts) benchmark::DoNotOptimize(Corpus::Parse(text).GetSubTagCount());
  Throughput(state, corpus.textBytes);
}

void TextWrite(benchmark::State& state) {
  Corpus& corpus = Get();
  for (auto _ : state) {
    for (const TagContainer& tree : corpus.trees) {
      Brov::DynamicBuffer buffer(512, 1u << 20);
      TBuffer stream(&buffer, false);
      TagDatabaseFile::Write(tree.GetChunk(), stream);
      benchmark::DoNotOptimize(buffer.GetSize());
    }
  }
  // The rate uses the size of the source texts, not of the text written, which keeps it on the
  // same base as MemcpyText.
  Throughput(state, corpus.textBytes);
}

void BinaryLoadAndVisit(benchmark::State& state) {
  Corpus& corpus = Get();
  for (auto _ : state) {
    for (const std::string& bytes : corpus.binaries) {
      Brov::DynamicBuffer buffer(static_cast<uint32_t>(bytes.size()));
      TBuffer stream(&buffer, false);
      stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
      stream.Seek(0, 0);
      auto* file = new TDBBinaryFile();
      file->Read(stream);
      // The container takes the root while the file object is still held. Releasing first would
      // mean calling GetRoot through a pointer this function no longer owns.
      TagContainer c(file->GetRoot());
      file->Release();
      benchmark::DoNotOptimize(VisitAll(c));
    }
  }
  Throughput(state, corpus.binaryBytes);
}

void BinaryWrite(benchmark::State& state) {
  Corpus& corpus = Get();
  for (auto _ : state) {
    for (const TagContainer& tree : corpus.trees) {
      Brov::DynamicBuffer buffer(0, 1u << 20);
      TBuffer stream(&buffer, false);
      TDBBinaryFile::WriteContainer(tree.GetChunk(), stream);
      benchmark::DoNotOptimize(buffer.GetSize());
    }
  }
  // The corpus constructor made its binaries with the same call on the same trees, so this total
  // is also the amount written in one pass.
  Throughput(state, corpus.binaryBytes);
}

// Argument 0: the text files, 1: the binary files.
void ReadFromDisk(benchmark::State& state) {
  Corpus& corpus = Get();
  const bool binary = state.range(0) != 0;
  const std::vector<std::string>& paths = binary ? corpus.binaryPaths : corpus.textPaths;
  for (auto _ : state) {
    for (const std::string& path : paths) {
      TagContainer c;
      // The same call reads both kinds of file, and only the path differs between the two
      // arguments.
      benchmark::DoNotOptimize(c.Read(nullptr, path.c_str()));
    }
  }
  Throughput(state, binary ? corpus.binaryBytes : corpus.textBytes);
}

// --- the peers, over the same bytes ---

void Copy(benchmark::State& state, const std::vector<std::string>& items, size_t bytes) {
  std::vector<char> target(1 << 20);
  for (auto _ : state) {
    for (const std::string& s : items) {
      // Grows only for an item larger than 1 MiB and never shrinks, so after the first pass no
      // allocation is left in the timing.
      if (target.size() < s.size()) target.resize(s.size());
      std::memcpy(target.data(), s.data(), s.size());
      benchmark::DoNotOptimize(target.data());
      // Together with the line above, this makes the compiler treat the copied bytes as read, so
      // it cannot drop the memcpy.
      benchmark::ClobberMemory();
    }
  }
  Throughput(state, bytes);
}

void MemcpyText(benchmark::State& state) { Copy(state, Get().texts, Get().textBytes); }
void MemcpyBinary(benchmark::State& state) { Copy(state, Get().binaries, Get().binaryBytes); }

void RapidJsonParse(benchmark::State& state) {
  Corpus& corpus = Get();
  size_t bytes = 0;
  // The JSON form has its own size, so the MB/s shown here is not on the same base as TextParse.
  // The ratio of times is what compares the two over the same documents.
  for (const std::string& json : corpus.jsons) bytes += json.size();
  for (auto _ : state) {
    for (const std::string& json : corpus.jsons) {
      rapidjson::Document d;
      d.Parse(json.data(), json.size());
      // A parse error would stop the parser early and make its time look too short, so the run
      // ends instead.
      if (d.HasParseError()) std::abort();
      benchmark::DoNotOptimize(d.MemberCount());
    }
  }
  Throughput(state, bytes);
}

// Argument 0: the text files, 1: the binary files.
void FreadFiles(benchmark::State& state) {
  Corpus& corpus = Get();
  const bool binary = state.range(0) != 0;
  const std::vector<std::string>& paths = binary ? corpus.binaryPaths : corpus.textPaths;
  std::vector<char> target(1 << 20);
  for (auto _ : state) {
    for (const std::string& path : paths) {
      FILE* f = std::fopen(path.c_str(), "rb");
      if (!f) {
        state.SkipWithError("a corpus file is missing");
        // SkipWithError only marks the run as failed and does not leave the function, so the
        // return is needed.
        return;
      }
      // Reads pieces of up to 1 MiB until fread returns 0. A file of 2.5 MiB takes three reads
      // with data and a fourth that ends the loop.
      size_t n;
      while ((n = std::fread(target.data(), 1, target.size(), f)) > 0) benchmark::DoNotOptimize(n);
      std::fclose(f);
    }
  }
  Throughput(state, binary ? corpus.binaryBytes : corpus.textBytes);
}

BENCHMARK(TextParse)->Unit(benchmark::kMillisecond);
BENCHMARK(TextWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BinaryLoadAndVisit)->Unit(benchmark::kMillisecond);
BENCHMARK(BinaryWrite)->Unit(benchmark::kMillisecond);
// Each Arg adds its value to the benchmark's name, giving ReadFromDisk/0 and ReadFromDisk/1. The
// pairs in main must use exactly these names.
BENCHMARK(ReadFromDisk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(MemcpyText)->Unit(benchmark::kMillisecond);
BENCHMARK(MemcpyBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(RapidJsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(FreadFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize removes the flags it knows from argv. Anything left over ends the program here,
  // before the costly corpus is built.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Get();  // the corpus is made before any timing
  bench_support::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The ratios need the times the reporter collected, so this has to come after the run.
  reporter.PrintRatios({{"TextParse", "MemcpyText"},
                        {"TextParse", "RapidJsonParse"},
                        {"TextWrite", "MemcpyText"},
                        {"BinaryLoadAndVisit", "MemcpyBinary"},
                        {"BinaryWrite", "MemcpyBinary"},
                        {"ReadFromDisk/0", "FreadFiles/0"},
                        {"ReadFromDisk/1", "FreadFiles/1"}});
  benchmark::Shutdown();
  return 0;
}
