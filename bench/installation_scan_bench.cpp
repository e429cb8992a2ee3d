// The first scan of an installation: the asset index reads every asset folder below "local"
// (each one's configuration, found through the path resolver, which asks each folder for a
// "config.chump" it does not hold before it reads "config.txt") on generated installations of
// 10,000 to 300,000 assets. Each pass scans into an emptied index. The installation is made once
// per size with plain calls; its making is not measured. Run the program of two builds in turns
// to compare them: with BENCH_SCAN_ROOT set, the installations are made in that folder (when
// not there yet) and kept, so that both programs scan the same ones.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "database/FerroxResourceDatabase.h"
#include "database/KELDatabase.h"
#include "files/RootPath.h"
#include "index/AssetIndex.h"
#include "packages/KELAssetFolderReader.h"
#include "support/BenchTemp.h"
#include "values/VersionData.h"

namespace {

const char* KeptRoot() {
  const char* kept = std::getenv("BENCH_SCAN_ROOT");
  return kept && *kept ? kept : nullptr;
}

std::string Root() {
  static const std::string root = [] {
    if (KeptRoot()) {
      ::mkdir(KeptRoot(), 0755);
      return std::string(KeptRoot());
    }
    std::string r = benchsupport::TempFolder() + "/bench-scan-" + std::to_string(::getpid());
    std::filesystem::remove_all(r);
    ::mkdir(r.c_str(), 0755);
    return r;
  }();
  return root;
}

bool WriteFile(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && written;
}

// An installation root of `assets` asset folders below "local", each with its configuration;
// made once per size.
const std::string& InstallationOf(int assets) {
  static std::map<int, std::string> roots;
  auto [it, fresh] = roots.emplace(assets, Root() + "/installation" + std::to_string(assets));
  const std::string made = it->second + "/made";  // written once every asset is there
  struct stat st;
  if (fresh && ::stat(made.c_str(), &st) != 0) {
    std::filesystem::remove_all(it->second);
    for (const char* folder : {"", "/world", "/trains", "/local", "/editing"}) ::mkdir((it->second + folder).c_str(), 0755);
    for (int i = 0; i < assets; ++i) {
      const std::string folder = it->second + "/local/kuid 400000 " + std::to_string(i);
      ::mkdir(folder.c_str(), 0755);
      WriteFile(folder + "/config.txt", "kuid <kuid:400000:" + std::to_string(i) + ">\r\nkind scenery\r\nusername \"Asset " +
                                            std::to_string(i) + "\"\r\n");
    }
    WriteFile(made, "");
  }
  return it->second;
}

void BM_FirstScan(benchmark::State& state) {
  const int assets = static_cast<int>(state.range(0));
  const std::string& root = InstallationOf(assets);
  KELSetRootPath(root.c_str());
  YWSetProductFlag(false);
  AssetIndex& index = KELGetAssetIndex();
  index.SetConfigReader(&KELGetAssetFolderReader());
  for (auto _ : state) {
    state.PauseTiming();
    FlushResourceCache();
    index.Clear();
    state.ResumeTiming();
    index.ParseAssetDirectory("local", "", 1);
    state.PauseTiming();
    if (index.GetRecordCount() != static_cast<uint32_t>(assets)) {
      state.SkipWithError("the scan missed assets");
      break;
    }
    state.ResumeTiming();
  }
  index.Clear();
  index.SetUnchanged();
  index.SetConfigReader(nullptr);
  FlushResourceCache();
  KELSetRootPath("");
}

BENCHMARK(BM_FirstScan)->Arg(10000)->Arg(100000)->Arg(300000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!KeptRoot()) std::filesystem::remove_all(Root());
  return 0;
}
