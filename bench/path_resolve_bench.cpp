// The resolver of engine paths (platform::ResolvePath) where its cost could grow with what is on
// disk: a name that does not exist in a folder of 1,000 and of 100,000 entries (the "is this
// name free?" check of every copy and every new folder), the same after this process added a
// file to that folder (as each install or commit does), and a path 6, 10 and 30 folders deep,
// whole or with a missing last name. At the end, the ratios of the large folder to the small
// one and of the deep paths to the 6-deep one.
//
// FirstQuestions, in a folder of 300,000 entries, times in turns within each pass: a plain read
// of the folder as the resolver made it before it kept names (every name converted and folded),
// the first question in the folder, the second (which keeps its names), a later one, and the
// plain read again (the reads just after the forgetting are slower, so the second question is
// set against this one). Each
// pass first makes the resolver forget every folder (a change of code page does). The counters
// give each against the plain read.
//
// KeptBytesPerName: the bytes the resolver's kept names of that folder take (names of 13 to 18
// bytes, most of 17 and 18), per name.
//
// KeptFolderChange: one asset removed from a kept folder and another installed: the oldest
// asset's file deleted and a new one made with plain calls, then a question in the folder, which
// takes both reports into the kept names. At 33,000 names, at 45,874 (just under 70 % of a table
// of 65,536 slots, where a table sized for the names alone fills up again at every other change)
// and at 367,000 (the same edge of the next larger tables). KeptNamesChange: the same remove and
// add on the kept names alone, without the files, where the larger folders' names no longer fit
// the processor's caches. The ratios of the larger folders to the smallest are printed at the
// end; bytes_per_name is what the names take once the changes have gone on.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "FolderNames.h"
#include "platform/CodePage.h"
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

// The question answered by reading the folder, as the resolver did before it kept names.
std::string PlainRead(const std::string& dir, const std::string& acpName) {
  auto fold = [](std::string_view acp) {
    std::string out(acp);
    platform::LowerInPlace(out.data(), out.size());
    return out;
  };
  DIR* d = ::opendir(dir.c_str());
  if (!d) return {};
  const std::string want = fold(acpName);
  std::string best;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    std::string acp;
    platform::Utf8ToAcp(e->d_name, acp);
    if (fold(acp) != want) continue;
    if (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
  }
  ::closedir(d);
  return best;
}

void BM_FirstQuestions(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const std::string& folder = FolderOf(entries);
  const std::string name = folder + "/KUID 500000 7";
  const std::string small = FolderOf(1000) + "/KUID 500000 7";
  const std::string lastAsked = folder + "/KUID 400000 " + std::to_string(entries - 1);
  const std::string lastOnDisk = folder + "/kuid 400000 " + std::to_string(entries - 1);
  // The milliseconds a call takes.
  auto timed = [](auto&& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  auto read = [&] { benchmark::DoNotOptimize(PlainRead(folder, "KUID 500000 7")); };
  auto ask = [&] { benchmark::DoNotOptimize(platform::ResolvePath(name.c_str())); };
  double plain = 0, plainAfter = 0, first = 0, second = 0, later = 0;
  for (auto _ : state) {
    // A change of code page forgets every folder: ask once under another page, and once back
    // under this one (the forgetting, with its end of every watch, is not measured).
    // A change of code page forgets every folder: ask once under another page, and once back
    // under this one (the forgetting, with its end of every watch, is not measured).
    platform::SetCodePage(platform::kCodePageCyrillic);
    benchmark::DoNotOptimize(platform::ResolvePath(small.c_str()));
    platform::SetCodePage(platform::kCodePageWestern);
    benchmark::DoNotOptimize(platform::ResolvePath(small.c_str()));
    // A read first, unmeasured: the first reads after the forgetting are slower, whichever
    // reads. Then the plain read and the first question in turns, each first every other pass.
    read();
    double readMs = 0, firstMs = 0;
    if (state.iterations() % 2 == 0) {
      readMs = timed(read);
      firstMs = timed(ask);
    } else {
      firstMs = timed(ask);
      readMs = timed(read);
    }
    second += timed(ask);
    later += timed(ask);
    plainAfter += timed(read);
    plain += readMs;
    first += firstMs;
    state.SetIterationTime(firstMs / 1000);
    if (platform::ResolvePath(lastAsked.c_str()) != lastOnDisk) {
      state.SkipWithError("a kept name was not found");
      break;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["plain_read_ms"] = plain / n;
  state.counters["first_ms"] = first / n;
  state.counters["second_ms"] = second / n;
  state.counters["later_ms"] = later / n;
  state.counters["first_vs_read"] = first / plain;
  state.counters["read_after_ms"] = plainAfter / n;
  state.counters["second_vs_read_after"] = second / plainAfter;
}

void BM_KeptBytesPerName(benchmark::State& state) {
  const std::string& folder = FolderOf(static_cast<int>(state.range(0)));
  platform::FolderNames names;
  for (auto _ : state) {
    names.StartGathering();
    DIR* d = ::opendir(folder.c_str());
    if (!d) {
      state.SkipWithError("cannot read the folder");
      break;
    }
    while (dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.Gather(e->d_name);
    ::closedir(d);
    names.FinishGathering();
  }
  state.counters["bytes_per_name"] =
      static_cast<double>(names.Bytes() + sizeof names) / static_cast<double>(std::max<size_t>(names.Count(), 1));
}

// "kuid 400000 N" into buffer; answers its length.
size_t AssetName(char* buffer, uint32_t n) {
  static constexpr char kPrefix[] = "kuid 400000 ";
  std::memcpy(buffer, kPrefix, sizeof kPrefix - 1);
  char* end = std::to_chars(buffer + sizeof kPrefix - 1, buffer + 32, n).ptr;
  return static_cast<size_t>(end - buffer);
}

void BM_KeptNamesChange(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  platform::FolderNames names;
  char buffer[32];
  names.StartGathering();
  for (uint32_t n = 0; n < count; ++n) names.Gather(std::string_view(buffer, AssetName(buffer, n)));
  names.FinishGathering();
  uint32_t oldest = 0;
  for (auto _ : state) {
    const bool removed = names.Remove(std::string_view(buffer, AssetName(buffer, oldest)));
    const bool added = names.Add(std::string_view(buffer, AssetName(buffer, oldest + count)));
    if (!removed || !added) {
      state.SkipWithError("a change was not taken");
      break;
    }
    ++oldest;
  }
  if (names.Count() != count) state.SkipWithError("the folder changed its size");
  state.counters["bytes_per_name"] = static_cast<double>(names.Bytes() + sizeof names) / count;
}

void BM_KeptFolderChange(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const std::string& folder = FolderOf(entries);
  const std::string missing = folder + "/KUID 500000 7";
  // The folder's oldest asset, over the runs of this size.
  static std::map<int, uint32_t> oldestOf;
  uint32_t& oldest = oldestOf[entries];
  char buffer[32];
  auto path = [&](uint32_t n) { return folder + "/" + std::string(buffer, AssetName(buffer, n)); };
  // Asked twice, the folder is kept.
  for (int i = 0; i < 2; ++i) benchmark::DoNotOptimize(platform::ResolvePath(missing.c_str()));
  for (auto _ : state) {
    const bool removed = ::unlink(path(oldest).c_str()) == 0;
    const int fd = ::open(path(oldest + static_cast<uint32_t>(entries)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    if (!removed || fd < 0) {
      state.SkipWithError("a file could not be changed");
      break;
    }
    ++oldest;
    benchmark::DoNotOptimize(platform::ResolvePath(missing.c_str()));
  }
  std::string newest = path(oldest + static_cast<uint32_t>(entries) - 1), asked = newest;
  for (size_t i = folder.size(); i < asked.size(); ++i)
    if (asked[i] >= 'a' && asked[i] <= 'z') asked[i] = static_cast<char>(asked[i] - 'a' + 'A');
  if (platform::ResolvePath(asked.c_str()) != newest) state.SkipWithError("the newest name was not found");
}

BENCHMARK(BM_KeptBytesPerName)->Arg(300000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstQuestions)->Arg(300000)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeptNamesChange)->Arg(33000)->Arg(45874)->Arg(367000)->MinTime(1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeptFolderChange)->Arg(33000)->Arg(45874)->Arg(367000)->MinTime(1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MissingName)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MissingNameAfterOwnChange)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeepPath)->Arg(6)->Arg(10)->Arg(30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeepPathMissingLast)->Arg(6)->Arg(10)->Arg(30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeepPathOtherCase)->Arg(6)->Arg(10)->Arg(30)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const int result = bench_support::RunWithRatios(
      argc, argv,
      {{"BM_KeptNamesChange/45874/min_time:1.000", "BM_KeptNamesChange/33000/min_time:1.000"},
       {"BM_KeptNamesChange/367000/min_time:1.000", "BM_KeptNamesChange/33000/min_time:1.000"},
       {"BM_KeptFolderChange/45874/min_time:1.000", "BM_KeptFolderChange/33000/min_time:1.000"},
       {"BM_KeptFolderChange/367000/min_time:1.000", "BM_KeptFolderChange/33000/min_time:1.000"},
       {"BM_MissingName/100000", "BM_MissingName/1000"},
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
