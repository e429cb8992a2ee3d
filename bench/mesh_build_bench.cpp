// Building a generated scene description of 100,000 triangles (a 250 x 200 grid of quads,
// four materials, three bones with influences and a short animation):
//  - LoadConfigData against parsing the same text with the configuration parser,
//  - sorting and merging its 300,000 corner vertices against std::sort of the same keys,
// in one run. Ratios at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "SceneDescriptionGenerator.h"
#include "brov/base/ConfigParser.h"
#include "brov/model/GeometryConfigData.h"
#include "support/RatioReporter.h"

namespace {

const std::string& Text() {
  static const std::string text = [] {
    fixtures::SceneDescriptionOptions o;
    o.columns = 250;
    o.rows = 200;
    o.materials = 4;
    o.bones = 3;
    o.frames = 3;
    return fixtures::GenerateSceneDescription(o);
  }();
  return text;
}

const Brov::ConfigData& Tree() {
  static Brov::ConfigParser parser;
  static const bool parsed = [] {
    Brov::MemoryConfigReader reader("grid.txt", Text().data(), Text().size());
    return !parser.Parse(reader).Failed();
  }();
  if (!parsed) std::abort();
  return *parser.GetRoot();
}

// Exposes the vertex order so the sort and merge steps can be run again on the same vertices.
class Builder : public Brov::GeometryConfigData {
 public:
  void ResetOrder() {
    order_.resize(vertices_.size());
    for (uint32_t i = 0; i < order_.size(); ++i) order_[i] = remap_[i] = i;
  }
  // The sort key of every vertex, as plain arrays.
  std::vector<std::array<float, 17>> Keys() const {
    std::vector<std::array<float, 17>> keys;
    for (size_t i = 0; i < vertices_.size(); ++i) {
      const Vertex& v = vertices_[i];
      std::array<float, 17> k{float(v.chunk),  v.position.x,   v.position.y,   v.position.z,    v.normal.x,
                              v.normal.y,      v.normal.z,     v.diffuse[0],   v.diffuse[1],    v.diffuse[2],
                              v.diffuseAlpha,  v.secondary[0], v.secondary[1], v.secondary[2], v.secondaryAlpha,
                              textureSets_ ? coordinates_[0][2 * i] : 0.0f,
                              textureSets_ ? coordinates_[0][2 * i + 1] : 0.0f};
      keys.push_back(k);
    }
    return keys;
  }
};

void BM_Parse(benchmark::State& state) {
  for (auto _ : state) {
    Brov::ConfigParser parser;
    Brov::MemoryConfigReader reader("grid.txt", Text().data(), Text().size());
    benchmark::DoNotOptimize(parser.Parse(reader).Failed());
  }
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_LoadConfigData(benchmark::State& state) {
  const Brov::ConfigData& tree = Tree();
  for (auto _ : state) {
    Brov::GeometryConfigData data;
    if (!data.LoadConfigData(tree, false, false, false, nullptr)) state.SkipWithError("the scene did not load");
    benchmark::DoNotOptimize(data.GetNumChunks());
  }
}
BENCHMARK(BM_LoadConfigData)->Unit(benchmark::kMillisecond);

void BM_SortMerge(benchmark::State& state) {
  Builder data;
  data.LoadConfigData(Tree(), false, false, false, nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    data.ResetOrder();
    state.ResumeTiming();
    data.SortVertices();
    data.MergeVertices();
  }
}
BENCHMARK(BM_SortMerge)->Unit(benchmark::kMillisecond);

void BM_StdSortKeys(benchmark::State& state) {
  Builder data;
  data.LoadConfigData(Tree(), false, false, false, nullptr);
  const auto keys = data.Keys();
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = keys;
    state.ResumeTiming();
    std::sort(copy.begin(), copy.end());
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_StdSortKeys)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RunWithRatios(argc, argv, {{"BM_LoadConfigData", "BM_Parse"}, {"BM_SortMerge", "BM_StdSortKeys"}});
}
