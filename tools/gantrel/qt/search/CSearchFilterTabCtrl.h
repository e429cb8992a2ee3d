#pragma once
// The filter tabs above the main list: one tab per saved filter, in rows as the width needs,
// drawn by the program (button face, the selected tab's text bold). Choosing a tab loads its
// filter into the search dialog and gives the focus back to the list; the control itself
// never takes the focus.
#include "search/FilterTabAccess.h"
#include "search/FilterTabLayout.h"

#include <QWidget>
#include <string>
#include <vector>

namespace gantrel::qt {

class CSearchFilterTabCtrl : public QWidget, public FilterTabAccess {
 public:
  explicit CSearchFilterTabCtrl(QWidget* parent = nullptr);

  void DeleteAllItems();
  // Appends a tab; answers its index.
  int InsertItem(const std::string& text);
  int GetItemCount() const { return static_cast<int>(texts_.size()); }
  std::string GetItemText(int index) const;
  int GetCurSel() const { return current_; }
  // FilterTabAccess: selects without loading anything.
  bool IsWindow() const override { return true; }
  void SetCurSel(int index) override;

  // The tab under a point of the control, -1 for none.
  int HitTest(QPoint at) const;
  QRect ItemRect(int index) const;
  int GetRowCount() const { return rows_; }
  // The first row shown when the control is lower than all its rows: the wheel scrolls the
  // rows, and choosing a tab brings its row into view.
  int FirstShownRow() const { return firstRow_; }
  void ScrollToRow(int row);
  int RowHeight() const { return FilterTabHeight(metrics_); }
  // Lays the tabs out for the control's width.
  void Relayout();
  // The widget that takes the focus after a tab was chosen (the main list).
  void SetFocusTarget(QWidget* target) { focusTarget_ = target; }

  // A user's choice of a tab: the search dialog loads its filter, the list takes the focus.
  void OnSelChange();

 protected:
  virtual void DrawItem(QPainter& painter, int index, const QRect& r, bool selected);
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  int TextWidth(const std::string& text) const;
  void ShowCurrentRow();

  FilterTabMetrics metrics_;
  std::vector<std::string> texts_;
  std::vector<Rect> rects_;
  int current_ = -1;
  int rows_ = 0;
  int firstRow_ = 0;
  QWidget* focusTarget_ = nullptr;
};

}  // namespace gantrel::qt
