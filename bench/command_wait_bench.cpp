// The window's longest wait for a command that must first read something of every asset it is
// given, at 20,000 assets: Ctrl+Shift+C pressed at once over 20,000 chosen assets whose
// configurations no answer is kept of yet (the rule of the content-creator tool reads each one's
// kind), from the key until the command has its assets and asks its question; and "Add all local
// dependencies" on a tab listing 20,000 assets, from the command until the Dependencies window
// shows every row. The window's thread runs its event loop with a timer that ticks every
// millisecond; the longest gap between two ticks is how long the window stood still (the
// benchmark's time). The whole time of the command is a counter.
// The goal: at most 100 ms of wait for each.
// The engine's and the database's headers come before Qt's, whose keyword macros they trip over.
#include "AssetIndexRows.h"
#include "CommandTestHost.h"
#include "app/CGantrelApp.h"
#include "commands/CommandIds.h"
#include "commands/CommandRouter.h"
#include "commands/CommandTable.h"
#include "commands/FrameCommands.h"
#include "database/KELDatabase.h"
#include "index/AssetIndex.h"
#include "lifecycle/KELValidateAsset.h"
#include "lists/CContentLabelItem.h"
#include "support/GeneratedConfigs.h"
#include "support/OffscreenApp.h"

#include "frame/CDlgPleaseWait.h"
#include "lists/CListCtrlAssets.h"
#include "panels/CDlgDependencies.h"
#include "search/CCtrlHomeView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace gantrel;

constexpr int kRows = 20000;

QApplication* App() { return benchsupport::OffscreenApp(); }

// The benchmark's own folder, with the registry the view reads its settings from at its start.
const std::string& Folder() {
  static const std::string folder = benchsupport::MakeRegistryFolder("command_wait_bench");
  return folder;
}

void FillIndex() { benchsupport::FillIndex(kRows); }
void WriteConfigs() { benchsupport::WriteConfigs(Folder(), kRows); }
using benchsupport::SceneryKinds;

// The frame's side as the program has it: work of the rules' reader posted to the window's
// event loop, the real wait dialog, and the command's start noted with the assets it took.
class WindowHost : public gantrel_test::RecordingHost {
 public:
  explicit WindowHost(CommandAssetList& view) : view_(view) {}
  CommandAssetList& AssetList() override { return view_; }
  bool PostsToWindow() override { return true; }
  void PostToWindow(std::function<void()> work) override {
    QMetaObject::invokeMethod(App(), std::move(work), Qt::QueuedConnection);
  }
  std::unique_ptr<BatchProgress> OpenWaitDialog(int textId, bool& cancel) override {
    auto wait = std::make_unique<qt::CDlgPleaseWait>();
    wait->SetText(std::to_string(textId));
    wait->SetCancelFlag(&cancel);
    wait->show();
    return wait;
  }
  void RunToolCommand(int id, ChangedAssets&) override {
    ranId = id;
    taken = view_.SelectedItems().size();
  }
  void RunToolCommandOn(int id, const std::vector<AssetListItem>& items, ChangedAssets&) override {
    ranId = id;
    taken = items.size();
  }

  int ranId = 0;
  size_t taken = 0;

 private:
  CommandAssetList& view_;
};

// The main view listing the generated assets, all of them chosen.
struct MainView {
  qt::CCtrlHomeView view;
  MainView() {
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
    list.ChooseAllRows(true);
    view.resize(1024, 768);
    view.show();
  }
  ~MainView() { view.List()->RemoveAll(); }
};

// Runs the window's event loop, `start` given at its first turn, until `done` has held for a few
// ticks; the longest gap between two ticks and the whole time, in ms.
struct Wait {
  double longestMs = 0;
  double totalMs = 0;
};
Wait MeasureWait(const std::function<void()>& start, const std::function<bool()>& done) {
  QEventLoop loop;
  QElapsedTimer clock;
  QTimer ticks;
  Wait wait;
  // From the loop's start: the command given at its first turn counts in the wait.
  qint64 last = 0;
  int quietTicks = 0;
  bool started = false;
  ticks.setInterval(1);
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    wait.longestMs = std::max(wait.longestMs, static_cast<double>(now - last) / 1e6);
    last = now;
    if (started && done() && ++quietTicks >= 20) loop.quit();
  });
  QTimer::singleShot(0, [&] {
    start();
    started = true;
  });
  clock.start();
  ticks.start();
  loop.exec();
  ticks.stop();
  wait.totalMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  return wait;
}

void Report(benchmark::State& state, double longestMs, double totalMs) {
  state.counters["longest_ms"] = longestMs;
  state.counters["total_ms"] = benchmark::Counter(totalMs, benchmark::Counter::kAvgIterations);
}

// Ctrl+Shift+C over 20,000 chosen assets, each iteration with a frame that keeps no answer yet.
void BM_EditKeyWindowWait(benchmark::State& state) {
  App();
  Folder();
  FillIndex();
  WriteConfigs();
  benchsupport::FileConfigReader reader(Folder());
  SceneryKinds library;
  KELGetAssetIndex().SetConfigReader(&reader);
  KELSetValidationLibrary(&library);
  {
    MainView main;
    QApplication::processEvents();
    double longestMs = 0, totalMs = 0;
    for (auto _ : state) {
      WindowHost host(main.view);
      FrameCommands frame(host);
      CommandRouter router;
      router.SetChain({main.view.GetCommandTarget(), &frame});
      bool returned = false;
      const Wait wait = MeasureWait(
          [&] {
            router.OnKey('C', true, true, false, KeyFocus::MainArea);
            returned = true;
          },
          [&] { return returned; });
      state.SetIterationTime(wait.longestMs / 1000.0);
      longestMs = std::max(longestMs, wait.longestMs);
      totalMs += wait.totalMs;
      if (host.ranId != cmd::EditInContentCreator || host.taken != static_cast<size_t>(kRows))
        state.SkipWithError("the command did not run over every chosen asset");
      frame.StopReading();
      QApplication::processEvents();
    }
    Report(state, longestMs, totalMs);
  }
  KELSetValidationLibrary(nullptr);
  KELGetAssetIndex().SetConfigReader(nullptr);
}

// "Add all local dependencies" on a tab listing 20,000 assets, into a Dependencies window made
// afresh each time.
void BM_TabDependenciesWindowWait(benchmark::State& state) {
  App();
  Folder();
  FillIndex();
  CGantrelApp app;
  MainView main;
  QApplication::processEvents();
  QPointer<qt::CDlgDependencies> dialog;
  auto& source = qt::CCtrlHomeView::DependenciesDialogSource();
  const auto savedSource = source;
  source = [&](QWidget* parent) -> DependenciesDialogAccess* {
    if (!dialog) dialog = new qt::CDlgDependencies(app, parent);
    return dialog.data();
  };
  double longestMs = 0, totalMs = 0;
  for (auto _ : state) {
    const Wait wait = MeasureWait([&] { main.view.ShowDependencies(); },
                                  [&] {
                                    return dialog && dialog->isVisible() && !dialog->Filling() &&
                                           dialog->List()->topLevelItemCount() == kRows;
                                  });
    state.SetIterationTime(wait.longestMs / 1000.0);
    longestMs = std::max(longestMs, wait.longestMs);
    totalMs += wait.totalMs;
    if (!dialog || dialog->GetCount() != kRows || dialog->List()->topLevelItemCount() != kRows)
      state.SkipWithError("the window does not show every row");
    if (dialog) dialog->hide();
    QApplication::processEvents();
  }
  Report(state, longestMs, totalMs);
  delete dialog.data();
  source = savedSource;
}

BENCHMARK(BM_EditKeyWindowWait)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabDependenciesWindowWait)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code error;
  std::filesystem::remove_all(Folder(), error);
  return 0;
}
