// Reading files whose entries look one another up, at 10,000 and 100,000 entries of one
// generated file, through the calls the program makes:
//  - an option file of that many options (Options::LoadFile; 100,000 fill the 1 MiB an option
//    file may have),
//  - a text mesh description of that many textures, materials and geometry nodes (one
//    triangle each, so as many chunks), with a "mesh.txt" beside it of as many material
//    entries, each with a Properties block: loaded by the text mesh definition
//    (IndexedMeshTxtDefinition::LoadText) and by the older mesh definition
//    (IndexedMeshDefinitionOld::LoadText), on the software display with the test fixtures'
//    material maker.
// Linear readers take about ten times as long for ten times the entries; the ratios at the end
// give the time at 100,000 over the time at 10,000.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "FakeMeshMaterialMaker.h"
#include "ManyMaterialsScene.h"
#include "TempFolder.h"
#include "brov/base/Options.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/model/GeometryFlags.h"
#include "brov/model/IndexedMeshDefinition.h"
#include "brov/model/IndexedMeshDefinitionOld.h"
#include "brov/model/IndexedMeshTxtDefinition.h"
#include "support/KeepFreedMemory.h"
#include "support/RatioReporter.h"

namespace {

const bool kKeptFreedMemory = benchsupport::KeepFreedMemory();

constexpr int kSmall = 10000;
constexpr int kLarge = 100000;
constexpr int kProperties = 4;  // in each material entry of the options

testsupport::TempFolder& Folder() {
  static testsupport::TempFolder folder{"meshdescbench"};
  return folder;
}

bool Write(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

// "-o<k>=1" for k below n, blank-separated.
const std::string& OptionFile(int n) {
  static std::map<int, std::string> paths;
  std::string& path = paths[n];
  if (path.empty()) {
    std::string text;
    for (int k = 0; k < n; ++k) text += "-o" + std::to_string(k) + "=1 ";
    path = Folder().File("options" + std::to_string(n) + ".txt");
    if (text.size() > Brov::Options::kMaxFileSize || !Write(path, text)) std::abort();
  }
  return path;
}

void BM_OptionsLoadFile(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& path = OptionFile(n);
  for (auto _ : state) {
    Brov::Options options;
    options.LoadFile(path.c_str());
    if (options.Count() != static_cast<unsigned>(n)) state.SkipWithError("the options were not all read");
    benchmark::DoNotOptimize(options.Count());
  }
}
BENCHMARK(BM_OptionsLoadFile)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

std::string MaterialName(int k) { return "mat" + std::to_string(k) + "m.onetex"; }

// The description: texture k, material k (of texture k) and geometry node k (one triangle of
// material k) for k below n; and its options of n material entries.
std::string Description(int n) { return meshtest::ManyMaterialsScene(n, MaterialName); }

std::string MeshOptions(int n) {
  std::string s = "version 1.0\nMesh { SoftwareLighting = true; }\n";
  for (int k = 0; k < n; ++k) {
    std::string body = "Shininess = 2; Properties {";
    for (int p = 0; p < kProperties; ++p) body += " P" + std::to_string(p) + " = " + std::to_string(k) + ";";
    s += meshtest::MaterialEntry(MaterialName(k), body + " }");
  }
  return s;
}

// The path of the description of n entries (its options beside it).
const std::string& MeshFile(int n) {
  static std::map<int, std::string> paths;
  std::string& path = paths[n];
  if (path.empty()) {
    const std::string stem = Folder().File("scene" + std::to_string(n));
    if (!Write(stem + ".imtxt", Description(n)) || !Write(stem + ".mesh.txt", MeshOptions(n))) std::abort();
    path = stem + ".imtxt";
  }
  return path;
}

void BM_TextMeshLoad(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& path = MeshFile(n);
  Brov::SoftwareDisplay display;
  meshtest::FakeMaker maker;
  for (auto _ : state) {
    Brov::IndexedMeshDefinition::ResetPaletteCapacityForTests();
    auto d = std::make_unique<Brov::IndexedMeshTxtDefinition>();
    if (d->LoadText(&display, &maker, path.c_str()) != 0 || d->GetChunks().Count() != static_cast<uint32_t>(n))
      state.SkipWithError("the description did not load");
    benchmark::DoNotOptimize(d.get());
    state.PauseTiming();
    d.reset();
    maker.asked.clear();
    maker.log.clear();
    maker.hints.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TextMeshLoad)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_OldTextMeshLoad(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& path = MeshFile(n);
  Brov::SoftwareDisplay display;
  meshtest::FakeMaker maker;
  const Brov::GeometryFlags flags;
  for (auto _ : state) {
    auto d = std::make_unique<Brov::IndexedMeshDefinitionOld>(flags);
    if (d->LoadText(&display, &maker, nullptr, path.c_str()) != 0 || d->GetNumChunks() != static_cast<uint32_t>(n))
      state.SkipWithError("the description did not load");
    benchmark::DoNotOptimize(d.get());
    state.PauseTiming();
    d.reset();
    maker.asked.clear();
    maker.log.clear();
    maker.hints.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OldTextMeshLoad)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RunWithRatios(
      argc, argv,
      {{"BM_OptionsLoadFile/100000", "BM_OptionsLoadFile/10000"},
       {"BM_TextMeshLoad/100000/iterations:2", "BM_TextMeshLoad/10000/iterations:2"},
       {"BM_OldTextMeshLoad/100000/iterations:2", "BM_OldTextMeshLoad/10000/iterations:2"}});
}
