// Loading and completing a simulator LOD text whose distance entries all name one mesh file of
// 300 chunks, against the number of entries (10, 100, 1,000): the file is loaded once and its
// level shared, so the time per entry must stay flat (the load linear in the entries), and
// completion's material walk must not grow with the square of the levels.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FakeMeshMaterialMaker.h"
#include "FerroxIndexedMeshLODDefinition.h"
#include "OldMeshFileBuilder.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/model/GeometryFlags.h"
#include "support/BenchTemp.h"

namespace {

void Write(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void LodTextEntries(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const std::string folder = benchsupport::TempFolder() + "/lodtext-bench-" + std::to_string(getpid());
  ::mkdir(folder.c_str(), 0700);
  fixtures::OldMeshFileOptions o;
  o.chunkCount = 300;
  const std::vector<uint8_t> mesh = fixtures::BuildOldMeshFile(o);
  Write(folder + "/big.im", std::string(mesh.begin(), mesh.end()));
  std::string text = "version 1.00\n";
  for (int i = 0; i < entries; ++i) text += "mesh (\"" + std::to_string(10 + i) + "\") { name = \"big.im\"; }\n";
  const std::string textPath = folder + "/big.lm.txt";
  Write(textPath, text);
  Brov::SoftwareDisplay display;
  meshtest::FakeMaker maker;
  for (auto _ : state) {
    FerroxIndexedMeshLODDefinition d{Brov::GeometryFlags{}};
    if (d.LoadLODText(&display, &maker, nullptr, textPath.c_str(), 0xFFFFFFFFu) != 0 ||
        d.LoadComplete(&display) != 0) {
      state.SkipWithError("the text did not load");
      break;
    }
    maker.log.clear();
    maker.asked.clear();
    maker.hints.clear();
  }
  state.counters["per entry"] =
      benchmark::Counter(double(entries), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  std::remove(textPath.c_str());
  std::remove((folder + "/big.im").c_str());
  ::rmdir(folder.c_str());
}

}  // namespace

BENCHMARK(LodTextEntries)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
