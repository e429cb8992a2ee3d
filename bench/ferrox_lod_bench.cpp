// Reading a LOD mesh file of three skinned levels, 200,000 vertices in all, as the writer
// makes it: the LOD mesh definition's Load (chunks and placeholder materials made, weights
// assigned) and the file decoded into its records alone, in MB/s, against reading the same
// bytes with Brov::File, in one run. Ratios at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "FerroxIndexedMeshLODDefinition.h"
#include "FerroxLODMeshFile.h"
#include "brov/model/GeometryFlags.h"
#include "brov/base/files/File.h"
#include "brov/base/files/MemoryFile.h"
#include "brov/model/MeshSource.h"
#include "support/BenchTemp.h"
#include "support/RatioReporter.h"

namespace {

// Must stay within what 16-bit indices can address: the highest index written below is 19,997 + 2
// = 19,999.
constexpr uint32_t kChunkVertices = 20000;
// Mesh() walks this array with a fixed count of three, so a level added or removed here needs that
// loop changed too.
constexpr uint32_t kLevelChunks[] = {5, 3, 2};  // 200,000 vertices
constexpr uint32_t kBones = 4;

// Every vertex hangs on two neighbouring bones of a chain.
FerroxLODMeshFile Mesh() {
  FerroxLODMeshFile f;
  f.materials.resize(1);
  f.materials[0].name = "m.onetex";
  f.bones.resize(kBones);
  for (uint32_t b = 0; b < kBones; ++b) {
    f.bones[b].name = ("bone" + std::to_string(b)).c_str();
    // Bone 0 gets no parent name and so is the root; each later bone names the one before it.
    if (b) f.bones[b].parentName = ("bone" + std::to_string(b - 1)).c_str();
  }
  for (uint32_t l = 0; l < 3; ++l) {
    f.distances.push_back(50.0f * float(l + 1));
    FerroxLODMeshFile::Level& level = f.levels.emplace_back();
    // Each bone needs a table for this level before the chunk loop runs, because that loop indexes
    // tables[l].
    for (FerroxBoneRecord& b : f.bones) b.tables.emplace_back();
    for (uint32_t c = 0; c < kLevelChunks[l]; ++c) {
      FerroxLODMeshFile::Chunk chunk;
      FerroxLODMeshFile::Geometry& g = chunk.geometry;
      g.maxInfluences = 2;
      // Triangle t uses vertices t, t + 1 and t + 2, so the last one, t = 19,997, ends on vertex
      // 19,999.
      g.faceCount = kChunkVertices - 2;
      for (uint32_t v = 0; v < kChunkVertices; ++v) {
        // The vertices form a grid 100 wide and 200 high, one plane per chunk: vertex 12,345 of
        // chunk 2 lies at (45, 123, 2).
        g.positions.push_back(Brov::Vector3(float(v % 100), float(v / 100), float(c)));
        g.textureCoordinates.push_back(float(v % 100) / 100.0f);
        g.textureCoordinates.push_back(float(v / 100) / 200.0f);
        g.normals.push_back(Brov::Vector3(0, 0, 1));
      }
      for (uint32_t t = 0; t < g.faceCount; ++t)
        for (uint32_t k = 0; k < 3; ++k) g.indices.push_back(static_cast<uint16_t>(t + k));
      for (uint32_t b = 0; b < kBones; ++b) {
        Brov::InfluenceDefinition::Entry entry;
        entry.chunk = c;
        // A vertex is taken by two bones at weight 0.5, which adds up to 1 and matches
        // maxInfluences: vertex 5 goes to bones 1 and 2. Each bone so gets 10,000 influences per
        // chunk.
        for (uint32_t v = 0; v < kChunkVertices; ++v)
          if (v % kBones == b || (v + 1) % kBones == b) entry.influences.push_back({v, 0.5f, g.positions[v]});
        f.bones[b].tables[l].push_back(std::move(entry));
      }
      // Moved only now, since g refers into the chunk and the influences above copy their
      // positions from it.
      level.chunks.push_back(std::move(chunk));
    }
  }
  return f;
}

// Owns the temporary file: written on construction, unlinked on destruction. The process id in the
// name keeps runs at the same time apart.
struct MeshFile {
  std::string path = benchsupport::TempFolder() + "/ferrox_lod_bench_" + std::to_string(::getpid()) + ".lm";
  uint32_t size = 0;
  MeshFile() {
    Brov::File file;
    if (file.Open(path.c_str(), Brov::File::kModeWrite).Failed() || Mesh().Write(file) != 0) std::abort();
    // Taken before Close, while the position still stands at the end of what was written; the
    // benchmarks use it as their byte count.
    size = file.Tell();
    file.Close();
  }
  ~MeshFile() { Brov::File::Unlink(path.c_str()); }
};

// The file is made on the first call. Each benchmark calls this before its timing loop, so
// generating the mesh is not measured.
const MeshFile& TheFile() {
  static const MeshFile file;
  return file;
}

void BM_LODMeshRead(benchmark::State& state) {
  const MeshFile& m = TheFile();
  for (auto _ : state) {
    Brov::File file;
    if (file.Open(m.path.c_str(), Brov::File::kModeRead).Failed()) std::abort();
    Brov::MemoryFile memory(file, false, 0);
    Brov::MeshSource source(memory);
    FerroxLODMeshFile f;
    if (f.Read(source) != 0) std::abort();
    benchmark::DoNotOptimize(f.levels.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * m.size);
}
BENCHMARK(BM_LODMeshRead)->Unit(benchmark::kMillisecond);

// The definition is built and destroyed inside the loop, so its allocations and their release
// count towards the time.
void BM_LODDefinitionLoad(benchmark::State& state) {
  const MeshFile& m = TheFile();
  const Brov::GeometryFlags flags;
  for (auto _ : state) {
    FerroxIndexedMeshLODDefinition d(flags);
    if (d.Load(nullptr, nullptr, nullptr, m.path.c_str(), 0xFFFFFFFFu) != 0) std::abort();
    benchmark::DoNotOptimize(d.GetLevels().data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * m.size);
}
BENCHMARK(BM_LODDefinitionLoad)->Unit(benchmark::kMillisecond);

void BM_FileRead(benchmark::State& state) {
  const MeshFile& m = TheFile();
  std::vector<uint8_t> bytes(m.size);
  for (auto _ : state) {
    Brov::File file;
    if (file.Open(m.path.c_str(), Brov::File::kModeRead).Failed()) std::abort();
    // Asks for one item of m.size bytes, so an answer of 1 means that the whole file was read.
    if (file.Read(bytes.data(), 1, m.size) != 1) std::abort();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * m.size);
}
BENCHMARK(BM_FileRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RunWithRatios(argc, argv, {{"BM_LODDefinitionLoad", "BM_FileRead"}, {"BM_LODMeshRead", "BM_FileRead"}});
}
