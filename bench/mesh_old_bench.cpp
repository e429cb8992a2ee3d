// Software skinning of 50,000 vertices with 4 influences each (four bones in a chain, one
// chunk): InfluenceMesh::Update, in ns per influence, against a plain loop of the same
// multiply-adds over arrays, in one run. Ratio at the end.
#include <benchmark/benchmark.h>

#include <vector>

#include "brov/GeometryChunkSingleStream.h"
#include "brov/GeometryChunkTemplate.h"
#include "brov/InfluenceMesh.h"
#include "brov/Matrix4.h"
#include "brov/ParticleBone.h"
#include "support/RatioReporter.h"

namespace {

constexpr uint32_t kVertices = 50000;
constexpr uint32_t kBones = 4;

// Shows the time per influence (seconds, inverted rate) beside the totals.
void PerInfluence(benchmark::State& state) {
  state.counters["per_influence"] = benchmark::Counter(double(kVertices) * kBones,
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

using PNChunk = Brov::GeometryChunkTemplate<Brov::PackedVertexPN, Brov::GeometryChunkSingleStream>;

std::vector<Brov::InfluenceDefinition> Definitions() {
  std::vector<Brov::InfluenceDefinition> d(kBones);
  for (uint32_t b = 0; b < kBones; ++b) {
    d[b].name = ("bone" + std::to_string(b)).c_str();
    if (b) d[b].parentName = ("bone" + std::to_string(b - 1)).c_str();
    d[b].position = Brov::Vector3(b ? 1.0f : 0.0f, 0, 0);
    Brov::InfluenceDefinition::Entry entry;
    entry.chunk = 0;
    for (uint32_t v = 0; v < kVertices; ++v)
      entry.influences.push_back({v, 0.25f, Brov::Vector3(float(v % 7), float(v % 5), float(b))});
    d[b].Entries().push_back(std::move(entry));
  }
  return d;
}

void BM_InfluenceMeshUpdate(benchmark::State& state) {
  const auto defs = Definitions();
  Brov::ParticleBone root;
  root.SetName("bone0");
  Brov::Particle* parent = &root;
  for (uint32_t b = 1; b < kBones; ++b) {
    auto* bone = new Brov::ParticleBone;
    bone->SetName(("bone" + std::to_string(b)).c_str());
    bone->SetPosition(Brov::Vector3(1, 0, 0));
    bone->SetOrientation(Brov::Quaternion(0, 0, 0.0998334f, 0.9950042f));
    parent->Add(bone);
    parent = bone;
  }
  PNChunk* chunk = new PNChunk(kVertices, 1, 3, 0, Brov::GeometryChunk::kTriangleList);
  Brov::GeometryChunk* chunks[1] = {chunk};
  Brov::InfluenceMesh mesh;
  mesh.InitFromDefinitions(kBones, defs.data(), false);
  mesh.BindSkeleton(&root);
  for (auto _ : state) mesh.Update(1, chunks, 0, 0);
  PerInfluence(state);
  chunk->Release();
}
BENCHMARK(BM_InfluenceMeshUpdate)->Unit(benchmark::kMicrosecond);

// The same sums over plain arrays: clear, then per bone and influence one point transform
// and a weighted add.
void BM_PlainSkinningLoop(benchmark::State& state) {
  const auto defs = Definitions();
  std::vector<Brov::Matrix4> matrices(kBones);
  for (uint32_t b = 0; b < kBones; ++b) {
    matrices[b].SetIdentity();
    matrices[b].m[12] = float(b);
  }
  std::vector<Brov::Vector3> positions(kVertices);
  for (auto _ : state) {
    for (Brov::Vector3& p : positions) p = Brov::Vector3(0, 0, 0);
    for (uint32_t b = 0; b < kBones; ++b) {
      const Brov::Matrix4& m = matrices[b];
      for (const Brov::InfluenceRecord& inf : defs[b].GetEntry(0).influences) {
        Brov::Vector3& p = positions[inf.vertex];
        p = p + (inf.offset * m) * inf.weight;
      }
    }
    benchmark::DoNotOptimize(positions.data());
  }
  PerInfluence(state);
}
BENCHMARK(BM_PlainSkinningLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RunWithRatios(argc, argv, {{"BM_InfluenceMeshUpdate", "BM_PlainSkinningLoop"}});
}
