#include "app/AppProfile.h"
#include "app/CGantrelApp.h"
#include "app/StringTable.h"
#include "lists/ItemColumn.h"
#include "log/ResultsLog.h"
#include "panels/PanelAdmission.h"
#include "panels/ResultsList.h"

#include "PanelToolDialogs.h"

#include "CDlgArchiver.h"
#include "CDlgDependencies.h"
#include "CDlgListCtrlErrWarn.h"
#include "CDlgPickList.h"
#include "CDlgUploads.h"
#include "CListCtrlAssetsPanel.h"
#include "CWndActivity.h"
#include "PanelDialogFactories.h"
#include "frame/CWndMain.h"
#include "frame/DialogSupport.h"
#include "frame/QtWindowing.h"
#include "search/CCtrlHomeView.h"

#include <QPointer>
#include <algorithm>

#include "platform/Debug.h"
#include "commands/CommandInFlight.h"

namespace gantrel::qt {

void SetUpPanelList(CListCtrlAssetsPanel& list, int nameWidth, const PanelAdmission& admission) {
  // The size column holds every size whole; the name column gives up what it takes beyond its
  // 70 pixels, so that the four columns still fit the panel.
  const int sizeWidth = list.SizeColumnWidth(70);
  list.InsertColumn(0, LoadString(172), kColumnName, 0, nameWidth - (sizeWidth - 70), 0);
  list.InsertColumn(1, "", kColumnStatus, 0, 32, 1);
  list.InsertColumn(2, LoadString(177), kColumnSize, 0, sizeWidth, 2);
  list.InsertColumn(3, "", kColumnPanelState, 0, 18, 3);
  AssetListPanel& panel = list.Panel();
  panel.dependencyLookup = admission.dependencyLookup;
  panel.askAboutDependencies = admission.askAboutDependencies;
  panel.localLookup = admission.localLookup;
  panel.installedOnly = admission.installedOnly;
  panel.ownAssetsOnly = admission.ownAssetsOnly;
  panel.noFaultyAssets = admission.noFaulty;
}

int LeastListDialogHeight(const CListCtrlAssetsPanel& list, int initialHeight, int listHeight) {
  return std::max(initialHeight, initialHeight - listHeight + list.HeightForRows(kLeastListRows));
}

bool ConfirmRemoval() {
  if (AppProfile::GetInt("Settings\\Misc", "ConfirmDeletes", 1) != 1) return true;
  // A command of its own: a close while it is open answers No and comes after.
  CommandInFlight::Scope question;
  return platform::ShowMessageBox(LoadString(IDS_CONFIRM_REMOVE_ROWS).c_str(), "", platform::mb::YesNo | platform::mb::IconQuestion) ==
         platform::mb::IdYes;
}

void LinkListToPanel(CListCtrlAssetsPanel& list, uint32_t& keptPanelWindow, uint32_t panelWindow) {
  keptPanelWindow = panelWindow;
  list.SetPanelWindow(panelWindow);
}

void ClearPanelList(CListCtrlAssetsPanel& list, uint32_t panelWindow) {
  list.RemoveAll();
  list.UpdateItemCount();
  if (panelWindow) QtWindowing::Instance().GetDispatcher().Send(panelWindow, {WM_PANEL_UPDATE_LIST, 0, -1});
}

void ShowInMainResults(QWidget* from, const std::vector<ResultsLog>& logs, bool clear) {
  auto* frame = from ? dynamic_cast<CWndMain*>(from->window()) : nullptr;
  if (!frame) return;
  if (clear) frame->ClearResults();
  for (const ResultsLog& log : logs) {
    ResultsLog copy(log);
    frame->ShowResultsLog(copy);
  }
  frame->ShowResults(size_t{0}, IDS_RESULTS_TITLE);
}

void ShowInMainResults(QWidget* from, const ResultsList& rows, bool clear) {
  auto* frame = from ? dynamic_cast<CWndMain*>(from->window()) : nullptr;
  if (!frame) return;
  if (clear) frame->ClearResults();
  ResultsList& shown = frame->Results().Rows();
  for (const ResultRow& row : rows.Rows()) {
    switch (row.kind) {
      case kResultWarning: shown.AddWarningLine(row.text, row.kuid); break;
      case kResultMessage: shown.AddMessageLine(row.text, row.kuid); break;
      default: shown.AddLine(row.text, row.kuid); break;
    }
  }
  frame->ShowResults(size_t{0}, IDS_RESULTS_TITLE);
}

void InstallPanelToolDialogs(CGantrelApp& app) {
  PanelDialogFactories& factories = PanelDialogs();
  // Each dialog is laid out at the size its controls were placed for before its panel sizes
  // it (a panel made while the window is hidden shows its dialog only later, at the panel's
  // width, which would otherwise become the dialog's least size and stretch nothing).
  factories.uploads = [&app](QWidget* parent) -> UploadsPanelDialog* {
    auto* dialog = new CDlgUploads(app, parent);
    dialog->OnInitDialog();
    return dialog;
  };
  factories.archiver = [&app](QWidget* parent) -> ArchiverPanelDialog* {
    auto* dialog = new CDlgArchiver(app, parent);
    dialog->OnInitDialog();
    return dialog;
  };
  factories.pickList = [&app](QWidget* parent) -> HostedPanelDialog* {
    auto* dialog = new CDlgPickList(app, parent);
    dialog->OnInitDialog();
    return dialog;
  };
  CCtrlHomeView::DependenciesDialogSource() = [&app](QWidget* mainWindow) -> DependenciesDialogAccess* {
    // One window for the program's run, owned by the main window.
    static QPointer<CDlgDependencies> dialog;
    if (!dialog) dialog = new CDlgDependencies(app, mainWindow);
    return dialog.data();
  };
}

}  // namespace gantrel::qt
