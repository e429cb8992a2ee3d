#include <benchmark/benchmark.h>

#include <cstdlib>

#include "brov/Alloc.h"

static void BM_AllocPair(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = Brov::Alloc::New(size);
    benchmark::DoNotOptimize(p);
    Brov::Alloc::Delete(p);
  }
}
BENCHMARK(BM_AllocPair)->Arg(16)->Arg(256)->Arg(1012)->Threads(1)->Threads(4);

static void BM_MallocPair(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = std::malloc(size);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}
BENCHMARK(BM_MallocPair)->Arg(16)->Arg(256)->Arg(1012)->Threads(1)->Threads(4);

BENCHMARK_MAIN();
