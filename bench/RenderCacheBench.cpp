// One frame of the rendering caches on the software display, each against standard containers
// doing the same ordering work in the same run:
//  - 10,000 opaque chunks over 50 materials through the material chunk cache, against
//    std::multimap insertion and walk of the same material keys;
//  - 10,000 translucent chunks at random distances plus 1,000 chunks of 100 triangles inside
//    the sort distance through the alpha-blend cache, against std::multimap insertion and
//    walk of the same distance keys plus std::sort of the same primitive keys.
// The materials only count what they are asked to draw. Prints each ratio at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "brov/base/Matrix4.h"
#include "brov/gfx/AlphaBlendCache.h"
#include "brov/gfx/GeometryChunkTemplate.h"
#include "brov/gfx/MaterialChunkCache.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "support/CacheBenchParts.h"
#include "support/RatioReporter.h"

namespace {

using namespace Brov;
using bench_support::At;
using bench_support::CountingMaterial;
using bench_support::PNTChunk;

constexpr int kMaterials = 50;
constexpr int kChunks = 10000;
constexpr int kSortedChunks = 1000;
constexpr int kTriangles = 100;


struct Scene {
  Scene() {
    std::mt19937 random(58);
    for (int i = 0; i < kMaterials; ++i) materials.push_back(new CountingMaterial());
    std::uniform_int_distribution<int> pick(0, kMaterials - 1);
    std::uniform_real_distribution<float> far(0.0f, 300.0f), near(1.0f, 79.0f), local(-1.0f, 1.0f);
    for (int i = 0; i < kChunks; ++i) {
      chunkMaterial.push_back(pick(random));
      matrices.push_back(At(0, 0, far(random)));
    }
    for (int i = 0; i < kSortedChunks; ++i) sortedMatrices.push_back(At(local(random), local(random), near(random)));
    triangle = bench_support::OneTriangle();
    // A list of 100 triangles with corners scattered in a unit cube.
    large = bench_support::ScatteredTriangles(kTriangles, random, local);
    // The primitive keys of the sorted chunks, as the peer sorts them.
    for (const Matrix4& m : sortedMatrices) primitiveKeys.push_back(bench_support::TriangleKeys(*large, m));
  }
  ~Scene() {
    for (CountingMaterial* m : materials) m->Release();
    triangle->Release();
    large->Release();
  }
  SoftwareDisplay display;
  std::vector<CountingMaterial*> materials;
  std::vector<int> chunkMaterial;
  std::vector<Matrix4> matrices;
  std::vector<Matrix4> sortedMatrices;
  std::vector<std::vector<float>> primitiveKeys;
  PNTChunk* triangle;
  PNTChunk* large;
};

Scene& Shared() {
  static Scene scene;
  return scene;
}

void BM_MaterialChunkCacheFrame(benchmark::State& state) {
  Scene& s = Shared();
  auto* cache = new MaterialChunkCache();
  for (auto _ : state) {
    cache->Clear(&s.display, nullptr);
    for (int i = 0; i < kChunks; ++i)
      cache->Add(&s.display, nullptr, s.materials[size_t(s.chunkMaterial[size_t(i)])], s.triangle, nullptr,
                 &s.matrices[size_t(i)]);
    cache->Render(&s.display, nullptr);
    benchmark::DoNotOptimize(s.materials[0]->drawn);
  }
  cache->Release();
}
BENCHMARK(BM_MaterialChunkCacheFrame)->Unit(benchmark::kMicrosecond);

void BM_MaterialKeysMultimap(benchmark::State& state) {
  Scene& s = Shared();
  for (auto _ : state) {
    std::multimap<const Material*, int> batches;
    for (int i = 0; i < kChunks; ++i) batches.emplace(s.materials[size_t(s.chunkMaterial[size_t(i)])], i);
    uint64_t walked = 0;
    for (const auto& entry : batches) walked += uint64_t(entry.second);
    benchmark::DoNotOptimize(walked);
  }
}
BENCHMARK(BM_MaterialKeysMultimap)->Unit(benchmark::kMicrosecond);

void BM_AlphaBlendCacheFrame(benchmark::State& state) {
  Scene& s = Shared();
  auto* cache = new AlphaBlendCache();
  for (auto _ : state) {
    for (int i = 0; i < kChunks; ++i)
      cache->Add(&s.display, nullptr, s.materials[0], s.triangle, nullptr, &s.matrices[size_t(i)]);
    for (int i = 0; i < kSortedChunks; ++i)
      cache->Add(&s.display, nullptr, s.materials[1], s.large, nullptr, &s.sortedMatrices[size_t(i)]);
    cache->Render(&s.display, nullptr);
    s.display.ClearCalls();
    benchmark::DoNotOptimize(s.materials[1]->drawn);
  }
  cache->Release();
}
BENCHMARK(BM_AlphaBlendCacheFrame)->Unit(benchmark::kMicrosecond);

void BM_DistanceKeysMultimapAndSort(benchmark::State& state) {
  Scene& s = Shared();
  std::vector<float> scratch;
  for (auto _ : state) {
    std::multimap<float, int> entries;
    for (int i = 0; i < kChunks; ++i) entries.emplace(s.matrices[size_t(i)].m[14], i);
    for (int i = 0; i < kSortedChunks; ++i) {
      scratch = s.primitiveKeys[size_t(i)];
      std::sort(scratch.begin(), scratch.end(), std::greater<float>());
      entries.emplace(0.5f * (scratch.front() + scratch.back()), kChunks + i);
    }
    uint64_t walked = 0;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) walked += uint64_t(it->second);
    benchmark::DoNotOptimize(walked);
  }
}
BENCHMARK(BM_DistanceKeysMultimapAndSort)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RunWithRatios(argc, argv,
                                      {{"BM_MaterialChunkCacheFrame", "BM_MaterialKeysMultimap"},
                                       {"BM_AlphaBlendCacheFrame", "BM_DistanceKeysMultimapAndSort"}});
}
