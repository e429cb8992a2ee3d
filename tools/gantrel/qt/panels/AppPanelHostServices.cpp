// The panel column's services in the running program.
// The asset headers come before Qt's: they use a name that Qt defines as a macro.
#include "PanelHostServices.h"
#include "archives/KELArchiveIndex.h"

#include "app/CGantrelApp.h"
#include "app/StringTable.h"
#include "frame/CWndMain.h"
#include "frame/QtAdapters.h"
#include "lists/CContentLabelItem.h"
#include "lists/CListCtrlAssets.h"
#include "search/CSearchFilter.h"
#include "search/HomeViewAccess.h"

#include "platform/Debug.h"
#include "commands/CommandInFlight.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <algorithm>

namespace gantrel::qt {

namespace {

// The main asset list inside the main view.
CListCtrlAssets* MainList() {
  if (!gHomeView) return nullptr;
  if (auto* list = gHomeView->findChild<CListCtrlAssets*>("MainAssetList")) return list;
  return gHomeView->findChild<CListCtrlAssets*>();
}

std::vector<int> SelectedRows(CListCtrlAssets* list) {
  return list ? list->GetSelectedRows() : std::vector<int>();
}

}  // namespace

void AppPanelHostServices::PlaySound(const char* name) { app_.PlaySoundEvent(name); }

int AppPanelHostServices::CaptionHeight() {
  if (app_.GetCaptionHeight() > 0) return app_.GetCaptionHeight();
  QtSystemMetrics metrics;
  return metrics.SmallIconSize() + 4 * metrics.Edge() + 1;
}

void AppPanelHostServices::ClearUserNotify() {
  if (auto* frame = dynamic_cast<CWndMain*>(app_.GetMainFrame())) frame->SetUserNotify("", 0);
}

std::vector<const CContentLabelItem*> AppPanelHostServices::MainSelection() {
  CListCtrlAssets* list = MainList();
  if (!list) return {};
  const std::vector<CContentLabelItem*> selected = list->GetSelectedItems();
  return {selected.begin(), selected.end()};
}

int AppPanelHostServices::MainSelectionFirstRow() {
  const std::vector<int> rows = SelectedRows(MainList());
  return rows.empty() ? -1 : rows.front();
}

void AppPanelHostServices::RefreshMainItem(const KUID& kuid) {
  // The frame holding the panel column refreshes the asset as it does a command's changes.
  if (auto* frame = dynamic_cast<CWndMain*>(gHomePanel ? gHomePanel->window() : nullptr))
    frame->ReportChangedAssets({kuid});
}

void AppPanelHostServices::ReportChangedAssets(const std::vector<KUID>& kuids) {
  if (auto* frame = dynamic_cast<CWndMain*>(gHomePanel ? gHomePanel->window() : nullptr))
    frame->ReportChangedAssets(kuids);
}

std::vector<std::string> AppPanelHostServices::FilterNames() {
  std::vector<std::string> names;
  for (const auto& filter : app_.GetFilters()) names.push_back(filter ? filter->name : std::string());
  return names;
}

int AppPanelHostServices::CurrentFilter() { return app_.GetCurrentFilter(); }

std::vector<std::string> AppPanelHostServices::ArchiveNames() {
  std::vector<std::string> names;
  for (size_t i = 0; KELArchiveIndex* archive = CGantrelApp::GetArchiveAt(i); ++i)
    names.emplace_back(static_cast<const char*>(archive->GetName()));
  return names;
}

void AppPanelHostServices::ShowMessage(const std::string& text) {
  const std::string caption = LoadString(IDS_APP_TITLE);
  // A command of its own: a close while it is open closes it and comes after.
  CommandInFlight::Scope message;
  platform::ShowMessageBox(text.c_str(), caption.c_str(), platform::mb::Ok | platform::mb::IconExclamation);
}

uint32_t AppPanelHostServices::MainWindowId() {
  auto* frame = dynamic_cast<CWndMain*>(app_.GetMainFrame());
  return frame ? frame->WindowId() : 0;
}

}  // namespace gantrel::qt
