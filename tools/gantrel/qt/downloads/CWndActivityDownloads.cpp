#include "CWndActivityDownloads.h"

#include "app/StringTable.h"
#include "lists/AssetListControl.h"
#include "lists/AssetListLock.h"
#include "lists/CContentLabelItem.h"
#include "panels/CCtrlHomePanel.h"
#include "panels/HostedPanelDialog.h"
#include "panels/PanelDialogFactories.h"
#include "panels/PanelHostServices.h"
#include "panels/PanelSummaries.h"

#include <memory>

namespace gantrel::qt {

namespace {
constexpr const char* kScanComplete = "Scan Complete";
}

CWndActivityDownloads::CWndActivityDownloads(CCtrlHomePanel& host, QWidget* parent)
    : CWndActivity(FactsOf(PanelKind::Downloads), host, parent) {}

std::string CWndActivityDownloads::GetTitle() const { return LoadString(Facts().titleId); }

DownloadsPanelDialog* CWndActivityDownloads::DownloadsDialog() const {
  return static_cast<DownloadsPanelDialog*>(Dialog());
}

void CWndActivityDownloads::CreatePanelDialog() {
  const auto& make = PanelDialogs().downloads;
  InstallDialog(make ? make(this) : nullptr);
}

void CWndActivityDownloads::UpdateList(int row) {
  UpdateSummary();
  AssetListControl* list = Dialog() ? Dialog()->PanelList() : nullptr;
  if (!list) return;
  if (row < 0) {
    RepaintList();
    return;
  }
  KUID asset;
  {
    // The row is redrawn and its asset read in one hold of the list lock: the worker puts rows
    // in whenever it is let go.
    AssetListGuard lock;
    const CContentLabelItem* item = list->GetRowItem(row);
    if (!item) return;
    list->RedrawItem(row);
    asset = item->kuid;
  }
  Services().RefreshMainItem(asset);
}

void CWndActivityDownloads::UpdateAsset(const KUID& kuid) {
  UpdateSummary();
  AssetListControl* list = Dialog() ? Dialog()->PanelList() : nullptr;
  if (!list) return;
  KUID asset;
  {
    AssetListGuard lock;
    const CContentLabelItem* row = list->FindAnyVersion(kuid);
    if (row) {
      list->RedrawRow(row);
      asset = row->kuid;
    }
  }
  if (asset.IsNull())
    RepaintList();
  else
    Services().RefreshMainItem(asset);
}

void CWndActivityDownloads::UpdateSummary() {
  DownloadsPanelDialog* dialog = DownloadsDialog();
  if (!dialog) return;
  const DownloadsSummary summary =
      SummariseDownloads(SummaryRows(), dialog->ActionButtonsEnabled(), dialog->IsRunning());
  if (summary.empty) {
    dialog->ResetState();
    dialog->EnableActionButtons(false);
  } else {
    dialog->UpdateState();
    dialog->EnableActionButtons(summary.buttonsEnabled);
    if (summary.playScanComplete) Services().PlaySound(kScanComplete);
  }
  dialog->SetSummaryText(summary.text);
}

void CWndActivityDownloads::AddSelectedItems() {
  if (DownloadsPanelDialog* dialog = DownloadsDialog()) dialog->AddSelectedItems();
  UpdateList(-1);
}

void CWndActivityDownloads::AddFromWebRequest(const std::string& text, int flag) {
  if (DownloadsPanelDialog* dialog = DownloadsDialog()) dialog->AddFromWebRequest(text, flag);
}

void CWndActivityDownloads::AddKUID(const KUID& kuid) {
  AssetListControl* list = Dialog() ? Dialog()->PanelList() : nullptr;
  if (!list) return;
  auto item = std::make_unique<CContentLabelItem>();
  item->SetFromKUID(kuid);
  item->PendingCheck = true;
  AssetListControl::AddOutcome outcome = AssetListControl::AddOutcome::Refused;
  list->AddItem(item.get(), nullptr, true, &outcome);
  if (outcome != AssetListControl::AddOutcome::Added) return;  // the list kept its own row
  item.release();
  list->UpdateItemCount();
  list->CheckNewItems();
  // The new row, found again by its asset once the summary is brought up to date (the check may
  // have refused it, and the worker puts rows in above it whenever the list lock is let go).
  UpdateAsset(kuid);
}

}  // namespace gantrel::qt
