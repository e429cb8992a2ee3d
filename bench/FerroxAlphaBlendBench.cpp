// One frame of translucent geometry on the software display: 10,000 chunks at random distances
// plus 1,000 chunks of 100 triangles inside the split distance, filed and drawn through the
// simulator's alpha-blend cache. In the same run, the same frame through the engine's
// alpha-blend cache, and std::sort of the same keys (every chunk's distance, and the primitive
// keys of each split chunk). The materials only count what they are asked to draw. Reports
// frames per second and prints the time ratios at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "FerroxAlphaBlendCache.h"
#include "brov/base/Matrix4.h"
#include "brov/gfx/AlphaBlendCache.h"
#include "brov/gfx/GeometryChunkTemplate.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "support/CacheBenchParts.h"
#include "support/RatioReporter.h"

namespace {

using namespace Brov;
using bench_support::At;
using bench_support::CountingMaterial;
using bench_support::PNTChunk;

constexpr int kChunks = 10000;
constexpr int kSplitChunks = 1000;
constexpr int kTriangles = 100;


struct Frame {
  Frame() {
    std::mt19937 random(66);
    std::uniform_real_distribution<float> anywhere(0.0f, 1200.0f), split(1.0f, 340.0f), unit(-1.0f, 1.0f);
    for (int i = 0; i < kChunks; ++i) matrices.push_back(At(unit(random), unit(random), anywhere(random)));
    for (int i = 0; i < kSplitChunks; ++i) splitMatrices.push_back(At(unit(random), unit(random), split(random)));
    triangle = bench_support::OneTriangle();
    // 100 triangles with corners scattered in a cube of side 2.
    large = bench_support::ScatteredTriangles(kTriangles, random, unit);
    // The keys the peer sorts: each chunk's distance, and each split chunk's primitive keys.
    for (const Matrix4& m : matrices) chunkKeys.push_back(m.m[14]);
    for (const Matrix4& m : splitMatrices) {
      chunkKeys.push_back(m.m[14]);
      primitiveKeys.push_back(bench_support::TriangleKeys(*large, m));
    }
  }
  ~Frame() {
    material->Release();
    triangle->Release();
    large->Release();
  }
  // Files and draws the frame through a cache.
  void Draw(AlphaBlendCache* cache) {
    for (int i = 0; i < kChunks; ++i) cache->Add(&display, nullptr, material, triangle, nullptr, &matrices[size_t(i)]);
    for (int i = 0; i < kSplitChunks; ++i)
      cache->Add(&display, nullptr, material, large, nullptr, &splitMatrices[size_t(i)]);
    cache->Render(&display, nullptr);
    display.ClearCalls();
  }

  SoftwareDisplay display;
  CountingMaterial* material = new CountingMaterial();
  std::vector<Matrix4> matrices, splitMatrices;
  std::vector<float> chunkKeys;
  std::vector<std::vector<float>> primitiveKeys;
  PNTChunk* triangle;
  PNTChunk* large;
};

Frame& Shared() {
  static Frame frame;
  return frame;
}

void Rate(benchmark::State& state) {
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Draws the shared frame through the cache once an iteration, then releases the cache.
void DrawFrames(benchmark::State& state, AlphaBlendCache* cache) {
  Frame& f = Shared();
  for (auto _ : state) {
    f.Draw(cache);
    benchmark::DoNotOptimize(f.material->drawn);
  }
  Rate(state);
  cache->Release();
}

void BM_FerroxAlphaBlendCacheFrame(benchmark::State& state) { DrawFrames(state, new FerroxAlphaBlendCache()); }
BENCHMARK(BM_FerroxAlphaBlendCacheFrame)->Unit(benchmark::kMicrosecond);

void BM_EngineAlphaBlendCacheFrame(benchmark::State& state) { DrawFrames(state, new AlphaBlendCache()); }
BENCHMARK(BM_EngineAlphaBlendCacheFrame)->Unit(benchmark::kMicrosecond);

void BM_StdSortOfTheSameKeys(benchmark::State& state) {
  Frame& f = Shared();
  std::vector<std::pair<float, int>> entries;
  std::vector<float> scratch;
  for (auto _ : state) {
    entries.clear();
    for (size_t i = 0; i < f.chunkKeys.size(); ++i) entries.emplace_back(f.chunkKeys[i], int(i));
    std::sort(entries.begin(), entries.end(), std::greater<std::pair<float, int>>());
    for (const std::vector<float>& keys : f.primitiveKeys) {
      scratch = keys;
      std::sort(scratch.begin(), scratch.end(), std::greater<float>());
      benchmark::DoNotOptimize(scratch.data());
    }
    benchmark::DoNotOptimize(entries.data());
  }
  Rate(state);
}
BENCHMARK(BM_StdSortOfTheSameKeys)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RunWithRatios(argc, argv,
                                      {{"BM_FerroxAlphaBlendCacheFrame", "BM_EngineAlphaBlendCacheFrame"},
                                       {"BM_FerroxAlphaBlendCacheFrame", "BM_StdSortOfTheSameKeys"}});
}
