// Loading newer-layout mesh files that hold 10,000 and 100,000 of one kind of entry, each read
// into an engine array one entry at a time: app-data chunks, reference points, materials, the
// textures and the properties of one material, geometry blocks, the bones (and one block's bone
// indices naming every bone), and, in the "LMSH" level table of a chunked LOD mesh, level
// records, one level's blocks and named meshes. Load alone (no chunks are built). A reader that
// reserves ahead takes about ten times as long for ten times the entries; the ratios at the end
// give the time at 100,000 over the time at 10,000.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "NewMeshFileBuilder.h"
#include "TempFolder.h"
#include "brov/model/IndexedMeshDefinition.h"
#include "brov/model/IndexedMeshLODDefinition.h"
#include "support/KeepFreedMemory.h"
#include "support/RatioReporter.h"

namespace {

const bool kKeptFreedMemory = benchsupport::KeepFreedMemory();

constexpr int kSmall = 10000;
constexpr int kLarge = 100000;

testsupport::TempFolder& Folder() {
  static testsupport::TempFolder folder{"mesharraysbench"};
  return folder;
}

using Shape = std::function<void(fixtures::NewMeshFileOptions&, uint32_t)>;

// The file of n entries of the named shape, written once.
const std::string& MeshFile(const std::string& name, uint32_t n, const Shape& shape) {
  static std::map<std::pair<std::string, uint32_t>, std::string> paths;
  std::string& path = paths[{name, n}];
  if (path.empty()) {
    fixtures::NewMeshFileOptions o;
    shape(o, n);
    const std::vector<uint8_t> bytes = fixtures::NewMeshFileBuilder::Build(o);
    path = Folder().File(name + std::to_string(n) + ".im");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) std::abort();
  }
  return path;
}

template <class Definition>
void Load(benchmark::State& state, const std::string& name, const Shape& shape) {
  const std::string& path = MeshFile(name, static_cast<uint32_t>(state.range(0)), shape);
  for (auto _ : state) {
    Definition d;
    if (d.Load(path.c_str()) != 0) state.SkipWithError("the mesh did not load");
    benchmark::DoNotOptimize(&d);
  }
}

void AppData(fixtures::NewMeshFileOptions& o, uint32_t n) { o.appData.assign(n, std::vector<uint8_t>(8, 0x5A)); }
void Points(fixtures::NewMeshFileOptions& o, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) o.points.push_back({-1, "p" + std::to_string(i)});
}
void Materials(fixtures::NewMeshFileOptions& o, uint32_t n) { o.materials = n; }
void Textures(fixtures::NewMeshFileOptions& o, uint32_t n) { o.texturesPerMaterial = n; }
void Properties(fixtures::NewMeshFileOptions& o, uint32_t n) { o.propertiesPerMaterial = n; }
// Blocks alike, naming block 0's bulk data.
void Blocks(fixtures::NewMeshFileOptions& o, uint32_t n) {
  o.shareBulk = true;
  o.blocks.assign(n, fixtures::NewMeshBlock{});
}
// A root and n - 1 bones below it; one skinned block names them all.
void Bones(fixtures::NewMeshFileOptions& o, uint32_t n) {
  o.bones.push_back({-1, "root"});
  for (uint32_t i = 1; i < n; ++i) o.bones.push_back({0, "b" + std::to_string(i)});
  fixtures::NewMeshBlock skinned;
  skinned.skinned = true;
  skinned.maxInfluences = 1;
  o.blocks = {skinned};
}
void Levels(fixtures::NewMeshFileOptions& o, uint32_t n) {
  o.lodTable = true;
  for (uint32_t i = 0; i < n; ++i) o.lodLevels.push_back({float(i + 1), {0}});
}
void LevelBlocks(fixtures::NewMeshFileOptions& o, uint32_t n) {
  o.lodTable = true;
  o.lodLevels.push_back({1.0f, std::vector<uint32_t>(n, 0)});
}
void Named(fixtures::NewMeshFileOptions& o, uint32_t n) {
  o.lodTable = true;
  o.lodLevels.push_back({1.0f, {0}});
  for (uint32_t i = 0; i < n; ++i) o.lodNamed.push_back({0, "n" + std::to_string(i), false});
}

using Mesh = Brov::IndexedMeshDefinition;
using LODMesh = Brov::IndexedMeshLODDefinition;

void BM_AppData(benchmark::State& state) { Load<Mesh>(state, "appdata", AppData); }
void BM_ReferencePoints(benchmark::State& state) { Load<Mesh>(state, "points", Points); }
void BM_Materials(benchmark::State& state) { Load<Mesh>(state, "materials", Materials); }
void BM_MaterialTextures(benchmark::State& state) { Load<Mesh>(state, "textures", Textures); }
void BM_MaterialProperties(benchmark::State& state) { Load<Mesh>(state, "properties", Properties); }
void BM_GeometryBlocks(benchmark::State& state) { Load<Mesh>(state, "blocks", Blocks); }
void BM_BonesAndBoneIndices(benchmark::State& state) { Load<Mesh>(state, "bones", Bones); }
void BM_LODLevels(benchmark::State& state) { Load<LODMesh>(state, "levels", Levels); }
void BM_LODLevelBlocks(benchmark::State& state) { Load<LODMesh>(state, "levelblocks", LevelBlocks); }
void BM_LODNamed(benchmark::State& state) { Load<LODMesh>(state, "named", Named); }

const char* const kCases[] = {"BM_AppData",         "BM_ReferencePoints", "BM_Materials",
                              "BM_MaterialTextures", "BM_MaterialProperties", "BM_GeometryBlocks",
                              "BM_BonesAndBoneIndices", "BM_LODLevels", "BM_LODLevelBlocks",
                              "BM_LODNamed"};

BENCHMARK(BM_AppData)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferencePoints)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Materials)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaterialTextures)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaterialProperties)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeometryBlocks)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BonesAndBoneIndices)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LODLevels)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LODLevelBlocks)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LODNamed)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const char* name : kCases)
    pairs.push_back({std::string(name) + "/" + std::to_string(kLarge), std::string(name) + "/" + std::to_string(kSmall)});
  return bench_support::RunWithRatios(argc, argv, pairs);
}
