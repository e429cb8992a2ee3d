/*
 * Installs the pick-list dialog and answers list changes by repainting rows and setting the
 * buttons; without a dialog or a list, UpdateList does nothing.
 */
#include "CWndActivityPickList.h"

#include "HostedPanelDialog.h"
#include "PanelDialogFactories.h"
#include "PanelHostServices.h"
#include "app/StringTable.h"
#include "lists/AssetListControl.h"

namespace gantrel::qt {

CWndActivityPickList::CWndActivityPickList(CCtrlHomePanel& host, QWidget* parent)
    : CWndActivity(FactsOf(PanelKind::PickList), host, parent) {}

std::string CWndActivityPickList::GetTitle() const { return LoadString(Facts().titleId); }

void CWndActivityPickList::CreatePanelDialog() {
  const auto& make = PanelDialogs().pickList;
  InstallDialog(make ? make(this) : nullptr);
  // The buttons follow the list the dialog loaded, as after Clear: off while it is empty.
  UpdateList(-1);
}

void CWndActivityPickList::UpdateList(int row) {
  HostedPanelDialog* dialog = Dialog();
  AssetListControl* list = dialog ? dialog->PanelList() : nullptr;
  if (!list) return;
  // Only the single-row path reaches the main view, so UpdateList(-1) repaints this list alone.
  if (row < 0) {
    RepaintList();
  } else {
    list->RedrawItem(row);
    if (const CContentLabelItem* item = list->GetRowItem(row)) Services().RefreshMainItem(item->kuid);
  }
  // Both paths end here because the count may have changed either way: 0 rows turns the buttons
  // off, 1 turns them on.
  dialog->EnableActionButtons(list->GetCount() > 0);
}

}  // namespace gantrel::qt
