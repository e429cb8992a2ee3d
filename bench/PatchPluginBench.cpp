// The patch plug-in on generated index files of 10 000 and 100 000 records (5% deleted, added
// and changed): Diff and Patch through the loaded module, and the same run's reads and writes
// of the index file for scale. The ratios diff_vs_2reads (Diff / two ReadDatabase) and
// patch_vs_read_write (Patch / ReadDatabase + WriteDatabase) should stay about flat as the
// index grows.
//
// BM_PatchKUIDs, BM_PatchDeletedKUIDs and BM_DiffKUIDs: records (or bare KUIDs) whose KUIDs are
// random (chosen/0), chosen to share one bucket of a table hashed by a KUID's raw bits (chosen/1),
// or chosen against the index's fixed mix KUIDMix (chosen/2), put in by Patch (the additions
// file), taken out by Patch (the deletions file) and read by Diff (the new index). The KUIDs of
// chosen/2 fall in at most 16 buckets of the size the plug-in's table reaches with them, grown one
// by one (a patch file's KUIDs, the records Patch puts in) or reserved (an index's records as Diff
// maps them). They are found by trying content ids in turn, a sixteenth of the bucket count in
// tries a KUID (5 000 to 11 000 here, some seconds in all; all in one bucket would take sixteen
// times as long). Chosen should stay within 1.5 times random.
//
// BM_PatchPeakMemory: the peak resident size of the patch host (a separate process, as the
// outside patch tool) patching a generated index of 300 000 records; peak_vs_index (peak / the
// index file's size) should stay at most 3.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include "IndexFileGenerator.h"
#include "files/TFile.h"
#include "support/PeakResident.h"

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

struct Module {
  Module() {
    handle = dlopen(KELPATCH_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    diff = reinterpret_cast<DiffFunction>(dlsym(handle, "Diff"));
    patch = reinterpret_cast<PatchFunction>(dlsym(handle, "Patch"));
  }
  ~Module() {
    if (handle) dlclose(handle);
  }
  void* handle = nullptr;
  DiffFunction diff = nullptr;
  PatchFunction patch = nullptr;
};

fs::path MakeFolder(const char* what) {
  const fs::path dir = fs::temp_directory_path() / ("kelpatch-bench-" + std::string(what) + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  for (const char* sub : {"old", "new", "target", "patch/data"}) fs::create_directories(dir / sub);
  return dir;
}

// An index file holding a record for each KUID (none for an empty list).
bool WriteIndexOf(const std::vector<KUID>& kuids, const std::string& path) {
  fixtures::PrivateIndex index;
  std::mt19937 rng(7);
  for (const KUID& kuid : kuids) index.index.InsertRecord(fixtures::MakeRecord(rng, kuid));
  return index.index.WriteDatabase(path.c_str());
}

// The buckets of the plug-in's table that the KUIDs chosen against KUIDMix fall in.
constexpr size_t kMixBuckets = 16;

std::vector<KUID> KUIDsFor(const benchmark::State& state, bool reserved) {
  const auto count = static_cast<size_t>(state.range(0));
  switch (state.range(1)) {
    case 1: return fixtures::CollidingKUIDs(count, reserved);
    case 2: return fixtures::MixBucketKUIDs(count, fixtures::StdTableBucketCount(count, reserved), kMixBuckets);
    default: return fixtures::RandomKUIDs(count, 3);
  }
}

// Patch with the run's KUIDs in one patch file (records in the additions file, bare KUIDs in the
// deletions file) and the other two empty; the index patched holds none of them.
void PatchKUIDsIn(benchmark::State& state, const std::string& extension) {
  Module module;
  if (!module.patch) {
    state.SkipWithError("the plug-in does not load");
    return;
  }
  const fs::path dir = MakeFolder("kuids");
  const std::string root = dir.string() + "/";
  {
    TFile file((root + "patch/data/assets.tdx" + extension).c_str(), 257);
    std::mt19937 rng(5);
    for (const KUID& kuid : KUIDsFor(state, false)) {
      if (extension != ".KELAdd") {
        kuid.Write(file);
        continue;
      }
      AssetIndexRec* record = fixtures::MakeRecord(rng, kuid);
      WriteAssetIndexRec(file, *record);
      record->Release();
    }
    file.Close();
  }
  for (const char* ext : {".KELAdd", ".KELDel", ".KELPatch"})
    if (ext != extension) TFile((root + "patch/data/assets.tdx" + ext).c_str(), 257).Close();
  if (!WriteIndexOf({}, root + "old/assets.tdx")) {
    state.SkipWithError("no index file");
    return;
  }
  for (auto _ : state) {
    fs::copy_file(root + "old/assets.tdx", root + "target/assets.tdx", fs::copy_options::overwrite_existing);
    const auto start = Clock::now();
    const bool patched = module.patch("assets.tdx", (root + "target").c_str(), (root + "patch/").c_str());
    state.SetIterationTime(Seconds(start));
    if (!patched) {
      state.SkipWithError("Patch failed");
      break;
    }
  }
  fs::remove_all(dir);
}

void BM_PatchKUIDs(benchmark::State& state) { PatchKUIDsIn(state, ".KELAdd"); }
void BM_PatchDeletedKUIDs(benchmark::State& state) { PatchKUIDsIn(state, ".KELDel"); }

void BM_DiffKUIDs(benchmark::State& state) {
  Module module;
  if (!module.diff) {
    state.SkipWithError("the plug-in does not load");
    return;
  }
  const fs::path dir = MakeFolder("diffkuids");
  const std::string root = dir.string() + "/";
  // The new index holds the records, the old one none: Diff reads both into its tables.
  if (!WriteIndexOf({}, root + "old/assets.tdx") || !WriteIndexOf(KUIDsFor(state, true), root + "new/assets.tdx")) {
    state.SkipWithError("no index files");
    return;
  }
  for (auto _ : state) {
    const auto start = Clock::now();
    const bool diffed =
        module.diff("assets.tdx", (root + "old/").c_str(), (root + "new/").c_str(), (root + "patch/").c_str());
    state.SetIterationTime(Seconds(start));
    if (!diffed) {
      state.SkipWithError("Diff failed");
      break;
    }
  }
  fs::remove_all(dir);
}

BENCHMARK(BM_PatchKUIDs)
    ->ArgNames({"records", "chosen"})
    ->ArgsProduct({{50000, 100000}, {0, 1, 2}})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatchDeletedKUIDs)
    ->ArgNames({"records", "chosen"})
    ->ArgsProduct({{50000}, {0, 1, 2}})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiffKUIDs)
    ->ArgNames({"records", "chosen"})
    ->ArgsProduct({{100000}, {0, 1, 2}})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Runs the patch host on the module's Patch; its peak resident size in kilobytes, or -1. The
// peak is read from the host's own memory (VmHWM) when it stops at its exit: the kernel's
// figure for a child that has ended also counts the memory of the process that started it.
long PatchHostPeakKB(const std::string& root, const std::string& patchDir) {
  const std::string host = PATCHHOST, module = KELPATCH_MODULE;
  const char* argv[] = {host.c_str(), module.c_str(), "patch", "assets.tdx", root.c_str(), patchDir.c_str(), nullptr};
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execv(host.c_str(), const_cast<char**>(argv));
    _exit(127);
  }
  long peakKB = -1;
  int status = 0;
  // Stopped at the start of the program: stop it again when it exits.
  if (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
      const bool exiting = (status >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8));
      if (exiting) peakKB = bench_support::PeakResidentKB(std::to_string(pid));
      // Any other stop is a signal on its way: it is passed on.
      const intptr_t signal = exiting ? 0 : WSTOPSIG(status);
      ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(signal));
    }
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return peakKB;
}

void BM_PatchPeakMemory(benchmark::State& state) {
  const fs::path dir = MakeFolder("memory");
  const std::string root = dir.string() + "/";
  fixtures::IndexPairShape shape;
  shape.records = static_cast<uint32_t>(state.range(0));
  shape.seed = 42;
  Module module;
  if (!module.diff || !fixtures::WriteIndexPair(shape, root + "old/assets.tdx", root + "new/assets.tdx") ||
      !module.diff("assets.tdx", (root + "old/").c_str(), (root + "new/").c_str(), (root + "patch/").c_str())) {
    state.SkipWithError("no patch files");
    return;
  }
  const double indexMB = static_cast<double>(fs::file_size(root + "old/assets.tdx")) / 1e6;
  long peakKB = 0;
  for (auto _ : state) {
    fs::copy_file(root + "old/assets.tdx", root + "target/assets.tdx", fs::copy_options::overwrite_existing);
    const auto start = Clock::now();
    peakKB = PatchHostPeakKB(root + "target", root + "patch/");
    state.SetIterationTime(Seconds(start));
    if (peakKB < 0) {
      state.SkipWithError("the patch host failed");
      break;
    }
  }
  state.counters["index_MB"] = indexMB;
  state.counters["peak_MB"] = static_cast<double>(peakKB) * 1024 / 1e6;
  state.counters["peak_vs_index"] = static_cast<double>(peakKB) * 1024 / 1e6 / indexMB;
  fs::remove_all(dir);
}

BENCHMARK(BM_PatchPeakMemory)->Arg(300000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
