/*
 * Builds, lays out and paints the main asset pane, and turns clicks on the caption's button into
 * view-mode commands. OnCreate has to run first, because the layout and tab code return early
 * while the list or the tabs are null. Resizes and tab rebuilds both end in OnSize, which places
 * the children. Painting measures the title and stores the button's rectangle, which the mouse
 * handlers then test against. The hover flag and the mouse grab are taken and given up together.
 */
#include "CListViewAssets.h"

#include "CListCtrlAssets.h"
#include "app/CGantrelApp.h"
#include "app/StringTable.h"
#include "commands/CommandActions.h"
#include "commands/CommandTable.h"
#include "frame/QtAdapters.h"
#include "search/CSearchFilterTabCtrl.h"
#include "search/FilterTabLayout.h"
#include "search/HomeViewRules.h"
#include "search/SearchDialogAccess.h"

#include <QContextMenuEvent>
#include <algorithm>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QTableView>
#include <QListView>

namespace gantrel::qt {

namespace {

constexpr int kLargeIcon = 32;
constexpr int kButtonGap = 4;

}  // namespace

CListViewAssets::CListViewAssets(QWidget* parent) : QWidget(parent) {
  // The button's hover effect needs moves with no mouse button held, and Qt sends those only with
  // tracking on.
  setMouseTracking(true);
  // The list and the tabs cover everything below the caption, which paints itself whole.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

CListViewAssets::~CListViewAssets() = default;

// The list is made before the tabs, which take their font and focus target from it. Both are child
// widgets, so Qt deletes them with the pane.
int CListViewAssets::OnCreate() {
  list_ = new CListCtrlAssets(this);
  // MainList in the panel services looks the list up by this object name.
  list_->setObjectName("MainAssetList");
  tabs_ = new CSearchFilterTabCtrl(this);
  tabs_->setObjectName("FilterTabs");
  tabs_->setFont(list_->font());
  tabs_->SetFocusTarget(list_);
  // The view's focus is the list's.
  setFocusProxy(list_);
  list_->Initialise();
  // Context menus over the header, the rows of both views and the tabs come here.
  for (QWidget* w : {static_cast<QWidget*>(list_->ReportView()->horizontalHeader()),
                     list_->ReportView()->viewport(), list_->IconView()->viewport(), static_cast<QWidget*>(tabs_)}) {
    // With this policy Qt sends the widget a plain context-menu event, which the filter sees
    // before the widget does.
    w->setContextMenuPolicy(Qt::DefaultContextMenu);
    w->installEventFilter(this);
  }
  OnSize();
  return 0;
}

// The application's height wins when it is positive. Otherwise a 16 pixel icon and 2 pixel edges
// give 16 + 4 * 2 + 1 = 25.
int CListViewAssets::CaptionHeight() const {
  const CGantrelApp* app = CGantrelApp::Current();
  if (app && app->GetCaptionHeight() > 0) return app->GetCaptionHeight();
  QtSystemMetrics metrics;
  return metrics.SmallIconSize() + 4 * metrics.Edge() + 1;
}

std::string CListViewAssets::CaptionText() const {
  const bool text = !list_ || list_->GetView() == CListCtrlAssets::View::Report;
  return LoadString(ViewCaptionStringId(text));
}

void CListViewAssets::RebuildFilterTabs(bool apply) {
  if (!tabs_) return;
  tabs_->DeleteAllItems();
  CGantrelApp* app = CGantrelApp::Current();
  if (app) {
    // A null filter still gets a tab, with an empty name, so that tab numbers stay equal to filter
    // numbers for SetCurSel below.
    for (const auto& filter : app->GetFilters()) tabs_->InsertItem(filter ? filter->name : std::string());
    tabs_->SetCurSel(app->GetCurrentFilter());
    if (apply)
      if (SearchDialogAccess* search = app->GetSearchDialog()) search->LoadFilter(app->GetCurrentFilter());
  }
  OnSize();
}

void CListViewAssets::OnSize() {
  if (!list_ || !tabs_) return;
  // The tabs get the new width first and keep their old height, so that Relayout works with the
  // width the row count is then read for.
  tabs_->setGeometry(0, CaptionHeight(), width(), tabs_->height());
  tabs_->Relayout();
  // The list keeps room for its header and a few rows however many rows of tabs the width
  // makes; the tabs scroll then.
  const int leastList = 4 * std::max(20, list_->GetStatusIconSize() + 4) + 4;
  // For 20 pixel status icons leastList is 4 * max(20, 24) + 4 = 100; icons of 16 pixels or less
  // give 84.
  const MainViewRects r = LayoutMainView(width(), height(), CaptionHeight(), tabs_->GetRowCount(),
                                         tabs_->RowHeight(), kLargeIcon, leastList);
  tabs_->setGeometry(ToQRect(r.tabs));
  list_->setGeometry(ToQRect(r.list));
  update(CaptionRect());
}

void CListViewAssets::resizeEvent(QResizeEvent*) { OnSize(); }

void CListViewAssets::DrawButton(QPainter& painter, const QRect& r, bool hot) const {
  // The view-switch button: a small drop-down arrow, framed while the mouse is over it.
  const QPalette& pal = palette();
  if (hot) {
    painter.fillRect(r, pal.color(QPalette::Button));
    painter.setPen(pal.color(QPalette::Dark));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so both are cut
    // by one to stay inside.
    painter.drawRect(r.adjusted(0, 0, -1, -1));
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(hot ? pal.color(QPalette::ButtonText) : pal.color(QPalette::HighlightedText));
  const QPoint c = r.center();
  // A 16 pixel button gives s = 4: an arrow 8 pixels across, from 2 above the centre to 3 below
  // it.
  const int s = std::max(2, r.width() / 4);
  const QPoint arrow[3] = {QPoint(c.x() - s, c.y() - s / 2), QPoint(c.x() + s, c.y() - s / 2),
                           QPoint(c.x(), c.y() + s / 2 + 1)};
  painter.drawPolygon(arrow, 3);
  painter.setBrush(Qt::NoBrush);
}

void CListViewAssets::paintEvent(QPaintEvent*) {
  const QRect caption = CaptionRect();
  if (caption.isEmpty()) return;
  // Off screen first, then onto the window at once.
  QPixmap band(caption.size());
  {
    QPainter p(&band);
    const QPalette& pal = palette();
    p.fillRect(band.rect(), pal.color(QPalette::Button));
    const QColor top = pal.color(QPalette::Inactive, QPalette::Highlight).lighter(150);
    CGantrelApp::DrawGradient(&p, false, FromQRect(band.rect()),
                              Colour{static_cast<uint8_t>(top.red()), static_cast<uint8_t>(top.green()),
                                     static_cast<uint8_t>(top.blue())},
                              Colour{static_cast<uint8_t>(pal.color(QPalette::Highlight).red()),
                                     static_cast<uint8_t>(pal.color(QPalette::Highlight).green()),
                                     static_cast<uint8_t>(pal.color(QPalette::Highlight).blue())});
    QtSystemMetrics metrics;
    const int small = metrics.SmallIconSize();
    const QString title = QString::fromStdString(CaptionText());
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(pal.color(QPalette::HighlightedText));
    const int x = 2 * small;
    const int textWidth = QFontMetrics(f).horizontalAdvance(title);
    p.drawText(QRect(x, 0, textWidth + 1, caption.height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               title);
    // With 16 pixel icons, a title 100 wide and a caption 25 high, the button is at x = 32 + 100 +
    // 4 = 136 and y = 4. The band starts at the pane's origin, so the same numbers serve for mouse
    // positions.
    button_ = QRect(x + textWidth + kButtonGap, (caption.height() - small) / 2, small, small);
    DrawButton(p, button_, overButton_);
  }
  QPainter painter(this);
  painter.drawPixmap(caption.topLeft(), band);
  // The margin the list leaves around itself.
  if (list_) {
    // Qt does not erase an opaque widget before painting, so what the list and tabs leave
    // uncovered must be filled here.
    QRegion margin(rect().adjusted(0, caption.height(), 0, 0));
    margin -= list_->geometry();
    if (tabs_) margin -= tabs_->geometry();
    for (const QRect& r : margin) painter.fillRect(r, palette().color(QPalette::Button));
  }
}

// Work is done only when the pointer crosses the button's edge. The grab keeps moves coming here
// while the button is hot, so the move that leaves it is seen and ends the grab.
void CListViewAssets::mouseMoveEvent(QMouseEvent* event) {
  const bool over = button_.contains(event->position().toPoint());
  if (over != overButton_) {
    overButton_ = over;
    if (over) {
      grabMouse();
      setCursor(Qt::PointingHandCursor);
    } else {
      releaseMouse();
      unsetCursor();
    }
    update(CaptionRect());
  }
  QWidget::mouseMoveEvent(event);
}

void CListViewAssets::leaveEvent(QEvent* event) {
  if (overButton_) {
    overButton_ = false;
    releaseMouse();
    unsetCursor();
    update(CaptionRect());
  }
  QWidget::leaveEvent(event);
}

void CListViewAssets::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && button_.contains(event->position().toPoint())) {
    // The hover state and the grab end before the menu opens, as the menu needs the mouse for
    // itself.
    overButton_ = false;
    releaseMouse();
    unsetCursor();
    update(CaptionRect());
    if (CGantrelApp* app = CGantrelApp::Current()) app->PlaySoundEvent("Action Click");
    const int command = TrackProgramPopup(kViewModeMenu, 0, event->globalPosition().toPoint(), this);
    // Zero means that no command was chosen.
    if (command) OnViewModeCommand(command);
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void CListViewAssets::OnViewModeCommand(int) {}

void CListViewAssets::OnContextMenu(QWidget*, QPoint, QPoint) {}

// Returning true ends the event here, so the list's and tabs' own handlers do not see it. The
// position passed on is local to the watched widget.
bool CListViewAssets::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ContextMenu) {
    auto* e = static_cast<QContextMenuEvent*>(event);
    OnContextMenu(static_cast<QWidget*>(watched), e->pos(), e->globalPos());
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace gantrel::qt
