// Content packages against tar and gzip on 1,000 generated asset folders (fixed seed, about
// 60 MB): build one package of all of them and extract it again (configuration included),
// next to "tar -czf" and "tar -xzf" of the same tree. Prints MB/s of source bytes for each,
// the ratios build/tar-create and extract/tar-extract, and the package size over the
// ".tar.gz" size.
//
// Beside it, the package that "Save to CDP" and uploads build one AddAssetToPackage at a time,
// at 1,000 and 10,000 small generated assets (configurations that need assets added before and
// after them, outside assets many share, and a few obsolete KUIDs), written to memory at the
// end. Prints the time of both sizes and their ratio: a call that costs what its own asset
// costs gives about 10.
//
// And the first add to a package of 8,000 of those assets read from bytes, once one of its
// assets was removed and with nothing removed: the add copies the assets out of the file the
// package was read from, and that copy must cost the same whichever of them the file hides.
// Prints the ratio of the two.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AssetFolderCorpus.h"
#include "brov/base/DynamicBuffer.h"
#include "files/TBuffer.h"
#include "packages/ContentPackage.h"
#include "packages/KELAssetFolderReader.h"
#include "support/BenchTemp.h"
#include "support/KeepFreedMemory.h"
#include "packages/PackageFolder.h"
#include "log/ResultsLog.h"
#include "tags/TagContainer.h"
#include "platform/Process.h"

namespace {

const bool kKeptFreedMemory = benchsupport::KeepFreedMemory();

constexpr int kAssets = 1000;
constexpr uint32_t kSeed = 20261212;

struct Workspace {
  std::string dir = benchsupport::TempFolder() + "/package-bench-" + std::to_string(::getpid());
  fixtures::AssetFolderCorpus corpus;
  Workspace() {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    corpus = fixtures::MakeAssetFolderCorpus(dir + "/src", kAssets, kSeed);
  }
  ~Workspace() { std::filesystem::remove_all(dir); }
};

Workspace& Work() {
  static Workspace work;
  return work;
}

double gSeconds[4] = {};  // build, extract, tar create, tar extract: best seconds per run

void Note(int slot, double seconds) {
  if (gSeconds[slot] == 0 || seconds < gSeconds[slot]) gSeconds[slot] = seconds;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool BuildPackage(const std::string& path) {
  Workspace& work = Work();
  ContentPackage package;
  for (const std::string& name : work.corpus.folders) {
    const std::string folder = work.dir + "/src/" + name;
    TagContainer config;
    if (!config.Read(nullptr, (folder + "/config.txt").c_str())) return false;
    PackageAsset asset;
    asset.SetConfig(config);
    ResultsLog log;
    TagContainer files;
    files.Create(false);
    if (!AddFolderToPackage(files, "", folder.c_str(), "LZSS", log, 0)) return false;
    KELRemoveConfigEntries(files);
    asset.SetFiles(files);
    if (AddAssetToPackage(package, asset).Length()) return false;
  }
  return WritePackageFile(package, path.c_str()).Length() == 0;
}

bool ExtractPackage(const std::string& path, const std::string& out) {
  ContentPackage package;
  if (ReadPackageFile(package, path.c_str()).Length()) return false;
  std::filesystem::create_directories(out);
  for (int i = 0; i < package.GetAssetCount(); ++i) {
    const PackageAsset asset = package.GetAssetAt(i);
    bool changed = false;
    const TagContainer config = asset.MakeConfig(changed);
    const std::string folder = out + "/a" + std::to_string(i);
    if (ExtractPackageFiles(asset.GetFiles(), folder.c_str(), asset.GetCompression()).Length()) return false;
    if (!config.Write(nullptr, (folder + "/config.txt").c_str())) return false;
  }
  return true;
}

void Report(benchmark::State& state, int slot, double seconds) {
  Note(slot, seconds);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Work().corpus.bytes));
}

void BM_BuildPackage(benchmark::State& state) {
  const std::string path = Work().dir + "/all.cdp";
  double seconds = 0;
  for (auto _ : state) {
    const double start = Now();
    if (!BuildPackage(path)) state.SkipWithError("package build failed");
    seconds = Now() - start;
    Note(0, seconds);
  }
  Report(state, 0, seconds);
}

void BM_ExtractPackage(benchmark::State& state) {
  const std::string path = Work().dir + "/all.cdp";
  if (!std::filesystem::exists(path) && !BuildPackage(path)) state.SkipWithError("package build failed");
  for (auto _ : state) {
    const std::string out = Work().dir + "/out-cdp";
    std::filesystem::remove_all(out);
    const double start = Now();
    if (!ExtractPackage(path, out)) state.SkipWithError("package extraction failed");
    Note(1, Now() - start);
  }
  Report(state, 1, gSeconds[1]);
}

bool Tar(const std::vector<std::string>& argv) { return platform::StartProcess("tar", argv, true) == 0; }

void BM_TarCreate(benchmark::State& state) {
  const std::string archive = Work().dir + "/all.tar.gz";
  for (auto _ : state) {
    const double start = Now();
    if (!Tar({"tar", "-czf", archive, "-C", Work().dir, "src"})) state.SkipWithError("tar -czf failed");
    Note(2, Now() - start);
  }
  Report(state, 2, gSeconds[2]);
}

void BM_TarExtract(benchmark::State& state) {
  const std::string archive = Work().dir + "/all.tar.gz";
  if (!std::filesystem::exists(archive) && !Tar({"tar", "-czf", archive, "-C", Work().dir, "src"}))
    state.SkipWithError("tar -czf failed");
  for (auto _ : state) {
    const std::string out = Work().dir + "/out-tar";
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    const double start = Now();
    if (!Tar({"tar", "-xzf", archive, "-C", out})) state.SkipWithError("tar -xzf failed");
    Note(3, Now() - start);
  }
  Report(state, 3, gSeconds[3]);
}

// One small asset of a package of count: it needs the asset after it and one before it, one of
// 50 outside assets, and every tenth declares an asset five places on and an outside one
// obsolete, so the tables lose entries from their middle as the package grows.
PackageAsset SmallAsset(int i, int count) {
  PackageAsset asset;
  TagContainer& c = asset.GetContainer();
  c.SetKUID("kuid", KUID(500, i, 0));
  c.SetString("kind", "scenery");
  c.SetString("username", ("asset " + std::to_string(i)).c_str());
  TagContainer needs;
  needs.Create(false);
  needs.SetKUID("0", KUID(500, (i + 1) % count, 0));
  needs.SetKUID("1", KUID(500, i / 2, 0));
  needs.SetKUID("2", KUID(600, i % 50, 0));
  c.SetSubContainer("kuid-table", needs);
  if (i % 10 == 0) {
    TagContainer obsolete;
    obsolete.Create(false);
    obsolete.SetKUID("0", KUID(500, i + 5, 0));
    c.SetSubContainer("obsolete-table", obsolete);
    c.SetKUID("obsoletes-kuid", KUID(700, i, 0));
  }
  TagContainer files;
  files.Create(false);
  const uint8_t bytes[64] = {};
  files.SetRawData("scenery.im", ACSRawData::GetCopy(bytes, sizeof bytes));
  asset.SetFiles(files);
  return asset;
}

double gAddSeconds[2] = {};  // best seconds per run at 1,000 and 10,000 assets

void BM_AddOneAtATime(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<PackageAsset> assets;
  assets.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) assets.push_back(SmallAsset(i, count));
  double& best = gAddSeconds[count == 1000 ? 0 : 1];
  for (auto _ : state) {
    const double start = Now();
    ContentPackage package;
    for (const PackageAsset& asset : assets)
      if (AddAssetToPackage(package, asset).Length()) state.SkipWithError("add refused");
    TBuffer bytes(new Brov::DynamicBuffer(), true);
    WritePackageToStream(package, bytes);
    benchmark::DoNotOptimize(bytes.GetBuffer()->GetLength());
    const double seconds = Now() - start;
    if (best == 0 || seconds < best) best = seconds;
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * count);
}

double gFirstAddSeconds[2] = {};  // best seconds of the first add, nothing removed and one removed

void BM_FirstAddToAPackageRead(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const bool removed = state.range(1) != 0;
  static std::vector<uint8_t> bytes;
  if (bytes.empty()) {
    ContentPackage package;
    for (int i = 0; i < count; ++i)
      if (AddAssetToPackage(package, SmallAsset(i, count)).Length()) state.SkipWithError("add refused");
    Brov::DynamicBuffer buffer;
    TBuffer stream(&buffer, false);
    WritePackageToStream(package, stream);
    bytes.assign(buffer.GetData(), buffer.GetData() + buffer.GetSize());
  }
  const PackageAsset added = SmallAsset(count, count + 1);
  double& best = gFirstAddSeconds[removed ? 1 : 0];
  for (auto _ : state) {
    Brov::DynamicBuffer buffer;
    TBuffer stream(&buffer, false);
    stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream.Seek(0, 0);
    ContentPackage package;
    ReadPackageFromStream(package, stream);
    if (removed && RemoveAssetFromPackage(package, count / 2).Length()) state.SkipWithError("remove refused");
    const double start = Now();
    if (AddAssetToPackage(package, added).Length()) state.SkipWithError("add refused");
    const double seconds = Now() - start;
    if (best == 0 || seconds < best) best = seconds;
    state.SetIterationTime(seconds);
  }
}

// Several runs of each size, the best of them counted: the first of the large one pays for memory
// the program has not touched yet.
BENCHMARK(BM_AddOneAtATime)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(BM_FirstAddToAPackageRead)->Args({8000, 0})->Args({8000, 1})->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(BM_BuildPackage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExtractPackage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TarCreate)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TarExtract)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (gAddSeconds[0] > 0 && gAddSeconds[1] > 0)
    std::printf("\nadding one at a time: 1,000 assets %.3f s, 10,000 assets %.3f s, ratio %.1f\n", gAddSeconds[0],
                gAddSeconds[1], gAddSeconds[1] / gAddSeconds[0]);
  if (gFirstAddSeconds[0] > 0 && gFirstAddSeconds[1] > 0)
    std::printf("first add to a package of 8,000 assets read from bytes: nothing removed %.3f s, one removed %.3f s, ratio %.2f\n",
                gFirstAddSeconds[0], gFirstAddSeconds[1], gFirstAddSeconds[1] / gFirstAddSeconds[0]);
  if (gSeconds[0] == 0 && gSeconds[1] == 0 && gSeconds[2] == 0 && gSeconds[3] == 0) {
    benchmark::Shutdown();
    return 0;
  }
  const double mb = static_cast<double>(Work().corpus.bytes) / 1e6;
  const char* names[] = {"package build", "package extract", "tar -czf", "tar -xzf"};
  std::printf("\nsource: %d asset folders, %.1f MB\n", kAssets, mb);
  for (int i = 0; i < 4; ++i)
    if (gSeconds[i] > 0) std::printf("%-16s %8.1f MB/s (best of runs)\n", names[i], mb / gSeconds[i]);
  if (gSeconds[0] > 0 && gSeconds[2] > 0)
    std::printf("build / tar-create speed:   %.2f\n", gSeconds[2] / gSeconds[0]);
  if (gSeconds[1] > 0 && gSeconds[3] > 0)
    std::printf("extract / tar-extract speed: %.2f\n", gSeconds[3] / gSeconds[1]);
  std::error_code error;
  const auto cdp = std::filesystem::file_size(Work().dir + "/all.cdp", error);
  const auto tgz = error ? 0 : std::filesystem::file_size(Work().dir + "/all.tar.gz", error);
  if (!error && tgz) std::printf(".cdp size / .tar.gz size:   %.3f (%ju / %ju bytes)\n", double(cdp) / double(tgz),
                                 static_cast<uintmax_t>(cdp), static_cast<uintmax_t>(tgz));
  benchmark::Shutdown();
  return 0;
}
