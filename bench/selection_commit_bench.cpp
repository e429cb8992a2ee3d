// Commands that act on each asset of a selection, on generated installations whose assets are
// small local ones (a configuration each, display names in an order other than their KUIDs'):
//  - OpenCommitEach/N: every one of N local assets opened for edit, then committed, one at a
//    time, as the program does for a selection; the time of the whole pass, with the time per
//    asset of opening and of committing.
//  - Unarchive/N: N assets archived into one archive file, their local copies deleted, then
//    installed again from the file as the archive view does (choosing the archive, checking its
//    file, extracting the wanted assets, each installed and committed).
//  - CommitOne/M: one asset opened for edit and committed, in an installation that already holds
//    M local assets; each iteration takes the next asset.
// Each benchmark gives the time at both sizes and, after the run, their ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "archives/KELArchiveTable.h"
#include "database/FerroxResourceDatabase.h"
#include "database/KELDatabase.h"
#include "files/RootPath.h"
#include "files/TFile.h"
#include "lifecycle/KELAssetLifeCycle.h"
#include "lifecycle/KUIDGenerator.h"
#include "log/ResultsLog.h"
#include "packages/KELDataFolders.h"
#include "platform/SharedMemory.h"
#include "support/BenchTemp.h"
#include "support/KeepFreedMemory.h"
#include "support/RatioReporter.h"
#include "values/KUID.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

const bool kKeptFreedMemory = benchsupport::KeepFreedMemory();

constexpr int32_t kUser = 1234;

KUID AssetKUID(uint32_t i) { return KUID(kUser, static_cast<int32_t>(i + 1), 0); }

// The names run in another order than the KUIDs (a permutation of the numbers below a prime),
// so that an asset installed again lands amid the others in the name order.
std::string AssetName(uint32_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "Asset %06u", static_cast<unsigned>((uint64_t{i} * 7919u) % 1000003u));
  return name;
}

// A fresh database root holding n local assets, opened as the process's database. The last
// installation is closed and removed when the next one is made, and at exit. Every one takes
// the same root: the folder databases ("local", "editing", ...) stay bound by name for the
// process's life, to the root they were first made for.
class Installation {
 public:
  explicit Installation(uint32_t n) : assets_(n) {
    static int counter = 0;
    const std::string tag = std::to_string(::getpid()) + "_" + std::to_string(++counter);
    root_ = benchsupport::TempFolder() + "/selection_commit_bench_" + std::to_string(::getpid());
    ipc_ = "selection-commit-bench-" + tag;
    std::filesystem::remove_all(root_);
    for (const char* folder : {"world", "trains", "local", "editing", "data"})
      std::filesystem::create_directories(root_ + "/" + folder);
    for (uint32_t i = 0; i < n; ++i) {
      const std::string folder = root_ + "/local/asset" + std::to_string(i);
      std::filesystem::create_directory(folder);
      std::ofstream(folder + "/config.txt", std::ios::binary)
          << "\xEF\xBB\xBF" << "kuid " << AssetKUID(i).GetString().Text() << "\r\nkind scenery\r\nusername \""
          << AssetName(i) << "\"\r\n";
    }
    ::setenv("ZAL_IPC_NAMESPACE", ipc_.c_str(), 1);
    KUIDGenerator::Reset();
    gLocalUserID.store(kUser);
    KELSetRootPath(root_.c_str());
    KELDatabaseParams params;
    params.SetRootPath(root_.c_str());
    KELOpenDatabase(params);
    KELStopThreads();
    KELCreateDataFolders(Brov::File::Path(root_.c_str()));
    if (KELGetAssetIndex().GetRecordCount() != n) {
      std::fprintf(stderr, "the installation holds %u records, not %u\n", KELGetAssetIndex().GetRecordCount(), n);
      std::abort();
    }
  }
  ~Installation() {
    KELCloseDatabase();
    KELGetAssetIndex().Clear();
    KELGetAssetIndex().SetUnchanged();
    KELGetArchiveTable().Clear();
    FlushResourceCache();
    KELSetRootPath("");
    char folder[512];
    std::error_code ignored;
    if (platform::IpcFolder(folder, sizeof folder)) std::filesystem::remove_all(folder, ignored);
    ::unsetenv("ZAL_IPC_NAMESPACE");
    std::filesystem::remove_all(root_, ignored);
  }
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  uint32_t Assets() const { return assets_; }
  const std::string& Root() const { return root_; }

 private:
  uint32_t assets_;
  std::string root_;
  std::string ipc_;
};

std::unique_ptr<Installation>& Current() {
  static std::unique_ptr<Installation> current;
  return current;
}

Installation& Fresh(uint32_t n) {
  Current().reset();
  Current() = std::make_unique<Installation>(n);
  return *Current();
}

// The installation of n assets made last, made when it is not.
Installation& Kept(uint32_t n) {
  if (!Current() || Current()->Assets() != n) Fresh(n);
  return *Current();
}

void Fail(benchmark::State& state, const char* what, uint32_t i) {
  const std::string message = std::string(what) + " failed for asset " + std::to_string(i);
  state.SkipWithError(message.c_str());
}

void BM_OpenCommitEach(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  Fresh(n);
  double open = 0, commit = 0;
  for (auto _ : state) {
    for (uint32_t i = 0; i < n; ++i) {
      ResultsLog log;
      bool pruneFailed = false;
      const auto a = Clock::now();
      AssetRef handle = KELOpenAsset(AssetKUID(i), true, &log);
      const auto b = Clock::now();
      if (!handle.HasWriteAccess()) return Fail(state, "opening for edit", i);
      if (!KELCommitAssetEdits(handle, 0, log, pruneFailed)) return Fail(state, "committing", i);
      const auto c = Clock::now();
      open += Seconds(a, b);
      commit += Seconds(b, c);
    }
  }
  state.counters["open_ms_per_asset"] = open * 1e3 / n;
  state.counters["commit_ms_per_asset"] = commit * 1e3 / n;
  Current().reset();
}
BENCHMARK(BM_OpenCommitEach)->Arg(1000)->Arg(3000)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

void BM_Unarchive(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  Installation& inst = Fresh(n);
  KELArchiveTable& table = KELGetArchiveTable();
  const std::string path = inst.Root() + "/selection.zala";
  {
    KELArchiveIndex* archive = table.NewArchiveIndex();
    archive->SetName(Brov::String("selection"));
    archive->BeginEditing();
    for (uint32_t i = 0; i < n; ++i)
      if (!archive->AddAsset(AssetKUID(i))) return Fail(state, "archiving", i);
    ResultsLog log;
    if (!table.WriteArchiveFile(*archive, path.c_str(), log)) return Fail(state, "writing the archive", 0);
    archive->SetArchiveFile(0, path.c_str());
    archive->EndEditing();
    for (uint32_t i = 0; i < n; ++i)
      if (!KELDeleteAsset(AssetKUID(i), true)) return Fail(state, "deleting", i);
  }
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    KUIDList wanted;
    for (uint32_t i = 0; i < n; ++i) wanted.Add(AssetKUID(i));
    KELArchiveTable::ArchiveList archives;
    {
      KUIDList remaining = wanted;
      table.FilterArchivedAssets(remaining, archives);
    }
    if (archives.size() != 1) return Fail(state, "choosing the archive", 0);
    TFile file(path.c_str(), Brov::File::kModeRead);
    if (!file.IsOpen() || !table.VerifyArchive(file, *archives[0])) return Fail(state, "checking the archive", 0);
    file.Seek(0, 0);
    ResultsLog log;
    bool pruneFailed = false;
    table.ExtractArchive(wanted, file, log, pruneFailed);
    seconds += Seconds(start, Clock::now());
    if (!wanted.IsEmpty()) return Fail(state, "extracting", wanted.Count());
  }
  state.counters["ms_per_asset"] = seconds * 1e3 / n;
  Current().reset();
}
BENCHMARK(BM_Unarchive)->Arg(1000)->Arg(3000)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

void BM_CommitOne(benchmark::State& state) {
  const auto m = static_cast<uint32_t>(state.range(0));
  Kept(m);
  uint32_t i = 0;
  for (auto _ : state) {
    ResultsLog log;
    bool pruneFailed = false;
    AssetRef handle = KELOpenAsset(AssetKUID(i), true, &log);
    if (!handle.HasWriteAccess()) return Fail(state, "opening for edit", i);
    if (!KELCommitAssetEdits(handle, 0, log, pruneFailed)) return Fail(state, "committing", i);
    i = (i + 7919) % m;
  }
}
BENCHMARK(BM_CommitOne)->Arg(1000)->Arg(100000)->MinTime(2.0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int result = bench_support::RunWithRatios(
      argc, argv,
      {{"BM_OpenCommitEach/10000/iterations:1", "BM_OpenCommitEach/1000/iterations:1"},
       {"BM_OpenCommitEach/3000/iterations:1", "BM_OpenCommitEach/1000/iterations:1"},
       {"BM_Unarchive/10000/iterations:1", "BM_Unarchive/1000/iterations:1"},
       {"BM_Unarchive/3000/iterations:1", "BM_Unarchive/1000/iterations:1"},
       {"BM_CommitOne/100000/min_time:2.000", "BM_CommitOne/1000/min_time:2.000"}});
  Current().reset();
  return result;
}
