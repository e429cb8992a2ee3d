// The window's share of Delete: the frame's Delete over the main view's selection, with a panel
// listing every asset of the main list (its rows follow the delete) and the details panel reading
// the selection each time it changes, the window's events run between two assets as the wait
// dialog runs them. The assets are generated index records with no files, so the database's
// part is small beside the lists'. Delete of 2,000 and of 20,000 selected assets in a list of
// 20,000: ten times the assets should cost about ten times as much. Delete of 100 selected
// assets from a list of 2,000 and from one of 20,000: about the same, the per-asset work not
// growing with the list.
// The engine's and the database's headers come before Qt's, whose keyword macros they trip over.
#include "AssetIndexRows.h"
#include "CommandTestHost.h"
#include "app/AppProfile.h"
#include "app/CGantrelApp.h"
#include "commands/ChangedAssets.h"
#include "commands/FrameCommands.h"
#include "database/KELDatabase.h"
#include "lists/AssetListLock.h"
#include "lists/CContentLabelItem.h"
#include "panels/HomePanelAccess.h"
#include "support/BenchTemp.h"
#include "support/RatioReporter.h"
#include "support/OffscreenApp.h"

#include "lists/CListCtrlAssets.h"
#include "search/CCtrlHomeView.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace gantrel;
using Clock = std::chrono::steady_clock;

constexpr int kLongList = 20000;

QApplication* App() { return benchsupport::OffscreenApp(); }

// The settings come from a registry of the benchmark's own, and the database's folder is the
// benchmark's: the records name local folders below it that do not exist.
const std::string& Folder() {
  static const std::string folder = [] {
    const std::string path = benchsupport::TempFolder() + "/delete_rows_bench_" + std::to_string(getpid());
    std::filesystem::create_directories(path + "/registry");
    ::setenv("ZAL_REGISTRY_DIR", (path + "/registry").c_str(), 1);
    if (::chdir(path.c_str()) != 0) std::abort();
    return path;
  }();
  return folder;
}

// The first `count` generated assets as installed assets of the user's own (none built in,
// none known to the download service), which Delete removes from the index.
const std::vector<AssetIndexRec>& Records() {
  static const std::vector<AssetIndexRec> records = [] {
    std::vector<AssetIndexRec> out(GeneratedAssetRows().begin(), GeneratedAssetRows().begin() + kLongList);
    for (size_t i = 0; i < out.size(); ++i) {
      AssetIndexRec& r = out[i];
      r.flags1.Put(AssetIndexRec::BUILT_IN, false);
      r.flags0.Put(AssetIndexRec::ON_DOWNLOAD_SERVICE, false);
      r.originalPath = Brov::String();
      r.originalArchive = Brov::String();
      Brov::AnsiString path;
      path.Setf("local/gone_%zu", i);
      r.localPath = path;
    }
    return out;
  }();
  return records;
}

void FillIndex(int count) {
  AssetIndex& index = KELGetAssetIndex();
  index.Clear();
  for (int i = 0; i < count; ++i) index.InsertRecord(new AssetIndexRec(Records()[static_cast<size_t>(i)]));
  index.SortIndex();
}

// A panel listing the assets (as the Archiver or the Download Helper may), and the details panel
// reading the main list's selection when it changes.
class Panels : public HomePanelAccess {
 public:
  qt::CListCtrlAssets list;
  qt::CCtrlHomeView* view = nullptr;
  int selectionReads = 0;

  void PrepareToClose() override {}
  void PauseDependencyExpanders() override {}
  void ResumeDependencyExpanders() override {}
  void ShowSelectionDetails() override {
    if (!view) return;
    ++selectionReads;
    benchmark::DoNotOptimize(view->SelectedCount());
    benchmark::DoNotOptimize(view->GetFirstSelectedItem());
  }
  void RefreshAssets(const std::vector<KUID>& kuids) override { list.RefreshAssets(kuids); }
};

// The frame's side of the commands over the main view, as the program's frame does it.
class ViewHost : public gantrel_test::RecordingHost {
 public:
  explicit ViewHost(qt::CCtrlHomeView& view) : view_(view) {
    // The wait dialog runs the window's events between two assets.
    duringBatch = [] { QCoreApplication::processEvents(); };
  }
  CommandAssetList& AssetList() override { return view_; }
  void RefreshAssets(const std::vector<KUID>& kuids) override { view_.RefreshAssets(kuids); }

 private:
  qt::CCtrlHomeView& view_;
};

// The main view listing `rows` assets, `selected` of them chosen evenly, the panel listing them
// all.
struct Program {
  Panels panels;
  qt::CCtrlHomeView view;
  ViewHost host{view};
  FrameCommands frame{host};

  Program(CGantrelApp& app, int rows, int selected) {
    app.SetHomePanel(&panels);
    view.OnCreate();
    panels.view = &view;
    std::vector<CContentLabelItem*> items;
    items.reserve(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
      auto* item = new CContentLabelItem();
      item->SetFromKUID(Records()[static_cast<size_t>(i)].kuid);
      items.push_back(item);
      auto* copy = new CContentLabelItem();
      copy->SetFromKUID(item->kuid);
      panels.list.AddItem(copy, nullptr, false);
    }
    panels.list.UpdateItemCount();
    qt::CListCtrlAssets& list = *view.List();
    list.SetRows(nullptr, std::move(items));
    list.UpdateItemCount();
    const int step = rows / selected;
    for (int n = 0; n < selected; ++n) list.SelectRow(n * step, true);
    list.ShowRowsState();
    view.resize(800, 600);
    view.show();
    QCoreApplication::processEvents();
  }
  ~Program() {
    view.List()->RemoveAll();
    panels.list.RemoveAll();
  }
};

void RunDelete(benchmark::State& state, int rows, int selected) {
  App();
  Folder();
  static CGantrelApp* app = new CGantrelApp();
  AppProfile::WriteInt("Settings\\Misc", "ConfirmDeletes", 0);
  int left = 0;
  for (auto _ : state) {
    FillIndex(rows);
    Program program(*app, rows, selected);
    if (program.view.SelectedCount() != selected) state.SkipWithError("the selection was not made");
    const auto t0 = Clock::now();
    // As the command router runs it: the command reports what it changed, and the frame
    // refreshes that once after it returns.
    ChangedAssets changed;
    program.frame.OnDelete(changed);
    program.host.RefreshAssets(changed.Take());
    QCoreApplication::processEvents();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    left = program.view.ListRowCount();
    if (left != rows - selected) state.SkipWithError("the rows did not leave the list");
    app->SetHomePanel(nullptr);
  }
  state.counters["rows_left"] = left;
}

void BM_DeleteSelected(benchmark::State& state) { RunDelete(state, kLongList, static_cast<int>(state.range(0))); }
void BM_DeleteHundred(benchmark::State& state) { RunDelete(state, static_cast<int>(state.range(0)), 100); }

BENCHMARK(BM_DeleteSelected)->Arg(2000)->Arg(kLongList)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteHundred)->Arg(2000)->Arg(kLongList)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int result = bench_support::RunWithRatios(
      argc, argv,
      {{"BM_DeleteSelected/20000/iterations:1/manual_time", "BM_DeleteSelected/2000/iterations:1/manual_time"},
       {"BM_DeleteHundred/20000/iterations:3/manual_time", "BM_DeleteHundred/2000/iterations:3/manual_time"}});
  std::error_code error;
  std::filesystem::remove_all(Folder(), error);
  return result;
}
