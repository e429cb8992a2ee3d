/*
 * Feeds Qt's events to a CoolBar model and repaints when the model reports a change. The model
 * answers through three handlers set in the constructor, for relayout, overflow and prompts.
 * Pixmaps live in images_ while their sizes, indexes and command mapping live in the model's
 * resources, so both sides must grow together and in the same order. Painting also places the
 * child controls, since the cells they sit in come from drawing the items.
 */
#include "CCtrlCoolBar.h"

#include "QtWindowing.h"
#include "commands/CommandTable.h"
#include "commands/CommandInFlight.h"
#include "ModalLoop.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusTipEvent>
#include <QToolTip>

#include <algorithm>

namespace gantrel::qt {

QtTextMetrics& CCtrlCoolBar::SharedMetrics() {
  static QtTextMetrics metrics;
  return metrics;
}

CCtrlCoolBar::CCtrlCoolBar(QWidget* parent) : CCtrlCoolBar(std::make_unique<CoolBar>(SharedMetrics()), parent) {}

// Takes over a ready-made model, so a derived bar can bring its own kind, as the menu bar does
// with CoolMenuBar.
CCtrlCoolBar::CCtrlCoolBar(std::unique_ptr<CoolBar> model, QWidget* parent) : QWidget(parent), model_(std::move(model)) {
  // Without tracking, Qt sends moves only while a button is held, and no button would turn hot
  // under the pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  // This promises Qt that each paint covers the whole widget; the fillRect in paintEvent keeps the
  // promise.
  setAttribute(Qt::WA_OpaquePaintEvent);
  model_->SetRelayoutHandler([this] { updateGeometry(); });
  model_->SetOverflowHandler([this](const std::vector<int>& held, const Rect& chevron) { ShowOverflow(held, chevron); });
  model_->SetPromptHandler([this](const std::string& prompt) { ShowPrompt(prompt); });
}

void CCtrlCoolBar::ShowPrompt(const std::string& prompt) {
  // Up to the frame, whose status bar shows it; an empty one gives the status line back.
  QStatusTipEvent tip(QString::fromStdString(prompt));
  // sendEvent returns only after the event is handled, so the event may live on the stack.
  QCoreApplication::sendEvent(this, &tip);
}

void CCtrlCoolBar::ShowOverflow(const std::vector<int>& held, const Rect& chevron) {
  // The buttons that did not fit, as a menu below the chevron; the chosen one sends its command.
  QMenu menu(this);
  for (int index : held) {
    const CCoolBarItem* item = model_->GetItem(index);
    std::string text = model_->ItemText(index);
    if (text.empty()) text = CommandTooltip(item->Id());
    QAction* action = menu.addAction(QString::fromStdString(text));
    if (const QPixmap* image = images_.Image(item->ImageIndex())) action->setIcon(*image);
    action->setEnabled(item->IsEnabled());
    // The action carries the item's index, not its command id, because ItemPrompt and SendCommand
    // both take an index.
    action->setData(index);
  }
  // A held button's prompt shows while its entry is highlighted, as it does on the bar.
  QObject::connect(&menu, &QMenu::hovered, this,
                   [this](QAction* action) { ShowPrompt(model_->ItemPrompt(action->data().toInt())); });
  // This only schedules a repaint; it is carried out once the menu's own loop runs.
  update();
  // The menu's loop is a command in flight: a close that comes while it is open closes it.
  CommandInFlight::Scope open;
  QAction* chosen = ModalLoop::ExecMenu(menu, mapToGlobal(QPoint(chevron.left, chevron.bottom)));
  ShowPrompt("");
  // A menu dismissed without a choice gives null, and no command is sent.
  if (chosen) model_->SendCommand(chosen->data().toInt());
  update();
}

CCtrlCoolBar::~CCtrlCoolBar() = default;

bool CCtrlCoolBar::Create(QWidget* parent, int controlId, uint32_t owner) {
  // setParent hides a widget, so a bar that changes parent here has to be shown again.
  if (parent && parentWidget() != parent) setParent(parent);
  model_->SetControlId(controlId);
  SetControlId(this, controlId);
  model_->SetOwner(&QtWindowing::Instance().GetDispatcher(), owner);
  return true;
}

void CCtrlCoolBar::SetHeight(int height, bool fullWidth) {
  model_->SetHeight(height, fullWidth);
  updateGeometry();
}

void CCtrlCoolBar::SetAvailableWidth(int width) {
  // Negative widths count as 0: with 0 already set, a call with -5 returns here and the frame is
  // not asked for a new layout.
  if (model_->AvailableWidth() == std::max(width, 0)) return;
  model_->SetAvailableWidth(width);
  updateGeometry();
  update();
}

void CCtrlCoolBar::SetBoldText(bool on) {
  model_->SetBoldText(on);
  update();
}

bool CCtrlCoolBar::AddImages(const QImage& strip, const std::vector<int>& buttonIds) {
  if (strip.isNull()) return false;
  CoolBarResources& r = model_->Resources();
  // The first strip fixes the image size as a square of its height, so a strip 16 high gives 16 by
  // 16; later strips are cut at the width already set.
  if (r.ImageCount() == 0) r.SetImageSize(strip.height(), strip.height());
  int count = images_.AddStrip(strip, r.ImageWidth());
  r.AddImages(count, buttonIds);
  return count > 0;
}

int CCtrlCoolBar::AddIcon(int commandId, const QPixmap& icon) {
  // The pixmap and the model's entry must be added as a pair, because the index the model answers
  // is used to look up the pixmap in images_.
  images_.Add(icon);
  return model_->Resources().AddIcon(commandId);
}

int CCtrlCoolBar::AddImage(const QPixmap& image) {
  images_.Add(image);
  return model_->Resources().AddImage();
}

bool CCtrlCoolBar::LoadToolBar(const std::vector<int>& buttonIds) {
  model_->AddButtons(buttonIds);
  Relayout();
  return true;
}

// Asks for no layout or repaint itself; call Relayout once the items are added.
CCoolBarItem& CCtrlCoolBar::AddItem(int id, int width, int height, int image) {
  return model_->AddItem(id, width, height, image);
}

void CCtrlCoolBar::RemoveAllItems() {
  model_->RemoveAllItems();
  update();
}

void CCtrlCoolBar::AddChildControl(QWidget* control, int id) {
  // The bar becomes the control's owner through Qt. children_ keeps a bare pointer, so the control
  // must not be deleted while the bar still uses it.
  control->setParent(this);
  children_.push_back({id, control});
  model_->AddChildControl(id);
}

void CCtrlCoolBar::Relayout() {
  model_->Relayout();
  update();
}

void CCtrlCoolBar::OnUpdateCmdUI(CommandStates& states) {
  // The update pass runs whenever the event loop goes idle: a repaint here when nothing
  // changed would keep the loop, and the display, busy for ever.
  if (model_->OnUpdateCmdUI(states)) update();
}

QSize CCtrlCoolBar::sizeHint() const {
  BarSize size = model_->CalcFixedLayout(false);
  return {size.width, size.height};
}

void CCtrlCoolBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QtPainter p(painter, &images_);
  Rect client{0, 0, width(), height()};
  QWidget* focus = focusWidget();
  int focused = 0;
  // isAncestorOf also catches focus on a widget inside the control; with no match the id stays 0.
  for (const auto& [id, child] : children_)
    if (child == focus || child->isAncestorOf(focus)) focused = id;
  model_->SetFocusedChild(focused);
  model_->SetClientRect(client);
  painter.fillRect(rect(), ToQColor(CurrentCoolPalette().face));
  PlaceChildren(model_->DrawItems(p, client, false));
  // Comes last so that a derived bar draws over the items.
  PaintExtra(p, client);
}

// Expects one cell per item, in item order. A control whose id no visible item carries is hidden.
// Geometry and visibility are touched only when they differ, because this runs inside every paint.
void CCtrlCoolBar::PlaceChildren(const std::vector<Rect>& cells) {
  for (const auto& [id, child] : children_) {
    bool shown = false;
    for (int i = 0; i < model_->GetItemCount(); ++i) {
      CCoolBarItem* item = model_->GetItem(i);
      if (item->ChildControlId() != id || !item->IsVisible()) continue;
      QRect cell = ToQRect(cells[static_cast<size_t>(i)]);
      if (child->geometry() != cell) child->setGeometry(cell);
      shown = true;
    }
    if (child->isVisible() != shown) child->setVisible(shown);
  }
}

void CCtrlCoolBar::mouseMoveEvent(QMouseEvent* event) {
  QPoint p = event->position().toPoint();
  model_->SetClientRect({0, 0, width(), height()});
  if (model_->OnMouseMove({p.x(), p.y()}, event->buttons() & Qt::LeftButton)) update();
}

void CCtrlCoolBar::mousePressEvent(QMouseEvent* event) {
  QPoint p = event->position().toPoint();
  model_->SetClientRect({0, 0, width(), height()});
  if (event->button() == Qt::RightButton) {
    if (model_->OnRButtonDown()) update();
    // Ignoring the event lets Qt offer it to the parent widget.
    event->ignore();
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  // A click on the bar itself takes the focus away from a child control.
  if (focusWidget() && focusWidget() != this && isAncestorOf(focusWidget())) setFocus();
  // Gives the model the press position first, even if no move event came before the press.
  model_->OnMouseMove({p.x(), p.y()}, false);
  if (model_->OnLButtonDown({p.x(), p.y()}) == MouseUse::Used)
    update();
  else
    event->ignore();
}

void CCtrlCoolBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  QPoint p = event->position().toPoint();
  model_->SetClientRect({0, 0, width(), height()});
  // The button is still reported as held here; OnLButtonUp then ends the press.
  model_->OnMouseMove({p.x(), p.y()}, true);
  if (model_->OnLButtonUp({p.x(), p.y()}) != MouseUse::Used) event->ignore();
  update();
}

void CCtrlCoolBar::leaveEvent(QEvent*) {
  // The point (-1, -1) lies outside the client area, so no item is under the pointer any more.
  if (model_->OnMouseMove({-1, -1}, false)) update();
}

void CCtrlCoolBar::keyPressEvent(QKeyEvent* event) {
  int code = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ? key::Return
             : event->key() == Qt::Key_Escape                               ? key::Escape
                                                                            : 0;
  // Code 0 means a key the model is not asked about; such keys, and those it declines, take Qt's
  // normal way.
  if (code && model_->OnKeyDown(code)) return;
  QWidget::keyPressEvent(event);
}

bool CCtrlCoolBar::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    Rect item;
    std::string tip = model_->ToolTipAt({help->pos().x(), help->pos().y()}, nullptr, &item);
    if (tip.empty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), QString::fromStdString(tip), this, ToQRect(item));
    return true;
  }
  return QWidget::event(event);
}

}  // namespace gantrel::qt
