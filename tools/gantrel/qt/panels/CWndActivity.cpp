/*
 * Frames one panel: it paints a caption band with an icon, a title and buttons, and keeps a hosted
 * dialog in the space below. Clicks on the band change the collapsed flag in state_, after which
 * the host lays out the panels again and the dialog is fitted to the result. InstallDialog hands
 * the dialog the panel's dispatcher id, and messages posted to that id arrive in HandleMessage.
 * Saved state is loaded when a dialog is installed and written on destruction. Summaries are made
 * from copies of the list's rows, taken under the list lock.
 */
#include "CWndActivity.h"

#include "CCtrlHomePanel.h"
#include "HostedPanelDialog.h"
#include "PanelHostServices.h"
#include "PanelIcons.h"
#include "app/StringTable.h"
#include "frame/QtAdapters.h"
#include "frame/QtWindowing.h"
#include "lists/AssetListControl.h"
#include "lists/AssetListLock.h"
#include "commands/CommandInFlight.h"
#include "frame/ModalLoop.h"

#include <QAction>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace gantrel::qt {

namespace {

// The caption's margin unit: the title icon starts 4 pixels from the left edge and the open/close
// button ends 4 from the right.
constexpr int kEdge = 2;
constexpr const char* kActionClick = "Action Click";

}  // namespace

CWndActivity::CWndActivity(const PanelFacts& facts, CCtrlHomePanel& host, QWidget* parent)
    : QWidget(parent), facts_(facts), state_(facts), host_(host) {
  SetControlId(this, facts.childId);
  // Without tracking, Qt reports moves only while a button is down, and the caption's buttons
  // would not light up under the pointer.
  setMouseTracking(true);
  windowId_ = QtWindowing::Instance().NewWindowId();
  QtWindowing::Instance().GetDispatcher().Register(windowId_, this);
}

// The id is withdrawn first, so no message is dispatched to a panel half torn down. The dialog is
// deleted through its window, as in InstallDialog.
CWndActivity::~CWndActivity() {
  QtWindowing::Instance().GetDispatcher().Unregister(windowId_);
  SaveState();
  if (dialog_) delete dialog_->Window();
  dialog_ = nullptr;
}

PanelHostServices& CWndActivity::Services() const { return host_.Services(); }

// Takes ownership of the dialog and deletes the one before it; null leaves the panel empty.
void CWndActivity::InstallDialog(HostedPanelDialog* dialog) {
  if (dialog_) delete dialog_->Window();
  dialog_ = dialog;
  if (!dialog_) return;
  QWidget* window = dialog_->Window();
  if (window->parentWidget() != this) window->setParent(this);
  // Makes a dialog window into an embedded child. Qt hides a widget when its flags or parent
  // change, which is why show follows.
  window->setWindowFlags(Qt::Widget);
  dialog_->SetPanel(PanelLink{windowId_, Services().MainWindowId()});
  window->show();
  LoadState();
  dialog_->LoadState();
  // Has to come after LoadState: it reads the collapsed flag and hides again a dialog whose panel
  // was saved closed.
  PlaceDialog();
}

void CWndActivity::PrepareToClose() {
  if (dialog_) dialog_->PrepareToClose();
}

void CWndActivity::SaveState() { state_.SaveState(); }

void CWndActivity::LoadState() { state_.LoadState(); }

std::string CWndActivity::GetTitle() const { return kPanelBaseTitle; }

void CWndActivity::PerformAction() { Services().ShowMessage(kPanelBaseActionText); }

void CWndActivity::SetTitleIcon(int iconId) {
  titleIcon_ = iconId;
  // Repaints only the caption's left end. With icons of 16 that is 32 pixels, and the icon covers
  // 4 to 19.
  update(0, 0, 2 * SmallIcon(), CaptionHeight());
}

// Only the sound depends on what state_ returns; the layout and the scrolling run regardless, so a
// panel already open is still brought into view.
void CWndActivity::Expand() {
  if (const char* sound = state_.Expand()) Services().PlaySound(sound);
  host_.ClearUserSizes();
  host_.Layout();
  // Called directly because a resize event comes only when the size changes, while the dialog's
  // visibility has to follow the flag in either case.
  PlaceDialog();
  host_.BringIntoView(this);
}

void CWndActivity::Toggle() {
  Services().PlaySound(state_.Toggle());
  host_.ClearUserSizes();
  host_.Layout();
  PlaceDialog();
  // Opened, the panel comes into view as one the program opens does.
  if (!state_.collapsed) host_.BringIntoView(this);
  update();
}

int CWndActivity::DialogMinimumHeight() const { return dialog_ ? dialog_->MinimumHeight() : 0; }

// With a caption of 20 and a dialog that needs 90, this is 20 + 90 + 1 = 111. A result of 0 means
// the dialog sets no minimum.
int CWndActivity::LeastHeight() const {
  const int dialog = DialogMinimumHeight();
  // PlaceDialog's room: the caption band above the dialog, one pixel of border below it.
  return dialog > 0 ? CaptionHeight() + dialog + 1 : 0;
}

int CWndActivity::CaptionHeight() const { return host_.Metrics().captionHeight; }

int CWndActivity::SmallIcon() const {
  QtSystemMetrics metrics;
  return metrics.SmallIconSize();
}

// Used for both painting and hit tests. In a panel 260 wide with icons of 16 it starts at 260 - 4
// - 16 = 240.
QRect CWndActivity::OpenCloseButtonRect() const {
  const int s = SmallIcon();
  return QRect(width() - 2 * kEdge - s, (CaptionHeight() - s) / 2, s, s);
}

// Sits just after the title, so it moves with the title's width: icons of 16 and a title of 60 put
// it at 32 + 60 + 4 = 96. The empty rectangle for a collapsed panel or one without an action
// contains no point, so hit tests fail without a check of their own.
QRect CWndActivity::ActionButtonRect() const {
  if (!facts_.hasAction || state_.collapsed) return {};
  const int s = SmallIcon();
  const int textWidth = fontMetrics().horizontalAdvance(QString::fromStdString(GetTitle()));
  return QRect(2 * s + textWidth + 4, (CaptionHeight() - s) / 2, s, s);
}

intptr_t CWndActivity::HandleMessage(const Message& m) {
  if (m.message == WM_PANEL_UPDATE_LIST) UpdateList(static_cast<int>(m.lParam));
  else if (m.message == WM_PANEL_SUMMARY) UpdateSummary();
  return 0;
}

// Returns a reference to one runner shared by the panels, so a caller can put another in its
// place. The result is the chosen entry's number, or 0 when the menu is dismissed.
CWndActivity::MenuRunner& CWndActivity::PopupRunner() {
  static MenuRunner runner = [](QMenu& menu, QPoint at) {
    // The menu's loop is a command in flight: a close that comes while it is open closes it.
    CommandInFlight::Scope open;
    QAction* chosen = ModalLoop::ExecMenu(menu, at);
    return chosen ? chosen->data().toInt() : 0;
  };
  return runner;
}

// Entries are numbered from 1, so choosing names[2] yields 3 and 0 stays free for no choice. A
// current index outside the list, such as -1, ticks nothing. An empty list shows a single disabled
// line.
void CWndActivity::BuildNameMenu(QMenu& menu, const std::vector<std::string>& names, int current,
                                 uint32_t emptyTextId) {
  if (names.empty()) {
    QAction* none = menu.addAction(QString::fromStdString(LoadString(emptyTextId)));
    none->setData(0);
    none->setEnabled(false);
    return;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    QAction* action = menu.addAction(QString::fromStdString(names[i]));
    action->setData(static_cast<int>(i + 1));
    if (static_cast<int>(i) == current) {
      action->setCheckable(true);
      action->setChecked(true);
    }
  }
}

int CWndActivity::RunNameMenu(const std::vector<std::string>& names, int current, uint32_t emptyTextId) {
  QMenu menu(this);
  BuildNameMenu(menu, names, current, emptyTextId);
  const QRect button = ActionButtonRect();
  // Opens under the action button, or at the caption's lower left when that button is not shown.
  return PopupRunner()(menu, mapToGlobal(button.isEmpty() ? QPoint(0, CaptionHeight()) : button.bottomLeft()));
}

void CWndActivity::RepaintList() {
  AssetListControl* list = dialog_ ? dialog_->PanelList() : nullptr;
  if (!list) return;
  list->UpdateItemCount();
  if (auto* widget = dynamic_cast<QWidget*>(list)) {
    widget->update();
    // The children are updated too, because the rows may be painted by a view inside the list
    // widget.
    for (QWidget* child : widget->findChildren<QWidget*>()) child->update();
  }
}

std::vector<PanelRow> CWndActivity::SummaryRows() const {
  std::vector<PanelRow> rows;
  AssetListControl* list = dialog_ ? dialog_->PanelList() : nullptr;
  if (!list) return rows;
  // Held across the count and the loop, so that the indexes stay valid; the caller gets plain
  // copies and needs no lock.
  AssetListGuard guard;
  const int count = list->GetCount();
  rows.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const CContentLabelItem* item = list->GetItem(i);
    if (!item) continue;
    // A row whose look-up failed waits for a retry, not for a look-up under way: it does not
    // keep the panel's buttons disabled.
    rows.push_back(PanelRow{item->info.size, item->Checked, item->NeedsDependantLookup && !item->LookupFailed});
  }
  return rows;
}

// Leaves one pixel of border at the left, right and bottom. A panel of 260 by 111 with a caption
// of 20 gives the dialog 258 by 90, the reverse of LeastHeight's sum. The clamps keep the size
// from going negative when the panel is no higher than its caption.
void CWndActivity::PlaceDialog() {
  if (!dialog_) return;
  QWidget* window = dialog_->Window();
  const int h = CaptionHeight();
  window->setGeometry(1, h, std::max(0, width() - 2), std::max(0, height() - 1 - h));
  window->setVisible(!state_.collapsed);
}

void CWndActivity::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceDialog();
}

void CWndActivity::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  const int h = CaptionHeight();
  const int s = SmallIcon();
  p.fillRect(rect(), pal.color(QPalette::Button));
  const QRect band(0, 0, width(), h);
  QLinearGradient gradient(0, 0, 0, h);
  if (state_.collapsed) {
    gradient.setColorAt(0, pal.color(QPalette::Mid));
    gradient.setColorAt(1, pal.color(QPalette::Shadow));
  } else {
    gradient.setColorAt(0, pal.color(QPalette::Inactive, QPalette::Highlight).lighter(130));
    gradient.setColorAt(1, pal.color(QPalette::Active, QPalette::Highlight));
  }
  p.fillRect(band.adjusted(1, 1, -1, -1), gradient);
  p.setPen(pal.color(QPalette::Dark));
  p.drawRect(band.adjusted(0, 0, -1, -1));

  p.drawPixmap(2 * kEdge, (h - s) / 2, PanelIconPixmap(titleIcon_, s));
  p.setPen(pal.color(QPalette::HighlightedText));
  const QString title = QString::fromStdString(GetTitle());
  p.drawText(QRect(2 * s, 0, width() - 3 * s, h), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
  const QRect action = ActionButtonRect();
  if (!action.isEmpty())
    p.drawPixmap(action.topLeft(), PanelIconPixmap(overAction_ ? kIconActionHover : kIconAction, s));
  const int openClose = state_.collapsed ? (overOpenClose_ ? kIconPanelCollapsedHover : kIconPanelCollapsed)
                                         : (overOpenClose_ ? kIconPanelOpenHover : kIconPanelOpen);
  p.drawPixmap(OpenCloseButtonRect().topLeft(), PanelIconPixmap(openClose, s));
}

void CWndActivity::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const bool overOpenClose = OpenCloseButtonRect().contains(at);
  const bool overAction = ActionButtonRect().contains(at);
  setCursor(overOpenClose || overAction ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // Moves come in quick succession, so the caption is repainted only when the pointer enters or
  // leaves a button.
  if (overOpenClose != overOpenClose_ || overAction != overAction_) {
    overOpenClose_ = overOpenClose;
    overAction_ = overAction;
    update(0, 0, width(), CaptionHeight());
  }
  QWidget::mouseMoveEvent(event);
}

void CWndActivity::leaveEvent(QEvent* event) {
  // No further move arrives once the pointer is outside, so the highlights have to be cleared
  // here.
  overOpenClose_ = overAction_ = false;
  unsetCursor();
  update(0, 0, width(), CaptionHeight());
  QWidget::leaveEvent(event);
}

void CWndActivity::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const QPoint at = event->position().toPoint();
  // Tested first, so it wins where a long title pushes the action button beneath it.
  if (OpenCloseButtonRect().contains(at)) {
    Toggle();
  } else if (ActionButtonRect().contains(at)) {
    Services().PlaySound(kActionClick);
    PerformAction();
  }
}

void CWndActivity::mouseDoubleClickEvent(QMouseEvent* event) {
  // The whole caption band responds: with a height of 20, y from 0 up to but not including 20.
  if (event->button() == Qt::LeftButton && event->position().y() < CaptionHeight()) Toggle();
}

}  // namespace gantrel::qt
