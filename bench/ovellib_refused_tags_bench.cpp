// One configuration file holding N tags that its kind's template refuses (each reported on its
// own), validated through the library's entry point against the shipped template folder
// "OvelData", and the validated container deleted afterwards (each tag takes its findings with
// it). At 10,000 and 100,000 tags: each step should grow with N, so the larger file should take
// about ten times as long as the smaller, not a hundred. The first validation of a file in a
// process also interns its names and grows the process's tables and heap once; each size is
// validated and deleted once before it is measured, so that the two sizes are measured alike
// (the smaller one runs many times, the larger one or twice).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Container.h"
#include "ErrorHandler.h"
#include "OvelLib.h"
#include "log/ResultsLog.h"
#include "support/OvelBenchLibrary.h"

namespace fs = std::filesystem;

namespace {

// The library started on a copy of the shipped folder, and the generated files below it, one
// per size; all removed at exit.
struct Setup {
  benchsupport::OvelBenchLibrary library{"ovel-refused"};
  std::string folder = library.Folder();
  std::map<int, std::string> files;

  // A scenery configuration with n value tags no scenery template knows, each named apart.
  const std::string& File(int n) {
    std::string& path = files[n];
    if (!path.empty()) return path;
    std::string text = "kind \"scenery\"\nkuid <kuid:1234:5678>\nusername \"refused tags\"\n";
    for (int i = 0; i < n; ++i) text += "refused-tag-" + std::to_string(i) + " \"" + std::to_string(i) + "\"\n";
    path = folder + "/refused-" + std::to_string(n) + "/config.txt";
    fs::create_directories(folder + "/refused-" + std::to_string(n));
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    return path;
  }
};

Setup& Get() {
  static Setup setup;
  return setup;
}

// The program's call: the file validated into a container the caller keeps, the findings
// copied to its results log.
std::unique_ptr<OvelLib::Container> Validate(const std::string& path, ResultsLog& log) {
  auto container = std::make_unique<OvelLib::Container>();
  OvelLib::ValidateAsset("", Brov::File::Path(path.c_str()), &log, container.get());
  return container;
}

// One validation and deletion of the file, not measured.
void WarmUp(const std::string& path) {
  ResultsLog log;
  Validate(path, log).reset();
}

void BM_ValidateRefusedTags(benchmark::State& state) {
  const std::string& path = Get().File(static_cast<int>(state.range(0)));
  WarmUp(path);
  size_t findings = 0;
  for (auto _ : state) {
    ResultsLog log;
    std::unique_ptr<OvelLib::Container> container = Validate(path, log);
    state.PauseTiming();
    findings = OvelLib::ErrorHandler::Instance()->GetEntries().size();
    container.reset();
    state.ResumeTiming();
  }
  state.counters["findings"] = static_cast<double>(findings);
}

void BM_DeleteValidatedContainer(benchmark::State& state) {
  const std::string& path = Get().File(static_cast<int>(state.range(0)));
  WarmUp(path);
  for (auto _ : state) {
    state.PauseTiming();
    ResultsLog log;
    std::unique_ptr<OvelLib::Container> container = Validate(path, log);
    state.ResumeTiming();
    container.reset();
  }
}

BENCHMARK(BM_ValidateRefusedTags)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteValidatedContainer)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Get();  // the library is started before any timing
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
