#include "MainWindowFactory.h"

#include "QtAdapters.h"
#include "app/CGantrelApp.h"
#include "app/SingleInstance.h"
#include "commands/CommandActions.h"
#include "commands/CommandTable.h"
#include "downloads/CDlgDownloads.h"
#include "frame/KernelFrameEngine.h"
#include "lists/CCtrlStatusIcons.h"
#include "panels/CCtrlHomePanel.h"
#include "panels/CDlgAssetDetails.h"
#include "panels/ProgramPanelHost.h"
#include "search/CDlgSearch.h"

#include <QPainter>

namespace gantrel::qt {

namespace {

std::function<FrameResources()>& ResourcesSource() {
  static std::function<FrameResources()> source;
  return source;
}

std::function<FrameViewFactories()>& FactoriesSource() {
  static std::function<FrameViewFactories()> source;
  return source;
}

std::function<FrameViews*()>& ViewsSource() {
  static std::function<FrameViews*()> source;
  return source;
}


// The application object as the frame uses it.
class AppForFrame : public FrameApplication {
 public:
  explicit AppForFrame(CGantrelApp& app) : app_(app) {}
  void PrepareToClose() override { app_.PrepareToClose(); }
  void StopPanelWorkers() override { app_.StopPanelWorkers(); }
  void AutoLogIn() override { app_.AutoLogIn(); }
  void ReleasePanelWorkers() override { app_.ReleasePanelWorkers(); }
  void UpdateCaptionHeight() override {
    QtSystemMetrics metrics;
    app_.UpdateCaptionHeight(metrics);
  }
  void DeleteBannerCache() override { CGantrelApp::DeleteBannerCache(); }
  std::string SharedCommandLine() override { return GetSharedCommandLine(); }
  void ProcessCommandLineRequest(const std::string& commandLine) override {
    app_.ProcessCommandLineRequest(commandLine);
  }

 private:
  CGantrelApp& app_;
};

// Stands in for the views until they exist: the frame shows at its first periodic step.
class StandInViews : public FrameViews {
 public:
  void ConnectToDatabase() override {}
  void CreatePanels() override {
    if (CCtrlHomePanel* host = CCtrlHomePanel::Instance()) host->CreatePanels();
  }
  void StopAssetThread() override {}
  void CollectSearchResults() override {
    if (onFirst) std::exchange(onFirst, nullptr)();
  }
  void ProcessPendingThumbnails() override {}
  void RefreshAssetDetailsPanel() override {}
  void RebuildFilterTabs(bool) override {}
  int SelectedCount() override { return 0; }
  int RowCount() override { return 0; }
  int IndexAssetCount() override { return 0; }
  bool RunSettingsDialog(int) override { return false; }
  std::function<void()> onFirst;
};

struct FrameServices {
  explicit FrameServices(CGantrelApp& app) : application(app) {}
  KernelFrameEngine engine;
  AppForFrame application;
  StandInViews standIn;
};

// The views' makers; the program's activity panel host where none other is given.
FrameViewFactories ViewFactories(CGantrelApp& app) {
  FrameViewFactories factories = FactoriesSource() ? FactoriesSource()() : FrameViewFactories{};
  if (!factories.makePanelHost)
    factories.makePanelHost = [&app](QWidget* parent) { return MakeProgramPanelHost(app, parent); };
  return factories;
}

// The frame with the services it runs on, made before it and gone after it.
class ProgramMainWindow : private FrameServices, public CWndMain {
 public:
  ProgramMainWindow(CGantrelApp& app, FrameViews* views)
      : FrameServices(app),
        CWndMain(Services{views ? *views : standIn, engine, application,
                          ResourcesSource() ? ResourcesSource()() : DefaultResources(), ViewFactories(app)}) {
    if (!views) standIn.onFirst = [this] { Frame().ShowAtFirstResult(); };
  }
};

}  // namespace

// The command table's main menu and tool bar, with the program's own images.
FrameResources DefaultResources() {
  FrameResources r;
  r.mainMenu = [] {
    std::unique_ptr<Menu> menu = LoadProgramMenu(kMainMenu);
    if (menu) AddAcceleratorTexts(*menu);
    return menu;
  };
  r.toolBarIds = ToolBarButtons(kMainToolBar);
  for (int id : r.toolBarIds)
    if (id != 0) r.menuImageIds.push_back(id);
  r.menuImages = CommandImageStrip(r.menuImageIds, 16);
  r.toolBarImages = CommandImageStrip(r.toolBarIds, 32);
  return r;
}

void RegisterMainWindowFactory() {
  InstallAssetDetailsControls();
  InstallDownloadsPanel();
  InstallSearchPanelDialog();
  SetMainFrameFactory([](CGantrelApp& app) -> std::unique_ptr<MainFrame> {
    CDlgAssetDetails::InstallPanelFactory(app);
    FrameViews* views = ViewsSource() ? ViewsSource()() : nullptr;
    auto frame = std::make_unique<ProgramMainWindow>(app, views);
    // A frame whose bars cannot be made ends start-up here.
    if (!frame->Create()) return nullptr;
    // Every command of the menus, the tool bar, the keys and the views goes through the
    // command table's router from here on.
    frame->AttachCommands(app);
    return frame;
  });
}

void SetFrameResourcesSource(std::function<FrameResources()> source) { ResourcesSource() = std::move(source); }

void SetFrameViewsSource(std::function<FrameViewFactories()> factories, std::function<FrameViews*()> views) {
  FactoriesSource() = std::move(factories);
  ViewsSource() = std::move(views);
}

}  // namespace gantrel::qt
