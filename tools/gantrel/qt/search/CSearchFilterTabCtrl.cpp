/*
 * Draws a strip of tabs that wraps into rows and turns a click into loading a filter. Adding,
 * clearing and resizing go through Relayout, which measures the texts and renews the rectangles
 * and the row count. Painting and hit testing both read these through ItemRect, shifted by the
 * first shown row, so they agree after scrolling. A left click on another tab calls SetCurSel and
 * then OnSelChange, which loads whatever current_ names, so the order matters.
 */
#include "CSearchFilterTabCtrl.h"

#include "app/CGantrelApp.h"
#include "frame/QtAdapters.h"
#include "search/SearchDialogAccess.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

namespace gantrel::qt {

CSearchFilterTabCtrl::CSearchFilterTabCtrl(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  QtSystemMetrics system;
  metrics_.smallIcon = system.SmallIconSize();
}

void CSearchFilterTabCtrl::DeleteAllItems() {
  texts_.clear();
  current_ = -1;
  Relayout();
}

int CSearchFilterTabCtrl::InsertItem(const std::string& text) {
  texts_.push_back(text);
  Relayout();
  return GetItemCount() - 1;
}

std::string CSearchFilterTabCtrl::GetItemText(int index) const {
  return index >= 0 && index < GetItemCount() ? texts_[static_cast<size_t>(index)] : std::string();
}

void CSearchFilterTabCtrl::SetCurSel(int index) {
  current_ = index >= 0 && index < GetItemCount() ? index : -1;
  ShowCurrentRow();
  update();
}

void CSearchFilterTabCtrl::ShowCurrentRow() {
  // The chosen tab's row comes into view when the control shows fewer rows than it has.
  if (current_ < 0 || static_cast<size_t>(current_) >= rects_.size() || RowHeight() <= 0) return;
  // The rectangles are unscrolled, so this is the tab's row among all rows. With 20-pixel rows and
  // a height of 40 two rows show: row 3 with first row 0 scrolls to 2 and becomes the lower one.
  const int row = rects_[static_cast<size_t>(current_)].top / RowHeight();
  const int shown = std::max(1, height() / RowHeight());
  if (row < firstRow_) ScrollToRow(row);
  if (row >= firstRow_ + shown) ScrollToRow(row - shown + 1);
}

void CSearchFilterTabCtrl::ScrollToRow(int row) {
  const int shown = RowHeight() > 0 ? std::max(1, height() / RowHeight()) : rows_;
  // Scrolling stops when the last row is at the bottom: five rows with two shown end at first row
  // 3.
  firstRow_ = std::clamp(row, 0, std::max(0, rows_ - shown));
  update();
}

void CSearchFilterTabCtrl::wheelEvent(QWheelEvent* event) {
  // Qt gives 120 for a usual wheel notch, positive when turned up, which moves towards row 0. A
  // smaller turn yields 0 steps and goes to the base class.
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0) return QWidget::wheelEvent(event);
  ScrollToRow(firstRow_ - steps);
  event->accept();
}

int CSearchFilterTabCtrl::TextWidth(const std::string& text) const {
  // Measured in bold even for unselected tabs, so that a change of selection needs no new layout.
  QFont bold = font();
  bold.setBold(true);
  return QFontMetrics(bold).horizontalAdvance(QString::fromStdString(text));
}

void CSearchFilterTabCtrl::Relayout() {
  std::vector<int> widths;
  widths.reserve(texts_.size());
  for (const std::string& t : texts_) widths.push_back(TextWidth(t));
  rects_ = LayoutFilterTabs(widths, width(), metrics_, &rows_);
  ScrollToRow(firstRow_);
}

QRect CSearchFilterTabCtrl::ItemRect(int index) const {
  if (index < 0 || index >= static_cast<int>(rects_.size())) return {};
  return ToQRect(rects_[static_cast<size_t>(index)]).translated(0, -firstRow_ * RowHeight());
}

int CSearchFilterTabCtrl::HitTest(QPoint at) const {
  for (int i = 0; i < static_cast<int>(rects_.size()); ++i)
    if (ItemRect(i).contains(at)) return i;
  return -1;
}

void CSearchFilterTabCtrl::OnSelChange() {
  if (CGantrelApp* app = CGantrelApp::Current())
    if (SearchDialogAccess* search = app->GetSearchDialog()) {
      // Set before the call below, so the dialog is already marked as loading when LoadFilter
      // runs.
      search->SetLoadingFilter(true);
      search->LoadFilter(current_);
    }
  if (focusTarget_) focusTarget_->setFocus();
}

void CSearchFilterTabCtrl::DrawItem(QPainter& painter, int index, const QRect& r, bool selected) {
  const QPalette& pal = palette();
  painter.fillRect(r, pal.color(QPalette::Button));
  painter.setPen(pal.color(QPalette::Mid));
  painter.drawRect(r.adjusted(0, 0, -1, -1));
  QFont f = font();
  f.setBold(selected);
  painter.setFont(f);
  painter.setPen(selected ? pal.color(QPalette::ButtonText) : pal.color(QPalette::Shadow));
  painter.drawText(r.translated(0, 3), Qt::AlignCenter | Qt::TextSingleLine,
                   QString::fromStdString(GetItemText(index)));
}

void CSearchFilterTabCtrl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Button));
  for (int i = 0; i < GetItemCount(); ++i) DrawItem(painter, i, ItemRect(i), i == current_);
}

void CSearchFilterTabCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const int hit = HitTest(event->position().toPoint());
  if (hit < 0 || hit == current_) return;
  SetCurSel(hit);
  OnSelChange();
}

void CSearchFilterTabCtrl::resizeEvent(QResizeEvent*) {
  Relayout();
  // A new width can put the chosen tab in another row, so this must follow the layout.
  ShowCurrentRow();
}

}  // namespace gantrel::qt
