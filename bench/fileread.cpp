// Buffered file reads against read(2) with the same request sizes over a 64 MiB file in the
// page cache; MB/s for each, plus line reading and reading a compressed file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "brov/File.h"

namespace {

constexpr size_t kSize = 64u << 20;

const std::string& PlainPath() {
  static std::string path = [] {
    std::string p = "/tmp/bench-fileread-" + std::to_string(::getpid()) + ".bin";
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
    std::string p = "/tmp/bench-fileread-" + std::to_string(::getpid()) + ".cfil";
    Brov::File in, out;
    (void)in.Open(PlainPath().c_str(), 0x20);
    (void)out.Open(p.c_str(), 0x102);
    std::vector<char> buf(1 << 20);
    while (uint32_t n = in.Read(buf.data(), 1, static_cast<uint32_t>(buf.size()))) out.Write(buf.data(), 1, n);
    out.Close();
    return p;
  }();
  return path;
}

void BM_FileRead(benchmark::State& state) {
  const uint32_t request = static_cast<uint32_t>(state.range(0));
  std::vector<char> buf(request);
  for (auto _ : state) {
    Brov::File f;
    (void)f.Open(PlainPath().c_str(), 0x20);
    while (f.Read(buf.data(), 1, request) > 0) {
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_SysRead(benchmark::State& state) {
  const size_t request = static_cast<size_t>(state.range(0));
  std::vector<char> buf(request);
  for (auto _ : state) {
    int fd = ::open(PlainPath().c_str(), O_RDONLY);
    while (::read(fd, buf.data(), request) > 0) {
    }
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_FileReadLine(benchmark::State& state) {
  char line[512];
  for (auto _ : state) {
    Brov::File f;
    (void)f.Open(PlainPath().c_str(), 0x20);
    while (f.ReadLine(line, sizeof line) > 0) {
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_FileReadCompressed(benchmark::State& state) {
  std::vector<char> buf(65536);
  CompressedPath();
  for (auto _ : state) {
    Brov::File f;
    (void)f.Open(CompressedPath().c_str(), 0x10);
    while (f.Read(buf.data(), 1, static_cast<uint32_t>(buf.size())) > 0) {
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

}  // namespace

BENCHMARK(BM_FileRead)->Arg(16)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SysRead)->Arg(16)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileReadLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileReadCompressed)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::remove(PlainPath().c_str());
  std::remove(CompressedPath().c_str());
  return 0;
}
