// New/Delete pairs of Brov::Alloc against malloc/free in the same run: 16, 256 and 1012
// bytes, on 1 and 4 threads; and a mixed churn (size 0 in the table): each thread keeps 1024
// blocks of 8 to 1100 bytes alive and replaces a random one per step. Prints ns per pair for
// each and, at the end, the ratio Alloc / malloc for every size and thread count.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "brov/base/Alloc.h"

namespace {

void BM_AllocPair(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = Brov::Alloc::New(size);
    benchmark::DoNotOptimize(p);
    Brov::Alloc::Delete(p);
  }
}
BENCHMARK(BM_AllocPair)->Arg(16)->Arg(256)->Arg(1012)->Threads(1)->Threads(4)->UseRealTime();

void BM_MallocPair(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = std::malloc(size);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}
BENCHMARK(BM_MallocPair)->Arg(16)->Arg(256)->Arg(1012)->Threads(1)->Threads(4)->UseRealTime();

// One step replaces a block chosen by a small random generator with a new one of a random size.
template <void* (*New)(size_t), void (*Delete)(void*)>
void Churn(benchmark::State& state) {
  constexpr size_t kLive = 1024;
  void* live[kLive] = {};
  uint32_t rng = 0x9E3779B9u ^ static_cast<uint32_t>(state.thread_index());
  const auto next = [&rng] {
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    return rng;
  };
  for (auto _ : state) {
    const uint32_t r = next();
    void*& slot = live[r % kLive];
    if (slot) Delete(slot);
    slot = New(8 + (r >> 10) % 1093);
    benchmark::DoNotOptimize(slot);
  }
  for (void* p : live)
    if (p) Delete(p);
}
void* AllocNew(size_t n) { return Brov::Alloc::New(n); }
void AllocDelete(void* p) { Brov::Alloc::Delete(p); }
void* MallocNew(size_t n) { return std::malloc(n); }
void MallocDelete(void* p) { std::free(p); }

void BM_AllocPair_Churn(benchmark::State& state) { Churn<AllocNew, AllocDelete>(state); }
void BM_MallocPair_Churn(benchmark::State& state) { Churn<MallocNew, MallocDelete>(state); }
BENCHMARK(BM_AllocPair_Churn)->Arg(0)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_MallocPair_Churn)->Arg(0)->Threads(1)->Threads(4)->UseRealTime();

// Console output as usual, plus the ns per pair of every run, keyed by size and threads.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const Key key{std::stol(run.run_name.args), static_cast<int>(run.threads)};
      const double ns = run.GetAdjustedRealTime();
      const std::string& f = run.run_name.function_name;
      if (f == "BM_AllocPair" || f == "BM_AllocPair_Churn") alloc_[key] = ns;
      if (f == "BM_MallocPair" || f == "BM_MallocPair_Churn") malloc_[key] = ns;
    }
  }

  void PrintRatios() const {
    std::printf("\n%8s %8s %14s %14s %8s\n", "bytes", "threads", "Alloc ns/pair", "malloc ns/pair", "ratio");
    std::printf("(bytes 0: the mixed churn)\n");
    for (const auto& [key, ns] : alloc_) {
      auto m = malloc_.find(key);
      if (m == malloc_.end() || m->second <= 0) continue;
      std::printf("%8ld %8d %14.2f %14.2f %8.2f\n", key.first, key.second, ns, m->second, ns / m->second);
    }
  }

 private:
  using Key = std::pair<long, int>;
  std::map<Key, double> alloc_;
  std::map<Key, double> malloc_;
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
