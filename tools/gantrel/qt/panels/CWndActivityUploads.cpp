/*
 * Installs the uploads dialog, forwards the main list's selection to it, and sets its buttons
 * again after either step.
 */
#include "CWndActivityUploads.h"

#include "HostedPanelDialog.h"
#include "PanelDialogFactories.h"
#include "app/StringTable.h"
#include "lists/AssetListControl.h"

namespace gantrel::qt {

CWndActivityUploads::CWndActivityUploads(CCtrlHomePanel& host, QWidget* parent)
    : CWndActivity(FactsOf(PanelKind::Uploads), host, parent) {}

std::string CWndActivityUploads::GetTitle() const { return LoadString(Facts().titleId); }

// Unchecked cast: it relies on the dialog having come from the uploads factory.
UploadsPanelDialog* CWndActivityUploads::UploadsDialog() const { return static_cast<UploadsPanelDialog*>(Dialog()); }

void CWndActivityUploads::CreatePanelDialog() {
  const auto& make = PanelDialogs().uploads;
  InstallDialog(make ? make(this) : nullptr);
  // The buttons follow the list from the start, as after Clear: off while it is empty.
  UpdateList(-1);
}

// The row is ignored, since the buttons depend only on the row count.
void CWndActivityUploads::UpdateList(int) {
  UploadsPanelDialog* dialog = UploadsDialog();
  if (!dialog) return;
  AssetListControl* list = dialog->PanelList();
  // A dialog without a list counts as empty, so its buttons go off.
  dialog->EnableActionButtons(list && list->GetCount() > 0);
}

void CWndActivityUploads::AddSelectedItems() {
  if (UploadsPanelDialog* dialog = UploadsDialog()) dialog->AddSelectedItems();
  // Runs after the dialog's call so the count includes rows just added.
  UpdateList(-1);
}

}  // namespace gantrel::qt
