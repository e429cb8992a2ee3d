/*
 * Turns the main list's selection into a count, a first row and a first item for the hosted
 * dialog, both on request and whenever Expand runs.
 */
#include "CWndActivityAssetDetails.h"

#include "HostedPanelDialog.h"
#include "PanelDialogFactories.h"
#include "PanelHostServices.h"
#include "app/StringTable.h"

namespace gantrel::qt {

CWndActivityAssetDetails::CWndActivityAssetDetails(CCtrlHomePanel& host, QWidget* parent)
    : CWndActivity(FactsOf(PanelKind::AssetDetails), host, parent) {}

std::string CWndActivityAssetDetails::GetTitle() const { return LoadString(Facts().titleId); }

// The cast is unchecked and relies on CreatePanelDialog installing what the assetDetails factory
// made; a null dialog stays null.
AssetDetailsPanelDialog* CWndActivityAssetDetails::DetailsDialog() const {
  return static_cast<AssetDetailsPanelDialog*>(Dialog());
}

void CWndActivityAssetDetails::CreatePanelDialog() {
  const auto& make = PanelDialogs().assetDetails;
  InstallDialog(make ? make(this) : nullptr);
}

void CWndActivityAssetDetails::UpdateFromSelection() {
  AssetDetailsPanelDialog* dialog = DetailsDialog();
  if (!dialog) return;
  const std::vector<const CContentLabelItem*> selection = Services().MainSelection();
  // An empty selection is still passed on, as a count of 0 and a null item; the test comes before
  // front(), which is undefined on an empty vector.
  dialog->UpdateFromSelection(static_cast<int>(selection.size()), Services().MainSelectionFirstRow(),
                              selection.empty() ? nullptr : selection.front());
}

void CWndActivityAssetDetails::Expand() {
  UpdateFromSelection();
  CWndActivity::Expand();
}

}  // namespace gantrel::qt
