// The program's start to its first asset list, end to end, on generated installations: `zal` runs
// offscreen on a demonstration installation whose index holds N generated assets, and the time
// from starting the process to its "first list:" line is measured (ZAL_FIRST_LIST_PNG makes it
// paint the list, keep a picture and close). The peer in the same run is SQLite opening a file
// of the same records and reading every row in name order with the author's name joined.
//  - FirstList/N: the index as a previous run left it (dependency checks stored), its file in
//    the page cache from an untimed start before.
//  - FirstList_unchecked/N: the same index with the dependency checks left to be worked out,
//    as after a rebuild.
//  - FirstList/0: the demonstration installation alone, what every start costs.
// After the run, per-asset figures: each start over N, and each start past the empty one over N;
// and the program's memory with the list shown: its peak resident size past the empty
// installation's, over N.
// bench/first_list.sh builds what this needs and runs it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/BenchTemp.h"
#include "index/AssetIndex.h"
#include "DemoInstallation.h"
#include "InstallationGenerator.h"
#include "support/InstallationSqlite.h"
#include "support/PeakResident.h"
#include "support/RatioReporter.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

const std::string& Root() {
  static const std::string root = benchsupport::TempFolder() + "/first_list_bench_" + std::to_string(getpid());
  return root;
}

// One demonstration installation with N generated assets: the index files (checks stored and
// not) kept aside, SQLite's copy of the records.
struct Installation {
  uint32_t assets = 0;
  std::string demo, indexFile, checkedCopy, uncheckedCopy, sqliteFile;
};

const Installation* Get(uint32_t assets, std::string* error) {
  static std::map<uint32_t, std::unique_ptr<Installation>> made;
  std::unique_ptr<Installation>& slot = made[assets];
  if (slot) return slot.get();
  auto inst = std::make_unique<Installation>();
  const std::string tag = std::to_string(assets);
  inst->assets = assets;
  inst->demo = Root() + "/demo" + tag;
  inst->indexFile = inst->demo + "/ferrox/assets.tdx";
  inst->checkedCopy = Root() + "/" + tag + ".tdx";
  inst->uncheckedCopy = Root() + "/" + tag + "_unchecked.tdx";
  inst->sqliteFile = Root() + "/" + tag + ".sqlite";
  const std::string registry = getenv("ZAL_REGISTRY_DIR") ? getenv("ZAL_REGISTRY_DIR") : "";
  const bool demoMade = fixtures::MakeDemoInstallation(inst->demo, fs::path(ZAL_PROGRAM).parent_path().string(), error);
  // The demo points the registry at itself; each start is handed its own below.
  if (registry.empty()) unsetenv("ZAL_REGISTRY_DIR");
  else setenv("ZAL_REGISTRY_DIR", registry.c_str(), 1);
  if (!demoMade) return nullptr;
  if (assets > 0) {
    KELPrivateIndexTables tables;
    AssetIndex index(tables.Get());
    const fixtures::GeneratedInstallation generated = fixtures::MakeInstallation({assets, 50, false}, index);
    if (!index.WriteDatabase(inst->uncheckedCopy.c_str()) ||
        !fixtures::WriteInstallation({assets, 50, true}, inst->checkedCopy) ||
        !bench_support::WriteInstallationSqlite(inst->sqliteFile, index, generated)) {
      *error = "the generated installation of " + tag + " assets cannot be written";
      return nullptr;
    }
  }
  slot = std::move(inst);
  return slot.get();
}

// Starts zal on the installation; answers the seconds until its "first list:" line (negative
// when it ended without one), the rows it printed and its peak resident size in kilobytes.
double StartToFirstList(const Installation& inst, long* rows, long* peakKB = nullptr) {
  const std::string& d = inst.demo;
  fs::create_directories(d + "/xdg/runtime");
  fs::permissions(d + "/xdg/runtime", fs::perms::owner_all);
  std::vector<std::string> env = {"ZAL_REGISTRY_DIR=" + d + "/registry",
                                  "XDG_CONFIG_HOME=" + d + "/xdg/config",
                                  "XDG_DATA_HOME=" + d + "/xdg/data",
                                  "XDG_RUNTIME_DIR=" + d + "/xdg/runtime",
                                  "ZAL_IPC_NAMESPACE=first_list_" + std::to_string(getpid()),
                                  "QT_QPA_PLATFORM=offscreen",
                                  "ZAL_FIRST_LIST_PNG=" + Root() + "/first-list.png",
                                  "HOME=" + d};
  for (const char* keep : {"PATH", "LANG", "LC_ALL", "TMPDIR"})
    if (const char* value = getenv(keep)) env.push_back(std::string(keep) + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = ZAL_PROGRAM;
  char* argv[] = {program.data(), nullptr};

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, d.c_str());
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const auto t0 = Clock::now();
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return -1;
  }
  double seconds = -1;
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<size_t>(n));
    const size_t at = text.find("first list: ");
    if (seconds < 0 && at != std::string::npos && text.find('\n', at) != std::string::npos) {
      seconds = Seconds(t0, Clock::now());
      *rows = std::atol(text.c_str() + at + 12);
      // The program's own peak so far, read while it still runs (the rusage of a spawned child
      // would also hold this process's size from before the program was loaded).
      if (peakKB) *peakKB = bench_support::PeakResidentKB(std::to_string(pid));
    }
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return seconds;
}

// Seconds of every timed start, by benchmark name, for the per-asset figures after the run.
std::map<std::string, std::pair<uint32_t, double>>& Figures() {
  static std::map<std::string, std::pair<uint32_t, double>> figures;
  return figures;
}

// The largest peak resident size of the warm starts, in kilobytes, by assets.
std::map<uint32_t, long>& PeakKB() {
  static std::map<uint32_t, long> peaks;
  return peaks;
}

void FirstList(benchmark::State& state, bool checked, const std::string& name) {
  std::string error;
  const uint32_t assets = static_cast<uint32_t>(state.range(0));
  const Installation* inst = Get(assets, &error);
  if (!inst) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string& copy = checked ? inst->checkedCopy : inst->uncheckedCopy;
  auto prepare = [&] {
    // Each start reads the index as it was made: a start that worked the checks out wrote them.
    if (assets > 0) fs::copy_file(copy, inst->indexFile, fs::copy_options::overwrite_existing);
    fs::remove_all(inst->demo + "/ferrox/cache");
  };
  long rows = 0;
  prepare();
  if (StartToFirstList(*inst, &rows) < 0) {  // untimed: the files in the page cache
    state.SkipWithError("zal ended without a first list");
    return;
  }
  double total = 0;
  long peak = 0;
  for (auto _ : state) {
    prepare();
    long peakKB = 0;
    const double seconds = StartToFirstList(*inst, &rows, &peakKB);
    peak = std::max(peak, peakKB);
    if (seconds < 0) {
      state.SkipWithError("zal ended without a first list");
      return;
    }
    state.SetIterationTime(seconds);
    total += seconds;
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["peak_mb"] = static_cast<double>(peak) / 1024;
  if (assets > 0) state.counters["us_per_asset"] = 1e6 * total / state.iterations() / assets;
  Figures()[name] = {assets, total / state.iterations()};
  if (checked) PeakKB()[assets] = peak;
}

void BM_FirstList(benchmark::State& state) { FirstList(state, true, "BM_FirstList/" + std::to_string(state.range(0))); }
void BM_FirstList_unchecked(benchmark::State& state) {
  FirstList(state, false, "BM_FirstList_unchecked/" + std::to_string(state.range(0)));
}

void BM_SqliteNameOrder(benchmark::State& state) {
  std::string error;
  const Installation* inst = Get(static_cast<uint32_t>(state.range(0)), &error);
  if (!inst) {
    state.SkipWithError(error.c_str());
    return;
  }
  size_t rows = bench_support::SqliteReadInNameOrder(inst->sqliteFile);  // untimed: the page cache
  for (auto _ : state) {
    const auto t0 = Clock::now();
    rows = bench_support::SqliteReadInNameOrder(inst->sqliteFile);
    state.SetIterationTime(Seconds(t0, Clock::now()));
  }
  state.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK(BM_FirstList)->Arg(0)->Arg(10000)->Arg(300000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteNameOrder)->Arg(10000)->Arg(300000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstList_unchecked)->Arg(10000)->Arg(300000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Per asset: each start over its assets, and past the empty installation's start.
void PrintPerAsset() {
  const auto empty = Figures().find("BM_FirstList/0");
  const auto at = [](const std::string& name) { return Figures().find(name); };
  const auto small = at("BM_FirstList/10000");
  const auto large = at("BM_FirstList/300000");
  std::printf("\nPer asset (microseconds; past the empty start in brackets):\n");
  for (const auto& [name, figure] : Figures()) {
    if (figure.first == 0) continue;
    const double past = empty == Figures().end() ? 0 : figure.second - empty->second.second;
    std::printf("  %-50s %8.2f  (%8.2f)\n", name.c_str(), 1e6 * figure.second / figure.first,
                1e6 * past / figure.first);
  }
  if (small != Figures().end() && large != Figures().end()) {
    const double ratio = (large->second.second / large->second.first) / (small->second.second / small->second.first);
    std::printf("  per-asset start at 300000 / at 10000: %.3f\n", ratio);
    if (empty != Figures().end()) {
      const double e = empty->second.second;
      std::printf("  the same past the empty start: %.3f\n",
                  ((large->second.second - e) / large->second.first) / ((small->second.second - e) / small->second.first));
    }
  }
  const auto emptyPeak = PeakKB().find(0);
  if (emptyPeak != PeakKB().end()) {
    std::printf("\nMemory with the first list shown (peak resident size past the empty installation's):\n");
    for (const auto& [assets, kb] : PeakKB())
      if (assets > 0)
        std::printf("  %6u assets: %8.1f MB, %.3f KB an asset\n", assets, static_cast<double>(kb - emptyPeak->second) / 1024,
                    static_cast<double>(kb - emptyPeak->second) / assets);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int result = bench_support::RunWithRatios(
      argc, argv,
      {{"BM_FirstList/300000/iterations:3/manual_time", "BM_SqliteNameOrder/300000/iterations:3/manual_time"},
       {"BM_FirstList/10000/iterations:3/manual_time", "BM_SqliteNameOrder/10000/iterations:3/manual_time"},
       {"BM_FirstList_unchecked/300000/iterations:1/manual_time", "BM_FirstList/300000/iterations:3/manual_time"},
       {"BM_FirstList_unchecked/10000/iterations:1/manual_time", "BM_FirstList/10000/iterations:3/manual_time"}});
  PrintPerAsset();
  std::error_code ec;
  fs::remove_all(Root(), ec);
  return result;
}
