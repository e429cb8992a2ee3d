#pragma once
// The asset details panel's host over the main asset list: rows read from the list (each one
// refreshed from the database as it is read), the selected rows in row order, the selection
// mark (the list's current row), and the list's status-icon size. Row refreshes go to the main
// view. The list is the main view's (MainAssetListControl); without one the panel shows
// nothing selected.
// The row store's headers come before Qt's, whose keyword macros would clash with them.
#include "panels/AppAssetDetailsHost.h"

#include <QColor>

class QPainter;

namespace gantrel::qt {

class CListCtrlAssets;

// The main view's list; null while there is none. A list set with SetMainAssetListControl
// stands in for it (null: the main view's again).
CListCtrlAssets* MainAssetListControl();
void SetMainAssetListControl(CListCtrlAssets* list);

class MainListDetailsHost : public AppAssetDetailsHost {
 public:
  using AppAssetDetailsHost::AppAssetDetailsHost;

  bool ReadRow(int row, AssetDetailsRow& out) override;
  bool RowKUID(int row, KUID& kuid) override;
  int RowOfAsset(const KUID& kuid) override;
  int NextSelectedRow(int row, bool above) override;
  int SelectionMark() override;
  int SelectedPosition(int row) override;
  // The main view re-reads and redraws the asset's row (and tells the panels); without a main
  // view the list's row is re-read and redrawn here.
  void RefreshItem(int row) override;
  int StatusIconWidth() override;
  // Draws the status strip of an asset's main-list row for the details dialog's status icons.
  static void DrawStatusStrip(QPainter& painter, const KUID& asset, QColor dimColour);
};

}  // namespace gantrel::qt
