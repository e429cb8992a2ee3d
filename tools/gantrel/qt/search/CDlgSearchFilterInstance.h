#pragma once
// One criterion row of the search dialog: the primary list (what is tested), the value
// controls (a list, a text or a date, as the kind asks), the NOT button and the "+" and "-"
// buttons. The row's state lives in its SearchRowModel; this shows it and hands it edits.
#include "search/SearchRows.h"

#include "frame/CAutoSizingDialog.h"

#include <functional>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace gantrel::qt {

class CDlgSearchFilterInstance : public CAutoSizingDialog {
 public:
  static constexpr int kRowHeight = 30;
  // The value control keeps at least this width beside the kind list.
  static constexpr int kLeastValueWidth = 60;

  // `plus` asks for a new row, `minus` for this row to go (after this handler returned),
  // `apply` is Enter in the row.
  CDlgSearchFilterInstance(SearchRowModel& row, QWidget* parent, std::function<void()> plus,
                           std::function<void()> minus, std::function<void()> apply);

  SearchRowModel& Row() { return row_; }
  // The search dialog gives the row its width and PlaceControls fits the controls to any
  // width: the row keeps no least size from its first show.
  bool OnInitDialog() override;
  // Shows the row's model as it stands.
  void Refresh();
  void EnableMinus(bool enable);
  void SetNot(bool isNot);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceControls();

  SearchRowModel& row_;
  QComboBox* primary_;
  QComboBox* values_;
  QLineEdit* text_;
  QDateEdit* date_;
  QPushButton* plus_;
  QPushButton* minus_;
  QPushButton* not_;
  QPushButton* enter_;
  bool refreshing_ = false;
};

}  // namespace gantrel::qt
