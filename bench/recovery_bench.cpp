// The start after an unclean end, on a generated installation of N small local assets (a
// configuration each): the index was saved, then every asset was opened for edit as "Edit in
// Explorer" of all of them does (an editing copy each; the first change moved "assets.tdx" aside to
// "cache/assets.bku"), and the process ended before the index was written again, as a kill leaves
// it. Its making is not measured.
//  - Recovery/N: the database opened on that installation until its loader has ended: the saved
//    copy read and brought up to date with the asset folders, and the new index written.
//  - FirstStart/N: the same installation without any index file, as a first start finds it: every
//    asset folder read.
// Each iteration starts from the same files, with the resource cache emptied. Counters: the
// milliseconds per asset, the processor seconds of the start (every thread of the process, which
// a loaded machine changes less than the time), and after the run recovery's time over the first
// start's (the start after a kill should cost no more than a first start).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "database/FerroxResourceDatabase.h"
#include "database/KELDatabase.h"
#include "files/RootPath.h"
#include "lifecycle/KELAssetLifeCycle.h"
#include "lifecycle/KUIDGenerator.h"
#include "log/ResultsLog.h"
#include "packages/KELDataFolders.h"
#include "platform/SharedMemory.h"
#include "support/BenchTemp.h"
#include "values/KUID.h"
#include "values/VersionData.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Processor seconds of every thread of the process so far, user and system.
double ProcessorSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

constexpr int32_t kUser = 1234;

KUID AssetKUID(uint32_t i) { return KUID(kUser, static_cast<int32_t>(i + 1), 0); }

// The installation as the kill left it, made once per size; the saved copy of the index is kept
// beside it ("killed.bku") so that every iteration starts from the same files.
class KilledInstallation {
 public:
  explicit KilledInstallation(uint32_t n) : assets_(n) {
    root_ = benchsupport::TempFolder() + "/recovery_bench_" + std::to_string(::getpid());
    ipc_ = "recovery-bench-" + std::to_string(::getpid());
    fs::remove_all(root_);
    for (const char* folder : {"world", "trains", "local", "editing", "data"}) fs::create_directories(root_ + "/" + folder);
    for (uint32_t i = 0; i < n; ++i) {
      const std::string folder = root_ + "/local/asset" + std::to_string(i);
      fs::create_directory(folder);
      char name[32];
      std::snprintf(name, sizeof name, "Asset %06u", static_cast<unsigned>((uint64_t{i} * 7919u) % 1000003u));
      std::ofstream(folder + "/config.txt", std::ios::binary)
          << "kuid " << AssetKUID(i).GetString().Text() << "\r\nkind scenery\r\nusername \"" << name << "\"\r\n";
    }
    ::setenv("ZAL_IPC_NAMESPACE", ipc_.c_str(), 1);
    YWSetProductFlag(false);
    KUIDGenerator::Reset();
    gLocalUserID.store(kUser);
    // The first start, then the save that the program makes after it.
    Open();
    KELThread_WriteDatabaseLocal();
    // Edit in Explorer of every asset: each one's editing copy made, none written back.
    for (uint32_t i = 0; i < n; ++i) {
      ResultsLog log;
      if (!KELOpenAsset(AssetKUID(i), true, &log).HasWriteAccess()) {
        std::fprintf(stderr, "asset %u did not open for edit\n", i);
        std::abort();
      }
    }
    // The kill: nothing more is written.
    KELStopThreads();
    KELGetAssetIndex().SetUnchanged();
    KELCloseDatabase();
    if (fs::exists(root_ + "/assets.tdx") || !fs::exists(root_ + "/cache/assets.bku")) {
      std::fprintf(stderr, "the installation is not as a kill during the edits leaves it\n");
      std::abort();
    }
    fs::copy_file(root_ + "/cache/assets.bku", root_ + "/killed.bku");
  }
  ~KilledInstallation() {
    KELCloseDatabase();
    FlushResourceCache();
    KELSetRootPath("");
    char folder[512];
    std::error_code ignored;
    if (platform::IpcFolder(folder, sizeof folder)) fs::remove_all(folder, ignored);
    ::unsetenv("ZAL_IPC_NAMESPACE");
    fs::remove_all(root_, ignored);
  }
  KilledInstallation(const KilledInstallation&) = delete;
  KilledInstallation& operator=(const KilledInstallation&) = delete;

  uint32_t Assets() const { return assets_; }

  // The files as the kill left them (withIndex) or with no index file at all.
  void Reset(bool withIndex) {
    KELCloseDatabase();
    FlushResourceCache();
    for (const char* file : {"assets.tdx", "cache/assets.tdx", "cache/assets.bku", "cache/assets.bad"})
      fs::remove(root_ + "/" + file);
    if (withIndex) fs::copy_file(root_ + "/killed.bku", root_ + "/cache/assets.bku");
    KELSetRootPath(root_.c_str());
    KELCreateDataFolders(Brov::File::Path(root_.c_str()));
  }

  // The start: the database opened, and its loader waited for.
  void Open() {
    KELSetRootPath(root_.c_str());
    KELCreateDataFolders(Brov::File::Path(root_.c_str()));
    KELDatabaseParams params;
    params.SetRootPath(root_.c_str());
    KELOpenDatabase(params);
    KELStopThreads();
  }

  // Every asset is in the index, open for edit.
  bool Complete() {
    KELDatabaseLock lock(false);
    AssetIndex& index = KELGetAssetIndex();
    if (index.GetRecordCount() != assets_) return false;
    for (uint32_t i = 0; i < assets_; ++i) {
      const AssetIndexRec* record = index.LookUp(AssetKUID(i));
      if (!record || !record->editingPath.Text()[0] || !record->localPath.Text()[0]) return false;
    }
    return true;
  }

 private:
  uint32_t assets_;
  std::string root_;
  std::string ipc_;
};

KilledInstallation& Installation(uint32_t n) {
  static std::unique_ptr<KilledInstallation> current;
  if (!current || current->Assets() != n) {
    current.reset();
    current = std::make_unique<KilledInstallation>(n);
  }
  return *current;
}

std::map<uint32_t, double>& Times(bool recovery) {
  static std::map<uint32_t, double> recoveries, firstStarts;
  return recovery ? recoveries : firstStarts;
}

void Start(benchmark::State& state, bool recovery) {
  const auto n = static_cast<uint32_t>(state.range(0));
  KilledInstallation& inst = Installation(n);
  double seconds = 0, processor = 0;
  for (auto _ : state) {
    inst.Reset(recovery);
    const auto start = Clock::now();
    const double startProcessor = ProcessorSeconds();
    inst.Open();
    const double taken = Seconds(start, Clock::now());
    processor += ProcessorSeconds() - startProcessor;
    state.SetIterationTime(taken);
    seconds += taken;
    if (!inst.Complete()) {
      state.SkipWithError("the start lost assets or their editing copies");
      break;
    }
  }
  KELStopThreads();
  KELGetAssetIndex().SetUnchanged();
  KELCloseDatabase();
  const double each = seconds / static_cast<double>(state.iterations());
  Times(recovery)[n] = each;
  state.counters["ms_per_asset"] = each * 1e3 / n;
  state.counters["cpu_s"] = processor / static_cast<double>(state.iterations());
}

void BM_Recovery(benchmark::State& state) { Start(state, true); }
void BM_FirstStart(benchmark::State& state) { Start(state, false); }

BENCHMARK(BM_Recovery)->Arg(20000)->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FirstStart)->Arg(20000)->Iterations(2)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const auto& [n, recovery] : Times(true)) {
    const auto first = Times(false).find(n);
    if (first != Times(false).end() && first->second > 0)
      std::printf("recovery over first start at %u assets: %.2f\n", n, recovery / first->second);
  }
  benchmark::Shutdown();
  return 0;
}
