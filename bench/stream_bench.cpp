// Buffered streams against the C library and plain memory copies. Each benchmark times the
// stream and its baseline in the same iteration and reports the ratio stream / baseline. The
// baselines of reading walk the bytes as the records they hold, as the stream's reader does:
// fread of the whole file, or memcpy of the whole buffer, then the walk. "ratio" compares wall
// times; "cpu_ratio" compares the thread's CPU time (system calls included), which time spent
// waiting for a core on a busy machine does not disturb.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/TBuffer.h"
#include "files/TFile.h"
#include "brov/base/AnsiString.h"
#include "support/BenchTemp.h"
#include "brov/base/PString.h"

namespace {

constexpr int kValues = 1000000;
constexpr int kTexts = 100000;

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// A point in wall time and in the calling thread's CPU time.
struct Stamp {
  Clock::time_point wall;
  double cpu;
};
Stamp Now() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return Stamp{Clock::now(), static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9};
}
double Wall(const Stamp& a, const Stamp& b) { return Seconds(a.wall, b.wall); }

struct Times {
  double wall = 0, cpu = 0;
  void Add(const Stamp& a, const Stamp& b) {
    wall += Wall(a, b);
    cpu += b.cpu - a.cpu;
  }
};

std::string TempName(const char* what) { return benchsupport::TempFolder() + "/stream_bench_" + std::to_string(getpid()) + "_" + what; }

// A file of kValues 32-bit values, or of kTexts texts with length.
std::string MakeFile(bool texts) {
  const std::string path = TempName(texts ? "texts" : "values");
  TFile out(path.c_str(), 257);
  if (texts) {
    for (int i = 0; i < kTexts; ++i) {
      Brov::AnsiString t;
      t.Setf("text number %d", i);
      out.Write(t, true);
    }
  } else {
    for (int i = 0; i < kValues; ++i) out.WriteInt(i);
  }
  return path;
}

uint64_t Walk(const std::vector<uint8_t>& bytes, bool texts);

// The baseline reader: fread the whole file and walk its bytes as the records they hold.
uint64_t FreadLoop(const std::string& path, bool texts) {
  FILE* f = std::fopen(path.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  std::vector<uint8_t> bytes(static_cast<size_t>(std::ftell(f)));
  std::fseek(f, 0, SEEK_SET);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  return Walk(bytes, texts);
}

// Walks bytes as the records they hold: values, or texts with length.
uint64_t Walk(const std::vector<uint8_t>& bytes, bool texts) {
  uint64_t sum = 0;
  for (size_t i = 0; i + 4 <= bytes.size();) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + i, 4);
    i += 4;
    if (texts) {
      sum += bytes[i];
      i += v;
    } else {
      sum += v;
    }
  }
  return sum;
}

uint64_t StreamRead(TStream& in, bool texts) {
  uint64_t sum = 0;
  if (texts) {
    Brov::String t;
    for (int i = 0; i < kTexts; ++i) {
      in.Read(t);
      sum += static_cast<unsigned char>(t.Text()[0]);
    }
  } else {
    int32_t v = 0;
    for (int i = 0; i < kValues; ++i) {
      in.ReadInt(v);
      sum += static_cast<uint32_t>(v);
    }
  }
  return sum;
}

void Report(benchmark::State& state, const Times& stream, const Times& baseline) {
  state.counters["ratio"] = stream.wall / baseline.wall;
  state.counters["cpu_ratio"] = stream.cpu / baseline.cpu;
}

void TFileRead(benchmark::State& state, bool texts) {
  const std::string path = MakeFile(texts);
  Times stream, baseline;
  for (auto _ : state) {
    const Stamp t0 = Now();
    TFile in(path.c_str(), 16);
    benchmark::DoNotOptimize(StreamRead(in, texts));
    const Stamp t1 = Now();
    benchmark::DoNotOptimize(FreadLoop(path, texts));
    const Stamp t2 = Now();
    stream.Add(t0, t1);
    baseline.Add(t1, t2);
    state.SetIterationTime(Wall(t0, t1));
  }
  Report(state, stream, baseline);
  std::remove(path.c_str());
}

void BM_TFileReadValues(benchmark::State& state) { TFileRead(state, false); }
void BM_TFileReadTexts(benchmark::State& state) { TFileRead(state, true); }

void TBufferRead(benchmark::State& state, bool texts) {
  Brov::DynamicBuffer memory(0, 0x80000);
  {
    TBuffer out(&memory, false);
    if (texts) {
      for (int i = 0; i < kTexts; ++i) {
        Brov::AnsiString t;
        t.Setf("text number %d", i);
        out.Write(t, true);
      }
    } else {
      for (int i = 0; i < kValues; ++i) out.WriteInt(i);
    }
  }
  std::vector<uint8_t> copy(memory.GetSize());
  Times stream, baseline;
  for (auto _ : state) {
    const Stamp t0 = Now();
    TBuffer in(&memory, false);
    in.Seek(0, 0);
    benchmark::DoNotOptimize(StreamRead(in, texts));
    const Stamp t1 = Now();
    std::memcpy(copy.data(), memory.GetData(), copy.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    benchmark::DoNotOptimize(Walk(copy, texts));
    const Stamp t2 = Now();
    stream.Add(t0, t1);
    baseline.Add(t1, t2);
    state.SetIterationTime(Wall(t0, t1));
  }
  Report(state, stream, baseline);
}

void BM_TBufferReadValues(benchmark::State& state) { TBufferRead(state, false); }
void BM_TBufferReadTexts(benchmark::State& state) { TBufferRead(state, true); }

void TFileWrite(benchmark::State& state, bool texts) {
  const std::string a = TempName("write_stream"), b = TempName("write_stdio");
  Times stream, baseline;
  for (auto _ : state) {
    const Stamp t0 = Now();
    {
      TFile out(a.c_str(), 257);
      if (texts) {
        const Brov::PString t("text with length");
        for (int i = 0; i < kTexts; ++i) out.Write(t, true);
      } else {
        for (int i = 0; i < kValues; ++i) out.WriteInt(i);
      }
    }
    const Stamp t1 = Now();
    {
      FILE* f = std::fopen(b.c_str(), "wb");
      if (texts) {
        const char t[] = "text with length";
        const uint32_t n = sizeof t;
        for (int i = 0; i < kTexts; ++i) {
          std::fwrite(&n, 4, 1, f);
          std::fwrite(t, n, 1, f);
        }
      } else {
        for (int32_t i = 0; i < kValues; ++i) std::fwrite(&i, 4, 1, f);
      }
      std::fclose(f);
    }
    const Stamp t2 = Now();
    stream.Add(t0, t1);
    baseline.Add(t1, t2);
    state.SetIterationTime(Wall(t0, t1));
  }
  Report(state, stream, baseline);
  std::remove(a.c_str());
  std::remove(b.c_str());
}

void BM_TFileWriteValues(benchmark::State& state) { TFileWrite(state, false); }
void BM_TFileWriteTexts(benchmark::State& state) { TFileWrite(state, true); }

}  // namespace

BENCHMARK(BM_TFileReadValues)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TFileReadTexts)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TBufferReadValues)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TBufferReadTexts)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TFileWriteValues)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TFileWriteTexts)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
