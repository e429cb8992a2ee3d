#pragma once
// The per-item yes/no dialog: a question over a list of items with tick boxes. Accept stores
// each item's tick and notifies the caller's window through the dispatcher before closing;
// Cancel closes and tells nobody.
#include <string>

#include "frame/CAutoSizingDialog.h"
#include "panels/YesNoList.h"

class QLabel;
class QTreeWidget;

namespace gantrel {
class Clipboard;
class Dispatcher;
}  // namespace gantrel

namespace gantrel::qt {

// A row of the dialog: its text, the caller's data and the stored choice live in the list.
struct CListCtrlYesNoItem {
  std::string text;
  void* data = nullptr;
};

class CDlgMassYesNo : public CAutoSizingDialog {
 public:
  CDlgMassYesNo(QWidget* parent, Dispatcher& dispatcher, Clipboard& clipboard);

  void SetQuestion(const std::string& text);
  void AddItem(const std::string& text, void* data) { items_.AddItem(text, data); }
  void ClearItems() { items_.Clear(); }
  void SetItemValue(uint32_t message, uint32_t window) { items_.SetItemValue(message, window); }
  void* GetItem(int row) const { return items_.GetItem(row); }
  bool GetItemChoice(int row) const { return items_.GetItemChoice(row); }

  bool OnInitDialog() override;
  void ShowCentred();
  void FillList();
  void OnCheckAll() { SetAllTicks(true); }
  void OnCheckNone() { SetAllTicks(false); }
  void OnOK();
  void CopySelection();

  QTreeWidget* List() const { return list_; }

 protected:
  void reject() override { hide(); }

 private:
  void SetAllTicks(bool ticked);

  YesNoList items_;
  Dispatcher& dispatcher_;
  Clipboard& clipboard_;
  QLabel* question_;
  QTreeWidget* list_;
};

}  // namespace gantrel::qt
