// Reading asset configurations through the process's database (KELGetAssetConfig), on 2,000
// generated asset folders below "local", each with a text configuration of about 1.5 KB (a
// dependency table, thumbnails, a mesh table). Reports the time per configuration (per
// iteration; with four readers, the items per second of all of them):
//   - one asset asked for over and over (a selected asset's details, the rules of a menu over one
//     chosen asset: the only pattern a kept answer for the last asset could serve), beside what
//     handing out a kept answer costs;
//   - every asset in turn (scrolled thumbnails, packing for an upload, the rules over a
//     selection of many), on one thread and on four readers at once that share the lock;
//   - the full refresh of a record (obsolete table and dependencies from its configuration),
//     as installs and commits run it for each asset they change.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "AssetDataRoot.h"
#include "database/KELDatabase.h"
#include "search/KELAssetFiles.h"
#include "support/BenchTemp.h"

namespace {

constexpr int kAssets = 2000;

KUID AssetKUID(int i) { return KUID(523, 10000 + i, 0); }

std::string AssetConfig(int i) {
  const std::string n = std::to_string(i);
  std::vector<std::string> lines = {
      "kuid <kuid:523:" + std::to_string(10000 + i) + ">",
      "kind \"scenery\"",
      "username \"Generated scenery " + n + "\"",
      "description \"A generated scenery asset, number " + n +
          ", with a description of a few sentences as authors write them. It stands beside the "
          "track and has a shadow and two levels of detail.\"",
      "category-class \"BIN\"",
      "category-region \"DE\"",
      "category-era \"1950s;1960s\"",
      "ferrox-build 3.5",
      "author \"Generator\"",
      "organisation \"Bench works\"",
      "contact-email \"bench@example.invalid\"",
      "license \"Free to use\"",
      "mesh-table",
      "{",
      "  default",
      "  {",
      "    mesh \"scenery" + n + ".im\"",
      "    auto-create 1",
      "    lod-level 0",
      "  }",
      "  shadow",
      "  {",
      "    mesh \"scenery" + n + "_shadow.im\"",
      "    auto-create 1",
      "  }",
      "}",
      "thumbnails",
      "{",
      "  0",
      "  {",
      "    image \"thumbnail.jpg\"",
      "    width 240",
      "    height 180",
      "  }",
      "  1",
      "  {",
      "    image \"thumbnail_small.jpg\"",
      "    width 64",
      "    height 64",
      "  }",
      "}",
      "kuid-table",
      "{",
  };
  for (int d = 0; d < 5; ++d)
    lines.push_back("  " + std::to_string(d) + " <kuid:523:" + std::to_string(10000 + (i * 7 + d * 131) % kAssets) +
                    ">");
  lines.push_back("}");
  return fixtures::ConfigText(lines);
}

const std::string& Root() {
  static const std::string path = benchsupport::TempFolder() + "/asset_config_bench_" + std::to_string(getpid());
  return path;
}

// The generated folders, opened as the process's database (the loader parses them).
void OpenDatabase() {
  static bool open = [] {
    (void)std::system(("rm -rf '" + Root() + "'").c_str());
    std::vector<fixtures::AssetFolder> assets;
    assets.reserve(kAssets);
    for (int i = 0; i < kAssets; ++i) assets.push_back({"local", "scenery" + std::to_string(i), AssetConfig(i), "", ""});
    fixtures::MakeAssetDataRoot(Root(), assets);
    ::setenv("ZAL_IPC_NAMESPACE", ("asset-config-bench-" + std::to_string(getpid())).c_str(), 1);
    KELDatabaseParams params;
    params.SetRootPath(Root().c_str());
    KELOpenDatabase(params);
    KELStopThreads();
    return true;
  }();
  (void)open;
}

// One configuration (or refresh) an iteration: the time per iteration is the time per read.
void Report(benchmark::State& state, int64_t reads) { state.SetItemsProcessed(reads); }

void BM_SameAssetAgain(benchmark::State& state) {
  OpenDatabase();
  int64_t reads = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(KELGetAssetConfig(AssetKUID(17)));
    ++reads;
  }
  Report(state, reads);
}

// What the same call costs when an answer kept from the last call is handed out again (the look-up
// under the shared lock and a copy of the kept handle): the most a kept answer could save a call.
void BM_KeptAnswerAgain(benchmark::State& state) {
  OpenDatabase();
  const TagContainer kept = KELGetAssetConfig(AssetKUID(17));
  int64_t reads = 0;
  for (auto _ : state) {
    KELDatabaseLock lock;
    benchmark::DoNotOptimize(KELGetAssetIndex().FindAsset(AssetKUID(17)));
    TagContainer copy = kept;
    benchmark::DoNotOptimize(copy);
    ++reads;
  }
  Report(state, reads);
}

void BM_EveryAssetInTurn(benchmark::State& state) {
  OpenDatabase();
  int64_t reads = 0;
  // Each reader thread starts at a place of its own.
  int i = state.thread_index() * (kAssets / 4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(KELGetAssetConfig(AssetKUID(i)));
    i = (i + 1) % kAssets;
    ++reads;
  }
  Report(state, reads);
}

void BM_RefreshRecordFull(benchmark::State& state) {
  OpenDatabase();
  AssetIndex& index = KELGetAssetIndex();
  int64_t refreshes = 0;
  int i = 0;
  for (auto _ : state) {
    KELDatabaseLock lock(true);
    index.RefreshRecord(index.FindAsset(AssetKUID(i)), true);
    i = (i + 1) % kAssets;
    ++refreshes;
  }
  Report(state, refreshes);
}

BENCHMARK(BM_SameAssetAgain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeptAnswerAgain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EveryAssetInTurn)->Threads(1)->Threads(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshRecordFull)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  KELCloseDatabase();
  (void)std::system(("rm -rf '" + Root() + "'").c_str());
  return 0;
}
