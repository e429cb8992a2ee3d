// Validating and writing back asset configurations against the shipped template folder
// "OvelData" (no meshes), measured beside reading the same files as tag containers: the
// validation's cost over the reading it starts from. 2,000 configurations of the
// tag-container corpus; configurations per second and the ratio are printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../libraries/ferroxkernel/tests/fixtures/ConfigCorpus.h"
#include "Container.h"
#include "ErrorHandler.h"
#include "OvelLib.h"
#include "support/OvelBenchLibrary.h"
#include "support/RatioReporter.h"
#include "tags/TagContainer.h"


namespace {

constexpr int kConfigurations = 2000;

// The corpus on disk beside the library's folder; all removed at exit.
struct Setup {
  benchsupport::OvelBenchLibrary library{"ovel-bench"};
  std::string folder = library.Folder();
  std::vector<std::string> paths;

  Setup() {
    const std::vector<std::string> texts = ConfigCorpus::Make(kConfigurations, size_t(kConfigurations) * 2000);
    for (size_t i = 0; i < texts.size(); ++i) {
      paths.push_back(folder + "/c" + std::to_string(i) + ".txt");
      FILE* f = std::fopen(paths.back().c_str(), "wb");
      if (f) {
        std::fwrite(texts[i].data(), 1, texts[i].size(), f);
        std::fclose(f);
      }
    }
  }
};

Setup& Get() {
  static Setup setup;
  return setup;
}

void TagContainerRead(benchmark::State& state) {
  const Setup& setup = Get();
  for (auto _ : state) {
    for (const std::string& path : setup.paths) {
      TagContainer config;
      benchmark::DoNotOptimize(config.Read(nullptr, path.c_str()));
    }
  }
  state.SetItemsProcessed(state.iterations() * kConfigurations);
  state.counters["configurations/s"] =
      benchmark::Counter(static_cast<double>(kConfigurations), benchmark::Counter::kIsIterationInvariantRate);
}

void ValidateAndExport(benchmark::State& state) {
  const Setup& setup = Get();
  int clean = 0;
  for (auto _ : state) {
    for (const std::string& path : setup.paths) {
      TagContainer config;
      config.Read(nullptr, path.c_str());
      OvelLib::ErrorHandler::Instance()->Clear();
      OvelLib::Container top;
      if (top.ReadConfiguration(config)) {
        TagContainer output;
        if (top.Write(&output)) ++clean;
      }
    }
  }
  benchmark::DoNotOptimize(clean);
  state.SetItemsProcessed(state.iterations() * kConfigurations);
  state.counters["configurations/s"] =
      benchmark::Counter(static_cast<double>(kConfigurations), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(TagContainerRead)->Unit(benchmark::kMillisecond);
BENCHMARK(ValidateAndExport)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Get();  // the corpus and the library are made before any timing
  bench_support::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios({{"ValidateAndExport", "TagContainerRead"}});
  benchmark::Shutdown();
  return 0;
}
