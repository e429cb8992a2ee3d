// The engine's headers come before Qt's, whose keyword macros they would trip over.
#include "app/CGantrelApp.h"
#include "commands/AssetEditing.h"
#include "frame/FrameNeighbours.h"
#include "panels/HomePanelAccess.h"
#include "search/MainAssetView.h"

#include "MainWindowFactory.h"
#include "ProgramViews.h"
#include "panels/PanelToolDialogs.h"
#include "panels/ProgramPanelHost.h"
#include "search/CCtrlHomeView.h"
#include "settings/CDlgSettingsMain.h"

#include <QPointer>

namespace gantrel::qt {

namespace {

// What the frame asks of its panes, over the panel host and the main view of the moment.
class ProgramFrameViews : public FrameViews {
 public:
  void SetApp(CGantrelApp* app) { app_ = app; }
  void SetView(CCtrlHomeView* view) { view_ = view; }

  void ConnectToDatabase() override {
    if (view_) view_->ConnectToDatabase();
  }
  void CreatePanels() override {
    if (HomePanelAccess* panels = app_ ? app_->GetHomePanel() : nullptr) panels->CreatePanels();
  }
  void StopAssetThread() override {
    if (view_) view_->StopAssetThread();
  }
  void CollectSearchResults() override {
    if (view_) view_->CollectSearchResults();
  }
  void ProcessPendingThumbnails() override {
    if (view_) view_->ProcessPendingThumbnails();
  }
  void RefreshAssetDetailsPanel() override {
    if (view_) view_->RefreshAssetDetailsPanel();
  }
  void RebuildFilterTabs(bool apply) override {
    if (view_) view_->RebuildFilterTabs(apply);
  }
  int SelectedCount() override { return view_ ? view_->SelectedCount() : 0; }
  int RowCount() override { return view_ ? view_->ListRowCount() : 0; }
  int IndexAssetCount() override { return view_ ? view_->IndexAssetCount() : 0; }
  // No search requested and no result waiting to be collected (what a first-list picture
  // waits for).
  bool SearchWorkerIdle() override { return !view_ || view_->IsSearchIdle(); }
  bool RunSettingsDialog(int startPage) override {
    // The qualified name reaches the free function; unqualified, the lookup would stop at this
    // member. Without an application the answer is false, and without a view the dialog gets no
    // parent.
    return app_ && gantrel::qt::RunSettingsDialog(*app_, view_ ? view_->window() : nullptr, startPage);
  }
  void ShowDependencies(const std::vector<AssetListItem>& items) override {
    // The source is tested before it is called, since an empty std::function throws; it may also
    // give no dialog.
    DependenciesDialogAccess* dialog =
        CCtrlHomeView::DependenciesDialogSource() && view_ ? CCtrlHomeView::DependenciesDialogSource()(view_->window())
                                                           : nullptr;
    if (!dialog) return;
    dialog->RemoveAll();
    for (const AssetListItem& item : items) dialog->AddAsset(item.kuid);
    // The dialog's own count decides, taken after the refill, so an empty selection clears the old
    // rows and shows nothing.
    if (dialog->GetCount() > 0) dialog->Show();
  }

 private:
  CGantrelApp* app_ = nullptr;
  // Becomes null by itself when the view is destroyed, so late calls from the frame fall back to
  // doing nothing or to zero counts.
  QPointer<CCtrlHomeView> view_;
};

}  // namespace

// Returns the stored maker by reference, so callers assign to it to replace the host.
std::function<QWidget*(QWidget* parent)>& PanelHostMaker() {
  static std::function<QWidget*(QWidget*)> maker;
  return maker;
}

// The views object is static because the frame keeps a bare pointer to it. The makers hold `app`
// by reference, so it must outlive them.
void InstallProgramViews(CGantrelApp& app) {
  static ProgramFrameViews views;
  views.SetApp(&app);
  InstallPanelToolDialogs(app);
  SetFrameViewsSource(
      [&app] {
        FrameViewFactories f;
        f.makePanelHost = [&app](QWidget* parent) -> QWidget* {
          // The maker is looked up when the host is built, so one set after installation but
          // before the frame is made still counts.
          return PanelHostMaker() ? PanelHostMaker()(parent) : MakeProgramPanelHost(app, parent);
        };
        f.makeHomeView = [](QWidget* parent) -> QWidget* {
          auto* view = new CCtrlHomeView(parent);
          // The view is created fully before it is published below; until then the frame's calls
          // find no view.
          view->OnCreate();
          views.SetView(view);
          return view;
        };
        return f;
      },
      [] { return static_cast<FrameViews*>(&views); });
}

}  // namespace gantrel::qt
