// Headers of the engine and the database first: Qt's keyword macros would clash with them.
#include "app/CGantrelApp.h"
#include "app/StringTable.h"
#include "lists/AssetListLock.h"

#include "CDlgListCtrlErrWarn.h"
#include "CDlgMassYesNo.h"
#include "CListCtrlAssetsPanel.h"
#include "lists/COleListCtrlDropTarget.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTableView>

namespace gantrel::qt {

namespace {

// Side of the square icons in the rows, in pixels. DrawReportItem centres them by subtracting a
// literal 8, half of this, so the two have to change together.
constexpr int kIconSize = 16;
// Used twice, to move the tree icon clear of the box and to tell a click on the box from one
// beside it, so drawing and clicking have to agree on it.
constexpr int kCheckWidth = 17;  // the check box the base draws at a row's left

}  // namespace

CListCtrlAssetsPanel::CListCtrlAssetsPanel(QWidget* parent)
    : CListCtrlAssets(parent), windowId_(QtWindowing::Instance().NewWindowId()), panel_(*this, *this) {
  SetTreeMode(true);
  SetShowsCheckBoxes(true);
  QtWindowing::Instance().GetDispatcher().Register(windowId_, this);
  DropTarget()->SetServices(this);
  // Two filters are needed because Qt sends key presses to the view itself but mouse presses to
  // its viewport; eventFilter tells them apart by the watched object.
  ReportView()->installEventFilter(this);
  ReportView()->viewport()->installEventFilter(this);
  // Rows are at least 20 pixels high. With a status icon of 16 the second term is 16 + 4 = 20, so
  // a larger icon size makes the rows grow with it.
  ReportView()->verticalHeader()->setDefaultSectionSize(std::max(20, GetStatusIconSize() + 4));
}

// Adds the heading's height, the rows and the frame's top and bottom edges. With rows of 20
// pixels, three rows contribute 60. The row height is read back from the view, so a change in the
// constructor is followed here.
int CListCtrlAssetsPanel::HeightForRows(int rows) const {
  const QTableView* view = ReportView();
  return view->horizontalHeader()->sizeHint().height() + rows * view->verticalHeader()->defaultSectionSize() +
         2 * view->frameWidth();
}

// The workers stop first, while the list and its members are still whole; only then does the id
// leave the dispatcher.
CListCtrlAssetsPanel::~CListCtrlAssetsPanel() {
  panel_.StopWorkers();
  QtWindowing::Instance().GetDispatcher().Unregister(windowId_);
}

void CListCtrlAssetsPanel::Initialise(bool withExpander) {
  CListCtrlAssets::Initialise();
  // Starting from a fresh list keeps a second call from adding its images to those of the first.
  statusImageList_ = CKeywordImageList(kIconSize);
  int loaded = 0;
  if (CGantrelApp* app = CGantrelApp::Current())
    if (!app->GetDataFolder().empty()) loaded = statusImageList_.AddFolder(app->GetDataFolder() + "zaldata/status");
  // The count stays 0 when there is no program object, when its data folder is unset or when no
  // image was loaded. The drawn set is a replacement for the whole folder: a single loaded image
  // is enough to keep it out.
  if (loaded == 0) AddDrawnStatusImages(statusImageList_, kIconSize);
  SetImageLists(&statusImageList_, nullptr, nullptr, nullptr);
  if (withExpander) panel_.CreateExpander();
}

// Takes the answer to the question that AskDependencies put and leaves every other message to the
// base.
intptr_t CListCtrlAssetsPanel::HandleMessage(const Message& m) {
  if (m.message == WM_DEPENDENCY_ANSWER) {
    std::vector<KUID> ticked;
    for (int row = 0; question_ && static_cast<size_t>(row) < asked_.size(); ++row) {
      // Each question row carries a slot number in its item pointer, counted from 1: slot 3 stands
      // for asked_[2]. A null pointer reads as slot 0 and is passed over, as is a number beyond
      // the end of asked_.
      const auto slot = reinterpret_cast<uintptr_t>(question_->GetItem(row));
      if (question_->GetItemChoice(row) && slot >= 1 && slot <= asked_.size()) ticked.push_back(asked_[slot - 1]);
    }
    // Called even when nothing was ticked, so the panel also learns of an empty answer.
    panel_.OnDependencyAnswer(ticked);
    return 0;
  }
  return CListCtrlAssets::HandleMessage(m);
}

// ---- services ----

std::vector<int> CListCtrlAssetsPanel::SelectedRows() const {
  return GetSelectedRows();
}

void CListCtrlAssetsPanel::ClearSelection() { ChooseAllRows(false); }

void CListCtrlAssetsPanel::SelectRow(int row) {
  ChooseRows(row, row, true);
}

void CListCtrlAssetsPanel::TakeFocus() { CurrentView()->setFocus(); }

void CListCtrlAssetsPanel::ClearDropHighlight() { SetDropHighlightRow(-1); }

// The callback keeps only the panel's id, not a pointer to the panel. It replaces any callback
// given to SetPanelNotify, as both share the one field.
void CListCtrlAssetsPanel::SetPanelWindow(uint32_t panelWindow) {
  panelNotify_ = [panelWindow](uint32_t message, intptr_t row) {
    QtWindowing::Instance().GetDispatcher().Post(panelWindow, {message, 0, row});
  };
}

// Goes through the dispatcher to the list's own id, where HandleMessage passes it on to the base.
void CListCtrlAssetsPanel::PostCheckNewItems() {
  QtWindowing::Instance().GetDispatcher().Post(windowId_, {WM_CHECK_NEW_ITEMS, 0, 0});
}

// Without a callback the message is dropped, so the list also works outside a panel.
void CListCtrlAssetsPanel::NotifyPanel(uint32_t message, intptr_t row) {
  if (panelNotify_) panelNotify_(message, row);
}

// The dialog is made at the first refusal and then kept, so OnInitDialog runs once, before any
// line is added.
void CListCtrlAssetsPanel::ShowRefusals(const std::vector<AssetLine>& lines) {
  if (!messages_) {
    messages_ = std::make_unique<CDlgListCtrlErrWarn>(window(), clipboard_, [](const std::string&) {});
    messages_->OnInitDialog();
  }
  for (const AssetLine& line : lines) messages_->AddLine(line.text, line.kuid);
  messages_->ShowCentred();
}

// Fills the question and shows it without waiting; the choice comes back later as
// WM_DEPENDENCY_ANSWER. The question's rows and asked_ are emptied together because the slot
// numbers in the rows index asked_, so a new question replaces the rows of the last.
void CListCtrlAssetsPanel::AskDependencies(const std::vector<AssetLine>& rows) {
  if (!question_) {
    question_ = std::make_unique<CDlgMassYesNo>(window(), QtWindowing::Instance().GetDispatcher(), clipboard_);
    question_->OnInitDialog();
  }
  question_->ClearItems();
  asked_.clear();
  for (const AssetLine& row : rows) {
    // Stored before the size is taken, so the first row gets slot 1 and 0 stays free to mean no
    // row.
    asked_.push_back(row.kuid);
    // The line holds the asset's name as the database keeps it, UTF-8: what the box shows.
    question_->AddItem(row.text, reinterpret_cast<void*>(static_cast<uintptr_t>(asked_.size())));
  }
  question_->SetQuestion(LoadString(161));
  question_->setWindowTitle(QString::fromStdString(LoadString(278)));
  question_->SetItemValue(WM_DEPENDENCY_ANSWER, windowId_);
  question_->ShowCentred();
}

// ---- mouse and keys ----

bool CListCtrlAssetsPanel::CheckBoxShown(int row) const {
  ListDisplayInfo request;
  request.row = row;
  request.mask = 0;
  GetDisplayInfo(request);
  return (request.stateMask & ListDisplayInfo::kStateImageMask) != 0;
}

// Returning true swallows the event, returning false lets the view handle it too. Delete is
// swallowed, while other keys, other buttons and clicks on empty space pass through.
bool CListCtrlAssetsPanel::eventFilter(QObject* watched, QEvent* event) {
  QTableView* view = ReportView();
  if (watched == view && event->type() == QEvent::KeyPress) {
    if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
      panel_.OnDeleteKey();
      return true;
    }
    return false;
  }
  if (watched != view->viewport()) return false;
  if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  const QPoint at = mouse->position().toPoint();
  const QModelIndex index = view->indexAt(at);
  if (!index.isValid()) return false;
  // The row the user saw under the pointer: Qt's rows are the rows as last shown, and the panel
  // finds that row (wherever it now stands) in the same hold of the list lock as it acts.
  const int shownRow = index.row();
  // Qt delivers the first press of a double click as an ordinary press, so OnClick has already run
  // for the row by the time this branch is reached.
  if (event->type() == QEvent::MouseButtonDblClick) {
    panel_.OnDoubleClick(shownRow);
    return false;
  }
  const int columnId = GetColumnIdAt(index.column());
  const QRect cell = view->visualRect(index);
  bool onCheckBox = false;
  // Only the leftmost 17 pixels of the first column count as the box: offsets 0 to 16 from the
  // cell's edge hit it, 17 does not.
  if (index.column() == 0 && at.x() < cell.left() + kCheckWidth) {
    AssetListGuard lock;  // the row found and read in one hold
    // A negative result means that the row has left the list; the click is then sorted by its
    // column alone.
    const int row = ShownRowNow(shownRow);
    onCheckBox = row >= 0 && CheckBoxShown(row);
  }
  // The box is tested before the columns because it lies inside one of them. With the name column
  // first, a click at offset 10 of a row with a box is CheckBox and one at 30 is NameLabel.
  AssetListPanel::ClickPart part = AssetListPanel::ClickPart::Other;
  if (onCheckBox)
    part = AssetListPanel::ClickPart::CheckBox;
  else if (columnId == kColumnPanelState)
    part = AssetListPanel::ClickPart::StateColumn;
  else if (columnId == kColumnName)
    part = AssetListPanel::ClickPart::NameLabel;
  // A click the panel handled does not reach the view, so the view makes no selection of its own
  // from it; the repaint shows what the panel changed.
  const bool handled = panel_.OnClick(shownRow, part);
  if (handled) view->viewport()->update();
  return handled;
}

// ---- drawing ----

void CListCtrlAssetsPanel::DrawRowIcon(QPainter& painter, uint32_t id, const QRect& box) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QRectF r = QRectF(box).adjusted(2, 2, -2, -2);
  const QPointF c = r.center();
  auto pen = [&](QColor colour, qreal width) { painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap)); };
  switch (id) {
    case 263:  // waiting: a clock
      pen(QColor(70, 70, 70), 1.2);
      painter.setBrush(QColor(250, 250, 235));
      painter.drawEllipse(r);
      painter.drawLine(c, QPointF(c.x(), r.top() + 3));
      painter.drawLine(c, QPointF(r.right() - 3, c.y()));
      break;
    case 264: {  // downloading: a green arrow down
      QPainterPath arrow;
      arrow.moveTo(c.x() - 2, r.top());
      arrow.lineTo(c.x() + 2, r.top());
      arrow.lineTo(c.x() + 2, c.y());
      arrow.lineTo(r.right(), c.y());
      arrow.lineTo(c.x(), r.bottom());
      arrow.lineTo(r.left(), c.y());
      arrow.lineTo(c.x() - 2, c.y());
      arrow.closeSubpath();
      pen(QColor(20, 100, 20), 1.0);
      painter.setBrush(QColor(60, 180, 60));
      painter.drawPath(arrow);
      break;
    }
    case 265:  // failed: a red cross
      pen(QColor(200, 30, 30), 2.5);
      painter.drawLine(r.topLeft(), r.bottomRight());
      painter.drawLine(r.topRight(), r.bottomLeft());
      break;
    case 268:  // done: a green tick
      pen(QColor(30, 150, 30), 2.5);
      painter.drawLine(QPointF(r.left(), c.y()), QPointF(c.x() - 1, r.bottom() - 1));
      painter.drawLine(QPointF(c.x() - 1, r.bottom() - 1), QPointF(r.right(), r.top() + 1));
      break;
    case 407:  // cannot be downloaded: a barred circle
      pen(QColor(190, 40, 40), 2.0);
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(r);
      painter.drawLine(QPointF(r.left() + 2, r.bottom() - 2), QPointF(r.right() - 2, r.top() + 2));
      break;
    case 266:  // waiting for the look-up: an hourglass
      pen(QColor(90, 70, 20), 1.2);
      painter.setBrush(QColor(230, 200, 120));
      painter.drawPolygon(QPolygonF({r.topLeft(), r.topRight(), c}));
      painter.drawPolygon(QPolygonF({r.bottomLeft(), r.bottomRight(), c}));
      break;
    case AssetListPanel::kIconLookupFailed: {  // the service could not be reached: a cut link
      pen(QColor(170, 40, 40), 1.6);
      painter.setBrush(Qt::NoBrush);
      // In a 16-pixel box this is 12 / 4 = 3, which gives two ovals 6 wide and 4.8 high, the left
      // one lower than the right, with the cut drawn between their centres.
      const double r2 = r.width() / 4.0;
      painter.drawEllipse(QPointF(r.left() + r2 + 1, c.y() + 2), r2, r2 * 0.8);
      painter.drawEllipse(QPointF(r.right() - r2 - 1, c.y() - 2), r2, r2 * 0.8);
      painter.drawLine(QPointF(c.x() + 1, r.top()), QPointF(c.x() - 1, r.bottom()));
      break;
    }
    case 267:  // a dependency row: the tree's elbow
      pen(QColor(120, 120, 120), 1.0);
      // Starting 2 pixels above the inset square brings the line up to the box's own top edge.
      painter.drawLine(QPointF(c.x() - 3, r.top() - 2), QPointF(c.x() - 3, c.y()));
      painter.drawLine(QPointF(c.x() - 3, c.y()), QPointF(r.right(), c.y()));
      break;
    case 402:  // expanded: a box with a minus
    case 403:  // collapsed: a box with a plus
      pen(QColor(110, 110, 110), 1.0);
      painter.setBrush(Qt::white);
      painter.drawRect(r.adjusted(1, 1, -1, -1));
      painter.drawLine(QPointF(r.left() + 3, c.y()), QPointF(r.right() - 3, c.y()));
      // Both ids share the box and the level stroke; the upright one turns the minus into a plus.
      if (id == 403) painter.drawLine(QPointF(c.x(), r.top() + 3), QPointF(c.x(), r.bottom() - 3));
      break;
    default:
      break;
  }
  painter.restore();
}

// The name column gives up 18 pixels to the tree icon in each row, with or without an icon, so
// that the names line up.
int CListCtrlAssetsPanel::ReportTextIndent(int row, int columnId) const {
  (void)row;
  return columnId == kColumnName ? kIconSize + 2 : 0;
}

// Rows with a parent are set in italics. The lock covers both the test and the read, as the row
// may be gone by the time it is painted.
void CListCtrlAssetsPanel::PrePaintReportItem(int row, QFont& font) const {
  AssetListGuard lock;
  const CContentLabelItem* item = IsValidRow(row) ? GetRowItem(row) : nullptr;
  if (item && item->ParentItem) font.setItalic(true);
}

void CListCtrlAssetsPanel::DrawReportItem(QPainter& painter, const QRect& cell, int row, int columnId, bool selected) {
  // The row is copied under the list lock and painted from the copy, so the lock is not held
  // through the drawing. HasChildren needs the live item and is therefore asked inside the hold. A
  // row that has gone returns before painter.save, which keeps save and restore paired.
  CContentLabelItem item;
  bool hasChildren = false;
  {
    AssetListGuard lock;
    const CContentLabelItem* live = IsValidRow(row) ? GetRowItem(row) : nullptr;
    if (!live) return;
    hasChildren = HasChildren(live);
    item = *live;
    item.ParentItem = live->ParentItem;
  }
  const QPalette& pal = palette();
  painter.save();
  painter.setClipRect(cell);
  // The icon moves aside only if this is the first column shown and the row has a box: it then
  // starts 18 pixels from the cell's left edge, otherwise 1.
  const int checkOffset = (GetColumnIndex(columnId) == 0 && CheckBoxShown(row)) ? kCheckWidth : 0;
  if (columnId == kColumnName) {
    const uint32_t tree = AssetListPanel::TreeIconId(item, hasChildren);
    if (tree) DrawRowIcon(painter, tree, QRect(cell.left() + checkOffset + 1, cell.center().y() - 8, kIconSize, kIconSize));
  }
  if (columnId == kColumnPanelState) {
    const uint32_t state = AssetListPanel::StateIconId(item);
    if (state) DrawRowIcon(painter, state, QRect(cell.center().x() - 8, cell.center().y() - 8, kIconSize, kIconSize));
  }
  // A negative amount means no bar; at exactly 0 the frame is drawn with nothing filled.
  if (columnId == kColumnName && item.PctDoneAmount >= 0.0f) {
    const QRect bar = cell.adjusted(2, 2, -2, -2);
    painter.setPen(pal.color(QPalette::WindowText));
    painter.fillRect(bar, pal.color(QPalette::Base));
    painter.drawRect(bar.adjusted(0, 0, -1, -1));
    const QRect inner = bar.adjusted(1, 1, -1, -1);
    // In a cell 200 wide the inner bar is 194. Half done gives 100 and a fill of 99 pixels, after
    // the one left free at the left. Fully done gives 200, cut to 194, so the fill ends at the
    // inner edge.
    const int filled = std::clamp(static_cast<int>(cell.width() * std::min(item.PctDoneAmount, 1.0f)), 0, inner.width());
    const QRect done(inner.left() + 1, inner.top(), std::max(0, filled - 1), inner.height());
    QLinearGradient gradient(done.topLeft(), done.topRight());
    gradient.setColorAt(0, pal.color(QPalette::Highlight));
    gradient.setColorAt(1, pal.color(QPalette::Inactive, QPalette::Window).darker(115));
    painter.fillRect(done, gradient);
    const QString name = QString::fromUtf8(item.info.name.Text() ? item.info.name.Text() : "");
    const QString shown = painter.fontMetrics().elidedText(name, Qt::ElideRight, inner.width() - 4);
    painter.setPen(pal.color(QPalette::Text));
    painter.drawText(inner.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    // The same name is drawn again in the same place, clipped to the filled part, so its letters
    // change colour where the bar passes beneath them.
    painter.setClipRect(done.intersected(cell));
    painter.setPen(pal.color(QPalette::HighlightedText));
    painter.drawText(inner.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
  }
  // Lifts the clip and the pen before the base draws the cell over the icons and the bar.
  painter.restore();
  CListCtrlAssets::DrawReportItem(painter, cell, row, columnId, selected);
  // Comes last so that it tints the text as well. QRect's right and bottom are the last pixels
  // inside, hence the + 1 to reach the outer edges.
  if (item.DontDownloadError)
    CGantrelApp::DrawTranslucentRect(&painter, Colour{255, 0, 0}, cell.left(), cell.top(), cell.right() + 1,
                                     cell.bottom() + 1, 100);
}

}  // namespace gantrel::qt
