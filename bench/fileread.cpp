// Buffered file reads against read(2) with the same request sizes over a 64 MiB file in the
// page cache; MB/s for each, plus line reading and reading a compressed file. Every reader
// checks that it got the whole file. At the end: the time of each buffered read as a ratio to
// read(2) with the same request size, and of the compressed read to the plain one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "brov/base/files/File.h"
#include "support/BenchTemp.h"

namespace {

constexpr size_t kSize = 64u << 20;

const std::string& PlainPath() {
  static std::string path = [] {
    std::string p = benchsupport::TempFolder() + "/bench-fileread-" + std::to_string(::getpid()) + ".bin";
    FILE* f = std::fopen(p.c_str(), "wb");
    std::mt19937 rng(1);
    std::string line;
    size_t written = 0;
    while (written < kSize) {
      line = "line " + std::to_string(rng() % 100000) + " of some configuration text\n";
      std::fwrite(line.data(), 1, line.size(), f);
      written += line.size();
    }
    std::fclose(f);
    return p;
  }();
  return path;
}

const std::string& CompressedPath() {
  static std::string path = [] {
    std::string p = benchsupport::TempFolder() + "/bench-fileread-" + std::to_string(::getpid()) + ".cfil";
    Brov::File in, out;
    (void)in.Open(PlainPath().c_str(), 0x20);
    (void)out.Open(p.c_str(), 0x102);
    std::vector<char> buf(1 << 20);
    while (uint32_t n = in.Read(buf.data(), static_cast<uint32_t>(buf.size()), 1)) out.Write(buf.data(), n, 1);
    out.Close();
    return p;
  }();
  return path;
}

// Stops the benchmark with an error unless a pass read the whole file.
bool ReadAll(benchmark::State& state, uint64_t bytes) {
  if (bytes >= kSize) return true;
  state.SkipWithError(("read " + std::to_string(bytes) + " bytes of the file").c_str());
  return false;
}

void BM_FileRead(benchmark::State& state) {
  const uint32_t request = static_cast<uint32_t>(state.range(0));
  std::vector<char> buf(request);
  for (auto _ : state) {
    Brov::File f;
    (void)f.Open(PlainPath().c_str(), 0x20);
    uint64_t bytes = 0;
    // request items of one byte: answers the bytes read.
    while (const uint32_t n = f.Read(buf.data(), request, 1)) bytes += n;
    if (!ReadAll(state, bytes)) break;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_SysRead(benchmark::State& state) {
  const size_t request = static_cast<size_t>(state.range(0));
  std::vector<char> buf(request);
  for (auto _ : state) {
    int fd = ::open(PlainPath().c_str(), O_RDONLY);
    uint64_t bytes = 0;
    ssize_t n;
    while ((n = ::read(fd, buf.data(), request)) > 0) bytes += static_cast<uint64_t>(n);
    ::close(fd);
    if (!ReadAll(state, bytes)) break;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_FileReadLine(benchmark::State& state) {
  char line[512];
  for (auto _ : state) {
    Brov::File f;
    (void)f.Open(PlainPath().c_str(), 0x20);
    uint64_t bytes = 0;
    // Each line comes with its line feed.
    while (const uint32_t n = f.ReadLine(line, sizeof line)) bytes += n;
    if (!ReadAll(state, bytes)) break;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_FileReadCompressed(benchmark::State& state) {
  std::vector<char> buf(65536);
  CompressedPath();
  for (auto _ : state) {
    Brov::File f;
    (void)f.Open(CompressedPath().c_str(), 0x10);
    uint64_t bytes = 0;
    while (const uint32_t n = f.Read(buf.data(), static_cast<uint32_t>(buf.size()), 1)) bytes += n;
    if (!ReadAll(state, bytes)) break;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

}  // namespace

BENCHMARK(BM_FileRead)->Arg(16)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SysRead)->Arg(16)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileReadLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileReadCompressed)->Unit(benchmark::kMillisecond);

// Console output as usual, then each buffered read's time over its peer's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        ms_[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
  }
  void PrintRatios() const {
    std::printf("\n%-28s %-28s %8s\n", "reader", "peer", "ratio");
    const auto show = [this](const std::string& a, const std::string& b) {
      const auto x = ms_.find(a), y = ms_.find(b);
      if (x != ms_.end() && y != ms_.end() && y->second > 0)
        std::printf("%-28s %-28s %8.2f\n", a.c_str(), b.c_str(), x->second / y->second);
    };
    for (const char* size : {"16", "4096", "65536"}) show(std::string("BM_FileRead/") + size, std::string("BM_SysRead/") + size);
    show("BM_FileReadLine/", "BM_FileRead/4096");
    show("BM_FileReadCompressed/", "BM_FileRead/65536");
  }

 private:
  std::map<std::string, double> ms_;
};

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CompressedPath();  // both files are made before any timing
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  std::remove(PlainPath().c_str());
  std::remove(CompressedPath().c_str());
  return 0;
}
