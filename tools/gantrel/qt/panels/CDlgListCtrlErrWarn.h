#pragma once
// The results window: one row per outcome (error, warning, message), each possibly about an
// asset. Close empties the rows and hides it; "View in main list" searches the main list for
// the rows' assets; the list's context menu copies the selected rows.
#include <functional>
#include <string>

#include "frame/CAutoSizingDialog.h"
#include "panels/ResultsList.h"

class QTreeWidget;
class QPushButton;

namespace gantrel {
class Clipboard;
}

namespace gantrel::qt {

// A row of the window's list.
using CListCtrlErrWarnItem = ResultRow;

class CDlgListCtrlErrWarn : public CAutoSizingDialog {
 public:
  // `searchByKUID` gets the rows' KUID texts joined by ","; `clipboard` receives copies.
  CDlgListCtrlErrWarn(QWidget* parent, Clipboard& clipboard, std::function<void(const std::string&)> searchByKUID);

  ResultsList& Rows() { return rows_; }
  void AddLine(const std::string& text, const KUID& kuid) { rows_.AddLine(text, kuid); }
  void AddWarningLine(const std::string& text, const KUID& kuid) { rows_.AddWarningLine(text, kuid); }
  void AddMessageLine(const std::string& text, const KUID& kuid) { rows_.AddMessageLine(text, kuid); }

  bool OnInitDialog() override;
  // The frame's ShowResults: captioned with the string of `titleId` and shown centred when the
  // rows are worth showing (see ResultsList::ShouldShow); answers whether it was shown.
  bool ShowResults(size_t successCount, uint32_t titleId);
  // Fills the list, centres the window on its parent and shows it.
  void ShowCentred();
  void FillList();
  void OnOK();
  void OnViewInMainList();
  // The Copy command of the context menu, on the selected rows.
  void CopySelection();

  QTreeWidget* List() const { return list_; }
  QPushButton* ViewButton() const { return view_; }

 protected:
  void reject() override { OnOK(); }

 private:
  ResultsList rows_;
  Clipboard& clipboard_;
  std::function<void(const std::string&)> searchByKUID_;
  QTreeWidget* list_;
  QPushButton* view_;
};

}  // namespace gantrel::qt
