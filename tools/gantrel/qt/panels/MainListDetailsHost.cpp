// The asset headers come before Qt's: they use a name that Qt defines as a macro.
#include "MainListDetailsHost.h"
#include "search/CCtrlHomeView.h"

#include "app/CGantrelApp.h"
#include "frame/CWndMain.h"
#include "lists/AssetListLock.h"
#include "lists/CListCtrlAssets.h"
#include "search/HomeViewAccess.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>
#include <vector>

namespace gantrel::qt {

namespace {

// The selected rows of the list, in row order.
std::vector<int> SelectedRows(const CListCtrlAssets& list) {
  return list.GetSelectedRows();
}

}  // namespace

namespace {
CListCtrlAssets* gStandIn = nullptr;
}  // namespace

CListCtrlAssets* MainAssetListControl() {
  if (gStandIn) return gStandIn;
  CCtrlHomeView* view = CCtrlHomeView::Current();
  return view ? view->List() : nullptr;
}

void SetMainAssetListControl(CListCtrlAssets* list) { gStandIn = list; }

bool MainListDetailsHost::ReadRow(int row, AssetDetailsRow& out) {
  CListCtrlAssets* list = MainAssetListControl();
  if (!list || row < 0) return false;
  // The database is asked outside the list lock (a worker may hold the database's lock while
  // it waits for the list's); the fresh summary goes back to the row only when the row still
  // holds the same item.
  CContentLabelItem fresh;
  const CContentLabelItem* item = nullptr;
  {
    AssetListGuard lock;
    item = row < list->GetVisibleCount() ? list->GetRowItem(row) : nullptr;
    if (!item) return false;
    fresh = *item;
  }
  fresh.SetFromKUID(fresh.kuid);
  {
    AssetListGuard lock;
    CContentLabelItem* now = row < list->GetVisibleCount() ? list->GetRowItem(row) : nullptr;
    if (now == item && now->kuid == fresh.kuid) {
      now->info = fresh.info;
      now->authorText = fresh.authorText;
      list->RowsRefreshed();
    }
  }
  out.kuid = fresh.kuid;
  out.info = fresh.info;
  out.sizeText = fresh.GetSizeText();
  return true;
}

bool MainListDetailsHost::RowKUID(int row, KUID& kuid) {
  CListCtrlAssets* list = MainAssetListControl();
  if (!list || row < 0) return false;
  AssetListGuard lock;
  const CContentLabelItem* item = row < list->GetVisibleCount() ? list->GetRowItem(row) : nullptr;
  if (!item) return false;
  kuid = item->kuid;
  return true;
}

int MainListDetailsHost::RowOfAsset(const KUID& kuid) {
  CListCtrlAssets* list = MainAssetListControl();
  return list ? list->RowOfAsset(kuid) : -1;
}

int MainListDetailsHost::NextSelectedRow(int row, bool above) {
  CListCtrlAssets* list = MainAssetListControl();
  if (!list) return -1;
  const std::vector<int> rows = SelectedRows(*list);
  if (above) {
    auto it = std::lower_bound(rows.begin(), rows.end(), row);
    return it == rows.begin() ? -1 : *(it - 1);
  }
  auto it = std::upper_bound(rows.begin(), rows.end(), row);
  return it == rows.end() ? -1 : *it;
}

int MainListDetailsHost::SelectionMark() {
  CListCtrlAssets* list = MainAssetListControl();
  if (!list || !list->ReportView()) return -1;
  return list->GetCurrentRow();
}

int MainListDetailsHost::SelectedPosition(int row) {
  CListCtrlAssets* list = MainAssetListControl();
  if (!list) return -1;
  const std::vector<int> rows = SelectedRows(*list);
  auto it = std::lower_bound(rows.begin(), rows.end(), row);
  return it != rows.end() && *it == row ? static_cast<int>(it - rows.begin()) : -1;
}

void MainListDetailsHost::RefreshItem(int row) {
  KUID kuid;
  if (!RowKUID(row, kuid)) return;
  // The path of every change of an asset: the frame's refresh of the main list's row and the
  // panels' rows of it, as after a command (the view's own refresh before the frame exists).
  if (auto* frame = dynamic_cast<CWndMain*>(gHomeView ? gHomeView->window() : nullptr)) {
    frame->ReportChangedAssets({kuid});
    return;
  }
  if (HomeViewAccess* view = app_.GetHomeView()) {
    view->RefreshAssets({kuid});
    return;
  }
  AssetDetailsRow fresh;
  if (ReadRow(row, fresh)) MainAssetListControl()->RedrawItem(row);
}

int MainListDetailsHost::StatusIconWidth() {
  CListCtrlAssets* list = MainAssetListControl();
  return list ? list->GetStatusIconSize() : 16;
}

void MainListDetailsHost::DrawStatusStrip(QPainter& painter, const KUID& asset, QColor dimColour) {
  CListCtrlAssets* list = MainAssetListControl();
  const int row = list ? list->RowOfAsset(asset) : -1;
  if (row >= 0) list->DrawRowStatusStrip(painter, row, dimColour);
}

}  // namespace gantrel::qt
