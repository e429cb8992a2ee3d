// The menus' update over the main view's selection: the asset context menu's and the Edit
// menu's command states as the program computes them (the main view's link, then the frame's
// rules over the main view itself), in a main list of 20,000 generated assets, with 2,000 and
// with 20,000 of them selected. Each rule reads the selection once: ten times the selection
// should cost about ten times as much, and one update at 20,000 well under a tenth of a second.
// The Edit menu again with every asset's configuration file on disk (of a kind the validation
// library knows, so that a rule asking it reads every selected asset's file: the first opening
// over a selection reads each file once, the later ones read none), and the idle pass of the
// main window (the tool bar's rules and the selection pane) with nothing changed: both at 20,000
// selected, the later openings and the idle pass well under a tenth of a second. The same menu
// once the idle program has asked those files ahead: its first opening reads none either. And
// the same menu in the program as it runs, whose rule reads what it does not know off the
// program's thread: its first opening at 20,000 selected reads no file and stays well under a
// tenth of a second; the answers' arrival is given apart.
// The engine's and the database's headers come before Qt's, whose keyword macros they trip over.
#include "AssetIndexRows.h"
#include "CommandTestHost.h"
#include "commands/CommandRouter.h"
#include "commands/CommandTable.h"
#include "commands/FrameCommands.h"
#include "database/KELDatabase.h"
#include "frame/StatusTexts.h"
#include "index/AssetIndex.h"
#include "lifecycle/KELValidateAsset.h"
#include "lists/CContentLabelItem.h"
#include "support/GeneratedConfigs.h"
#include "support/RatioReporter.h"
#include "support/OffscreenApp.h"

#include "lists/CListCtrlAssets.h"
#include "search/CCtrlHomeView.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace gantrel;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 20000;

QApplication* App() { return benchsupport::OffscreenApp(); }

// The benchmark's own folder, with the registry the view reads its settings from at its start.
const std::string& Folder() {
  static const std::string folder = benchsupport::MakeRegistryFolder("menu_update_bench");
  return folder;
}

void FillIndex() { benchsupport::FillIndex(kRows); }
void WriteConfigs() { benchsupport::WriteConfigs(Folder(), kRows); }
using benchsupport::SceneryKinds;

// The frame's side of the commands over the main view's list. A posting host hands the work of
// the rules' readers to the benchmark's thread as the frame window's queue does: it waits in a
// queue until RunPosted takes it.
class ViewHost : public gantrel_test::RecordingHost {
 public:
  explicit ViewHost(CommandAssetList& view) : view_(view) {}
  CommandAssetList& AssetList() override { return view_; }
  bool PostsToWindow() override { return posting; }
  void PostToWindow(std::function<void()> work) override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      posted_.push_back(std::move(work));
    }
    arrived_.notify_all();
  }
  void CommandStatesChanged(const std::vector<int>&) override { ++statesChanged; }
  // Waits for posted work and runs all that is queued; false when none came within a minute.
  bool RunPosted() {
    std::deque<std::function<void()>> work;
    {
      std::unique_lock<std::mutex> hold(lock_);
      if (!arrived_.wait_for(hold, std::chrono::minutes(1), [this] { return !posted_.empty(); })) return false;
      work.swap(posted_);
    }
    for (auto& w : work) w();
    return true;
  }

  bool posting = false;
  int statesChanged = 0;

 private:
  CommandAssetList& view_;
  std::mutex lock_;
  std::condition_variable arrived_;
  std::deque<std::function<void()>> posted_;
};

// The main view listing the generated assets, every (kRows / selected)th row selected.
struct Program {
  qt::CCtrlHomeView view;
  ViewHost host{view};
  FrameCommands frame{host};
  CommandRouter router;

  explicit Program(int selected, bool posting = false) {
    host.posting = posting;
    view.OnCreate();
    std::vector<CContentLabelItem*> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
      auto* item = new CContentLabelItem();
      item->SetFromKUID(GeneratedAssetRows()[static_cast<size_t>(i)].kuid);
      rows.push_back(item);
    }
    qt::CListCtrlAssets& list = *view.List();
    list.SetRows(nullptr, std::move(rows));
    list.UpdateItemCount();
    const int step = kRows / selected;
    for (int n = 0; n < selected; ++n) list.SelectRow(n * step, true);
    // The application's link sets no state: the view's and the frame's answer the menus.
    router.SetChain({view.GetCommandTarget(), &frame});
  }
  ~Program() { view.List()->RemoveAll(); }
};

// The program over the index, with the benchmark's argument as the count selected.
std::unique_ptr<Program> MakeProgram(benchmark::State& state, bool posting = false) {
  App();
  Folder();
  FillIndex();
  const int selected = static_cast<int>(state.range(0));
  auto program = std::make_unique<Program>(selected, posting);
  if (program->view.SelectedCount() != selected) state.SkipWithError("the selection was not made");
  return program;
}

std::vector<int> ContextMenuIds() { return MenuCommandIds(*LoadProgramMenu(kAssetContextMenu)); }
std::vector<int> EditMenuIds() { return MenuCommandIds(*LoadProgramMenu(kMainMenu)->Submenu(1)); }

// `before` runs once the program is made, before the first opening. With `posting`, the rules
// read what they do not know off the program's thread: after the first opening the benchmark
// waits for those answers, the time from the opening to the entries' update given apart
// (answer_ms), as is the opening that follows it (settled_ms).
void RunUpdates(benchmark::State& state, const std::vector<int>& ids,
                const std::function<void(benchmark::State&, Program&)>& before = nullptr, bool posting = false) {
  std::unique_ptr<Program> made = MakeProgram(state, posting);
  Program& program = *made;
  if (before) before(state, program);
  int enabled = 0;
  double first = -1;
  double later = 0;
  int laterCount = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    enabled = 0;
    for (int id : ids) enabled += program.router.StateOf(id).enabled ? 1 : 0;
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (first < 0) {
      first = seconds;
      if (posting) {
        // The answers arrive when the reader is done; the entries are updated as they come.
        while (program.host.statesChanged == 0)
          if (!program.host.RunPosted()) {
            state.SkipWithError("no answer arrived");
            break;
          }
        state.counters["answer_ms"] = std::chrono::duration<double>(Clock::now() - t0).count() * 1000.0;
        const auto settled = Clock::now();
        for (int id : ids) benchmark::DoNotOptimize(program.router.StateOf(id));
        state.counters["settled_ms"] = std::chrono::duration<double>(Clock::now() - settled).count() * 1000.0;
      }
    } else {
      later += seconds;
      ++laterCount;
    }
    state.SetIterationTime(seconds);
  }
  // The first opening over this selection, apart: it may be the one that finds what later
  // openings keep; the later ones' mean beside it.
  state.counters["first_ms"] = first * 1000.0;
  state.counters["later_ms"] = laterCount > 0 ? later * 1000.0 / laterCount : 0.0;
  state.counters["entries"] = static_cast<double>(ids.size());
  state.counters["enabled"] = enabled;
}

void BM_ContextMenuUpdate(benchmark::State& state) { RunUpdates(state, ContextMenuIds()); }
void BM_EditMenuUpdate(benchmark::State& state) { RunUpdates(state, EditMenuIds()); }

// The Edit menu over assets whose configurations are files of a known kind: the content-creator
// tool's rule has every selected asset's answer to give. `before` as for RunUpdates.
void RunWithConfigs(benchmark::State& state, const std::function<void(benchmark::State&, Program&)>& before,
                    bool posting = false) {
  WriteConfigs();
  benchsupport::FileConfigReader reader(Folder());
  SceneryKinds library;
  KELGetAssetIndex().SetConfigReader(&reader);
  KELSetValidationLibrary(&library);
  RunUpdates(state, EditMenuIds(), before, posting);
  KELSetValidationLibrary(nullptr);
  KELGetAssetIndex().SetConfigReader(nullptr);
}

// The menu opened at once after the selection was made: its first opening reads every file.
void BM_EditMenuUpdateWithConfigs(benchmark::State& state) { RunWithConfigs(state, nullptr); }

// The menu opened at once after the selection was made, in the program as it runs: the rule
// answers from what it knows and the files are read off the program's thread, the answers
// arriving later (answer_ms); its first opening reads no file on the program's thread.
void BM_EditMenuUpdateWithConfigsReadApart(benchmark::State& state) { RunWithConfigs(state, nullptr, true); }

// The menu opened after the idle program asked ahead, in the main window's slices, what the
// rule will ask: the time that took in all (ask_ms), its slices and the longest one (the
// longest the events waited).
void BM_EditMenuUpdateWithConfigsAskedAhead(benchmark::State& state) {
  RunWithConfigs(state, [](benchmark::State& s, Program& program) {
    const auto t0 = Clock::now();
    double longest = 0;
    int slices = 0;
    for (bool more = true; more; ++slices) {
      const auto start = Clock::now();
      more = program.frame.AskAhead(std::chrono::milliseconds(10));
      longest = std::max(longest, std::chrono::duration<double>(Clock::now() - start).count());
    }
    s.counters["ask_ms"] = std::chrono::duration<double>(Clock::now() - t0).count() * 1000.0;
    s.counters["slices"] = slices;
    s.counters["longest_slice_ms"] = longest * 1000.0;
  });
}

// The main window's pass each time the event loop goes idle, as it runs it with nothing changed
// in between: the selection pane's text and the tool bar's buttons.
void BM_IdleUpdate(benchmark::State& state) {
  std::unique_ptr<Program> made = MakeProgram(state);
  Program& program = *made;
  std::vector<int> buttons;
  for (int id : ToolBarButtons(kMainToolBar))
    if (id != 0) buttons.push_back(id);  // not the separators
  std::string pane;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    pane = SelectionSummary(program.view.SelectedCount(), program.view.ListRowCount(), kRows);
    for (int id : buttons) benchmark::DoNotOptimize(program.router.StateOf(id));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  state.counters["buttons"] = static_cast<double>(buttons.size());
}

BENCHMARK(BM_ContextMenuUpdate)->Arg(2000)->Arg(kRows)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditMenuUpdate)->Arg(2000)->Arg(kRows)->UseManualTime()->Unit(benchmark::kMillisecond);
// The first opening reads every selected asset's file, the later ones none: a fixed count of
// openings gives both.
BENCHMARK(BM_EditMenuUpdateWithConfigs)->Arg(kRows)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditMenuUpdateWithConfigsReadApart)->Arg(kRows)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditMenuUpdateWithConfigsAskedAhead)->Arg(kRows)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleUpdate)->Arg(kRows)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int result = bench_support::RunWithRatios(
      argc, argv,
      {{"BM_ContextMenuUpdate/20000/manual_time", "BM_ContextMenuUpdate/2000/manual_time"},
       {"BM_EditMenuUpdate/20000/manual_time", "BM_EditMenuUpdate/2000/manual_time"}});
  std::error_code error;
  std::filesystem::remove_all(Folder(), error);
  return result;
}
