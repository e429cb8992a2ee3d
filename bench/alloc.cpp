// New/Delete pairs of Brov::Alloc against malloc/free in the same run: 16, 256 and 1012
// bytes, on 1 and 4 threads. Prints ns per pair for each and, at the end, the ratio
// Alloc / malloc for every size and thread count.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "brov/Alloc.h"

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

// Console output as usual, plus the ns per pair of every run, keyed by size and threads.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const Key key{std::stol(run.run_name.args), static_cast<int>(run.threads)};
      const double ns = run.GetAdjustedRealTime();
      if (run.run_name.function_name == "BM_AllocPair") alloc_[key] = ns;
      if (run.run_name.function_name == "BM_MallocPair") malloc_[key] = ns;
    }
  }

  void PrintRatios() const {
    std::printf("\n%8s %8s %14s %14s %8s\n", "bytes", "threads", "Alloc ns/pair", "malloc ns/pair", "ratio");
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
