// The resolver of engine paths (platform::ResolvePath) where its cost could grow with what is on
// disk: a name that does not exist in a folder of 1,000 and of 100,000 entries (the "is this
// name free?" check of every copy and every new folder), the same after this process added a
// file to that folder (as each install or commit does), and a path 6, 10 and 30 folders deep,
// whole or with a missing last name. At the end, the ratios of the large folder to the small
// one and of the deep paths to the 6-deep one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "platform/FileSystem.h"
#include "support/BenchTemp.h"
#include "support/KeepFreedMemory.h"
#include "support/RatioReporter.h"

namespace {

const bool kKeptFreedMemory = benchsupport::KeepFreedMemory();

std::string Root() {
  static const std::string root = [] {
    std::string r = benchsupport::TempFolder() + "/bench-paths-" + std::to_string(::getpid());
    std::filesystem::remove_all(r);
    ::mkdir(r.c_str(), 0755);
    return r;
  }();
  return root;
}

// A folder of `entries` empty files named as installed assets are, made once per size with
// plain calls.
const std::string& FolderOf(int entries) {
  static std::map<int, std::string> folders;
  auto [it, fresh] = folders.emplace(entries, Root() + "/Local" + std::to_string(entries));
  if (fresh) {
    ::mkdir(it->second.c_str(), 0755);
    for (int i = 0; i < entries; ++i) {
      char name[48];
      std::snprintf(name, sizeof name, "/kuid 400000 %d", i);
      const int fd = ::open((it->second + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      if (fd >= 0) ::close(fd);
    }
  }
  return it->second;
}

// A chain of `depth` folders below the root (the last holding "file.txt"); answers the last.
const std::string& DeepFolder(int depth) {
  static std::map<int, std::string> folders;
  auto [it, fresh] = folders.emplace(depth, Root() + "/deep" + std::to_string(depth));
  if (fresh) {
    std::string path = it->second;
    ::mkdir(path.c_str(), 0755);
    for (int i = 1; i < depth; ++i) {
      path += "/Level " + std::to_string(i);
      ::mkdir(path.c_str(), 0755);
    }
    it->second = path;
    const int fd = ::open((path + "/file.txt").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
  return it->second;
}

// The first question in a folder may read it whole; the passes measure the questions after.
void BM_MissingName(benchmark::State& state) {
  const std::string name = FolderOf(static_cast<int>(state.range(0))) + "\\Edit 0001\\content.tmp";
  benchmark::DoNotOptimize(platform::ResolvePath(name.c_str()));
  for (auto _ : state) benchmark::DoNotOptimize(platform::ResolvePath(name.c_str()));
}

// Each pass adds a file through the platform layer, asks for a missing name, and removes the
// file again.
void BM_MissingNameAfterOwnChange(benchmark::State& state) {
  const std::string& folder = FolderOf(static_cast<int>(state.range(0)));
  const std::string added = folder + "/kuid 500000 1", missing = folder + "/KUID 500000 2";
  benchmark::DoNotOptimize(platform::ResolvePath(missing.c_str()));
  for (auto _ : state) {
    const int fd = platform::OpenFile(added.c_str(), O_CREAT | O_RDWR, platform::Share::Exclusive);
    if (fd < 0) {
      state.SkipWithError("cannot create the added file");
      break;
    }
    platform::CloseFile(fd);
    benchmark::DoNotOptimize(platform::ResolvePath(missing.c_str()));
    platform::DeleteFile(added.c_str());
  }
}

void BM_DeepPath(benchmark::State& state) {
  const std::string name = DeepFolder(static_cast<int>(state.range(0))) + "/file.txt";
  for (auto _ : state) benchmark::DoNotOptimize(platform::ResolvePath(name.c_str()));
}

void BM_DeepPathMissingLast(benchmark::State& state) {
  const std::string name = DeepFolder(static_cast<int>(state.range(0))) + "/New Folder";
  for (auto _ : state) benchmark::DoNotOptimize(platform::ResolvePath(name.c_str()));
}

// The engine's names often differ in case from the disk: every folder written in capitals.
void BM_DeepPathOtherCase(benchmark::State& state) {
  std::string name = DeepFolder(static_cast<int>(state.range(0))) + "/file.txt";
  const size_t below = Root().size();
  for (size_t i = below; i < name.size(); ++i)
    if (name[i] >= 'a' && name[i] <= 'z') name[i] = static_cast<char>(name[i] - 'a' + 'A');
  for (auto _ : state) benchmark::DoNotOptimize(platform::ResolvePath(name.c_str()));
}

BENCHMARK(BM_MissingName)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MissingNameAfterOwnChange)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeepPath)->Arg(6)->Arg(10)->Arg(30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeepPathMissingLast)->Arg(6)->Arg(10)->Arg(30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeepPathOtherCase)->Arg(6)->Arg(10)->Arg(30)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const int result = bench_support::RunWithRatios(
      argc, argv,
      {{"BM_MissingName/100000", "BM_MissingName/1000"},
       {"BM_MissingNameAfterOwnChange/100000", "BM_MissingNameAfterOwnChange/1000"},
       {"BM_DeepPath/10", "BM_DeepPath/6"},
       {"BM_DeepPath/30", "BM_DeepPath/6"},
       {"BM_DeepPathMissingLast/10", "BM_DeepPathMissingLast/6"},
       {"BM_DeepPathMissingLast/30", "BM_DeepPathMissingLast/6"},
       {"BM_DeepPathOtherCase/10", "BM_DeepPathOtherCase/6"},
       {"BM_DeepPathOtherCase/30", "BM_DeepPathOtherCase/6"}});
  std::filesystem::remove_all(Root());
  return result;
}
