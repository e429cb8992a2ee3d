// Archive bindings on an archive of 10,000 entries (1 to 64 KiB, every other one compressed)
// made in the run, next to a folder holding the same files: time to bind the archive, ns per
// existence test, and MB/s reading every entry through the archive and through the folder
// binding, with their ratio.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "brov/base/files/File.h"
#include "brov/base/files/FilePath.h"
#include "brov/base/PString.h"
#include "support/BenchTemp.h"

using Brov::File;

namespace {

constexpr int kEntries = 10000;

struct Corpus {
  std::string dir;
  std::string archive;
  std::vector<std::string> names;
  uint64_t bytes = 0;

  // Writes each entry twice with the same bytes and mode, once through the archive binding and
  // once into the plain folder, so that both sides read equal data.
  Corpus() {
    dir = benchsupport::TempFolder() + "/archive-bench-" + std::to_string(::getpid()) + "/";
    // An earlier process with the same id may have left a folder behind.
    std::filesystem::remove_all(dir);
    ::mkdir(dir.c_str(), 0755);
    ::mkdir((dir + "files").c_str(), 0755);
    archive = dir + "bench.ja";
    const Brov::PString subst("benchmake");
    File::Subst(subst, archive.c_str(), true);
    // The fixed seed gives the same sizes and contents in each run.
    std::mt19937 rng(77);
    static const char* words[] = {"mesh ", "texture ", "kuid ", "0.25 ", "region ", "{\n", "}\n", "track "};
    std::string data;
    for (int i = 0; i < kEntries; ++i) {
      // The remainder runs from 0 to 64512, so sizes run from 1024 to 65536 bytes, both ends
      // included.
      const size_t size = 1024 + rng() % (63 * 1024 + 1);
      // About three pieces in four are words from the table and the rest single random bytes, so
      // the text repeats enough to compress without being uniform. The last piece may overshoot,
      // hence the resize.
      data.clear();
      while (data.size() < size) data += (rng() % 4) ? words[rng() % 8] : std::string(1, static_cast<char>(rng()));
      data.resize(size);
      // Entries spread over 50 folders: entry 123 is d23/e123.bin.
      names.push_back("d" + std::to_string(i % 50) + "/e" + std::to_string(i) + ".bin");
      const uint32_t mode = (i % 2) ? 0x102 : 0x101;
      for (const std::string& path : {"benchmake:" + names.back(), dir + "files/" + names.back()}) {
        // Only the folder copy has an absolute path, and its subfolder must exist before the open.
        // The archive path starts with the binding's name and skips this.
        if (path[0] == '/') File::Md((dir + "files/d" + std::to_string(i % 50)).c_str());
        File f;
        if (f.Open(path.c_str(), mode).Failed()) std::abort();
        f.Write(data.data(), static_cast<uint32_t>(data.size()), 1);
        f.Close();
      }
      // Counts one copy, which is what one ReadAll reads.
      bytes += size;
    }
    File::Subst(subst, nullptr, false);  // writes the index
  }
  ~Corpus() {
    // The overload with an error code does not throw, as a destructor must not.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

// The corpus is made at the first call and removed at exit. Benchmarks touch it before their loop
// so that making it is not timed.
Corpus& Data() {
  static Corpus corpus;
  return corpus;
}

double ReadAll(const char* prefix) {
  // 65552 bytes, more than the largest entry, so one Read is enough for a file.
  static std::vector<char> buffer(64 * 1024 + 16);
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& n : Data().names) {
    File f;
    if (f.Open((std::string(prefix) + n).c_str(), 0x10).Failed()) std::abort();
    f.Read(buffer.data(), static_cast<uint32_t>(buffer.size()), 1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_BindArchive(benchmark::State& state) {
  const Brov::PString subst("benchbind");
  const std::string archive = Data().archive;  // made before the timing starts
  for (auto _ : state) {
    File::Subst(subst, archive.c_str(), false);
    // Unbinding is part of each iteration, so the reported time covers both steps.
    File::Subst(subst, nullptr, false);
  }
}
BENCHMARK(BM_BindArchive)->Unit(benchmark::kMillisecond);

void BM_Exists(benchmark::State& state) {
  const Brov::PString subst("benchexists");
  File::Subst(subst, Data().archive.c_str(), false);
  // Paths are joined beforehand, leaving only the test itself in the loop, which walks through all
  // the names before repeating one.
  std::vector<std::string> paths;
  for (const std::string& n : Data().names) paths.push_back("benchexists:" + n);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(File::Exists(paths[i].c_str()).Failed());
    i = (i + 1) % paths.size();
  }
  File::Subst(subst, nullptr, false);
}
BENCHMARK(BM_Exists);

// Reads every entry through the archive and through the folder binding; MB/s of both and
// archive / folder.
void BM_ReadAllEntries(benchmark::State& state) {
  File::Subst(Brov::PString("bencharch"), Data().archive.c_str(), false);
  File::Subst(Brov::PString("benchdir"), (Data().dir + "files/").c_str(), false);
  double archive = 0, folder = 0;
  for (auto _ : state) {
    archive += ReadAll("bencharch:");
    folder += ReadAll("benchdir:");
  }
  const double mb = static_cast<double>(Data().bytes) * static_cast<double>(state.iterations()) / 1e6;
  state.counters["archive_MBps"] = mb / archive;
  state.counters["folder_MBps"] = mb / folder;
  // Both sides read the same bytes, so the ratio of the speeds is the inverse ratio of the times:
  // 2 s for the archive against 1 s for the folder gives 0.5.
  state.counters["archive_to_folder"] = folder / archive;
  File::Subst(Brov::PString("bencharch"), nullptr, false);
  File::Subst(Brov::PString("benchdir"), nullptr, false);
}
// One iteration opens and reads 20,000 files, so the count is fixed at three.
BENCHMARK(BM_ReadAllEntries)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
