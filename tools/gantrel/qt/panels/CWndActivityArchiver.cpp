#include "CWndActivityArchiver.h"

#include "HostedPanelDialog.h"
#include "PanelDialogFactories.h"
#include "PanelHostServices.h"
#include "app/StringTable.h"
#include "frame/QtWindowing.h"
#include "lists/AssetListControl.h"
#include "lists/AssetListLock.h"
#include "panels/PanelSummaries.h"

#include <memory>
#include <vector>

namespace gantrel::qt {

CWndActivityArchiver::CWndActivityArchiver(CCtrlHomePanel& host, QWidget* parent)
    : CWndActivity(FactsOf(PanelKind::Archiver), host, parent) {}

std::string CWndActivityArchiver::GetTitle() const { return LoadString(Facts().titleId); }

ArchiverPanelDialog* CWndActivityArchiver::ArchiverDialog() const { return static_cast<ArchiverPanelDialog*>(Dialog()); }

void CWndActivityArchiver::CreatePanelDialog() {
  const auto& make = PanelDialogs().archiver;
  InstallDialog(make ? make(this) : nullptr);
  UpdateSummary();
}

void CWndActivityArchiver::UpdateList(int) {
  UpdateSummary();
  RepaintList();
}

void CWndActivityArchiver::UpdateSummary() {
  ArchiverPanelDialog* dialog = ArchiverDialog();
  if (!dialog) return;
  const ArchiverSummary summary = SummariseArchiver(SummaryRows());
  dialog->SetSummaryText(summary.text);
  dialog->EnableActionButtons(summary.buttonsEnabled);
  SetTitleIcon(summary.titleIcon);
}

void CWndActivityArchiver::PerformAction() {
  const std::vector<KUID> installed = ShowArchive(RunNameMenu(Services().ArchiveNames(), -1, kNoArchivesText));
  if (!installed.empty()) Services().ReportChangedAssets(installed);
}

void CWndActivityArchiver::AddSelectedItems() {
  AssetListControl* list = Dialog() ? Dialog()->PanelList() : nullptr;
  if (!list) return;
  // The main list's rows are copied in the hold of the list lock that found them: a worker
  // changes rows under it, and a row let go of may leave the list.
  std::vector<std::unique_ptr<CContentLabelItem>> copies;
  {
    AssetListGuard lock;
    for (const CContentLabelItem* selected : Services().MainSelection())
      copies.push_back(std::make_unique<CContentLabelItem>(*selected));
  }
  for (std::unique_ptr<CContentLabelItem>& copy : copies) {
    copy->ParentItem = nullptr;
    // Set before the row is listed: a listed row's flags change only under the list lock.
    copy->PendingCheck = true;
    AssetListControl::AddOutcome outcome = AssetListControl::AddOutcome::Refused;
    list->AddItem(copy.get(), nullptr, true, &outcome);
    if (outcome != AssetListControl::AddOutcome::Added) continue;  // a duplicate is freed
    copy.release();
  }
  list->UpdateItemCount();
  list->CheckNewItems();
  QtWindowing::Instance().GetDispatcher().Send(WindowId(), {WM_PANEL_UPDATE_LIST, 0, -1});
}

std::vector<KUID> CWndActivityArchiver::ShowArchive(int n) {
  if (n <= 0) return {};
  ArchiverPanelDialog* dialog = ArchiverDialog();
  return dialog ? dialog->ShowArchive(n) : std::vector<KUID>();
}

}  // namespace gantrel::qt
