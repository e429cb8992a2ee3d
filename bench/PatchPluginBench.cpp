// The patch plug-in on generated index files of 10 000 and 100 000 records (5% deleted, added
// and changed): Diff and Patch through the loaded module, and the same run's reads and writes
// of the index file for scale. The ratios diff_vs_2reads (Diff / two ReadDatabase) and
// patch_vs_read_write (Patch / ReadDatabase + WriteDatabase) should stay about flat as the
// index grows.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "IndexFileGenerator.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using DiffFunction = bool (*)(const char*, const char*, const char*, const char*);
using PatchFunction = bool (*)(const char*, const char*, const char*);

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

void BM_PatchPlugin(benchmark::State& state) {
  void* module = dlopen(KELPATCH_MODULE, RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    state.SkipWithError("the plug-in does not load");
    return;
  }
  auto diff = reinterpret_cast<DiffFunction>(dlsym(module, "Diff"));
  auto patch = reinterpret_cast<PatchFunction>(dlsym(module, "Patch"));
  const fs::path dir = fs::temp_directory_path() / ("kelpatch-bench-" + std::to_string(getpid()));
  fs::remove_all(dir);
  for (const char* sub : {"old", "new", "target", "patch/data"}) fs::create_directories(dir / sub);
  const std::string root = dir.string() + "/";
  fixtures::IndexPairShape shape;
  shape.records = static_cast<uint32_t>(state.range(0));
  shape.seed = 42;
  if (!fixtures::WriteIndexPair(shape, root + "old/assets.tdx", root + "new/assets.tdx")) {
    state.SkipWithError("no index files");
    return;
  }
  double diffTime = 0, patchTime = 0, readTime = 0, writeTime = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    const bool diffed = diff("assets.tdx", (root + "old/").c_str(), (root + "new/").c_str(), (root + "patch/").c_str());
    const double d = Seconds(start);
    fs::copy_file(root + "old/assets.tdx", root + "target/assets.tdx", fs::copy_options::overwrite_existing);
    start = Clock::now();
    const bool patched = patch("assets.tdx", (root + "target").c_str(), (root + "patch/").c_str());
    const double p = Seconds(start);
    if (!diffed || !patched) {
      state.SkipWithError("Diff or Patch failed");
      break;
    }
    fixtures::PrivateIndex index;
    start = Clock::now();
    index.index.ReadDatabase((root + "old/assets.tdx").c_str());
    const double r = Seconds(start);
    start = Clock::now();
    index.index.WriteDatabase((root + "target/copy.tdx").c_str());
    const double w = Seconds(start);
    state.SetIterationTime(d + p);
    diffTime += d;
    patchTime += p;
    readTime += r;
    writeTime += w;
  }
  const double n = static_cast<double>(state.iterations());
  if (n > 0) {
    state.counters["diff_ms"] = diffTime / n * 1e3;
    state.counters["patch_ms"] = patchTime / n * 1e3;
    state.counters["diff_vs_2reads"] = diffTime / (2 * readTime);
    state.counters["patch_vs_read_write"] = patchTime / (readTime + writeTime);
  }
  dlclose(module);
  fs::remove_all(dir);
}

BENCHMARK(BM_PatchPlugin)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
