#pragma once
// The asset details panel: hosts the details dialog and hands it the main list's selection.
#include "CWndActivity.h"

namespace gantrel::qt {

class AssetDetailsPanelDialog;

class CWndActivityAssetDetails : public CWndActivity {
 public:
  CWndActivityAssetDetails(CCtrlHomePanel& host, QWidget* parent);
  std::string GetTitle() const override;
  void CreatePanelDialog() override;
  // The dialog gets the selection's size and its first row and item, and redraws.
  void UpdateFromSelection();
  // The dialog is brought up to date before the panel opens.
  void Expand() override;
  AssetDetailsPanelDialog* DetailsDialog() const;
};

}  // namespace gantrel::qt
