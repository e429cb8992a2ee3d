// Loading a newer-layout mesh of 200,000 vertices (four blocks of 50,000) on the software
// display: Load, Prepare and Finish, with the vertex streams taken directly and converted
// from a split layout, in MB/s of file, against reading the same bytes with Brov::File in the
// same run. Ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FakeMeshMaterialMaker.h"
#include "NewMeshFileBuilder.h"
#include "TempFolder.h"
#include "brov/base/files/File.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/model/IndexedMeshDefinition.h"
#include "support/RatioReporter.h"

namespace {

constexpr uint32_t kBlocks = 4;
constexpr uint32_t kVerticesPerBlock = 50000;

// Writes one generated mesh into a temporary folder of its own and keeps its path and size. folder
// is declared first, so it exists before the constructor body builds the path, and it is destroyed
// after the other members.
struct MeshFile {
  testsupport::TempFolder folder{"meshbench"};
  std::string path;
  size_t bytes = 0;

  explicit MeshFile(uint32_t layout) {
    fixtures::NewMeshFileOptions o;
    o.blocks.clear();
    for (uint32_t k = 0; k < kBlocks; ++k) {
      fixtures::NewMeshBlock block;
      block.layouts = {layout};
      block.vertices = kVerticesPerBlock;
      block.faceNormals = 0;
      block.neighbours = 0;
      block.indices.clear();
      // Each group of four vertices makes one quad of two triangles, (q, q+1, q+2) and (q, q+2,
      // q+3). 50,000 vertices give 12,500 quads and 75,000 indices; the highest is 49,999, so the
      // cast to 16 bits loses nothing.
      for (uint32_t q = 0; q + 3 < kVerticesPerBlock; q += 4)
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) block.indices.push_back(static_cast<uint16_t>(q + i));
      o.blocks.push_back(block);
    }
    const std::vector<uint8_t> data = fixtures::NewMeshFileBuilder::Build(o);
    bytes = data.size();
    path = folder / "bench.im";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
};

// The file is written on the first call and kept until the program ends. Callers fetch it before
// their timed loop, so writing it is not measured.
const MeshFile& Direct() {
  static MeshFile file(0);
  return file;
}
const MeshFile& Converted() {
  static MeshFile file(1);
  return file;
}

// Every iteration builds a new definition, whose destruction at the end of the loop body is timed
// too. A step runs only if the one before returned 0, so r holds the first failure.
void Build(benchmark::State& state, const MeshFile& file) {
  Brov::SoftwareDisplay display;
  meshtest::FakeMaker maker;
  for (auto _ : state) {
    Brov::IndexedMeshDefinition d;
    uint32_t r = d.Load(file.path.c_str());
    if (r == 0) r = d.Prepare(&display, &maker);
    if (r == 0) r = d.Finish();
    if (r != 0) state.SkipWithError("the mesh did not build");
    // The maker outlives the iterations, so its records are emptied here to keep them from piling
    // up over the run.
    maker.hints.clear();
    maker.asked.clear();
    maker.log.clear();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes));
}

void BM_MeshNewDirect(benchmark::State& state) { Build(state, Direct()); }
void BM_MeshNewConverted(benchmark::State& state) { Build(state, Converted()); }

void BM_FileReadSameBytes(benchmark::State& state) {
  const MeshFile& file = Direct();
  // Allocated once before the loop, so the buffer's allocation does not count towards the read.
  std::vector<uint8_t> buffer(file.bytes);
  for (auto _ : state) {
    Brov::File f;
    if (f.Open(file.path.c_str(), Brov::File::kModeRead).Failed() ||
        f.Read(buffer.data(), 1, static_cast<uint32_t>(buffer.size())) != 1)
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes));
}

BENCHMARK(BM_MeshNewDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshNewConverted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileReadSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RunWithRatios(
      argc, argv, {{"BM_MeshNewDirect", "BM_FileReadSameBytes"}, {"BM_MeshNewConverted", "BM_FileReadSameBytes"}});
}
