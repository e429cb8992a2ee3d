/*
 * Runs the popups of a menu bar while the CoolMenuBar model decides which one opens and when it
 * closes. The model starts a popup through RunPopup, which blocks in the menu's loop; meanwhile
 * the event filter offers the popup's keys and mouse events to the model first. To end a popup the
 * model calls the cancel handler, which closes it and lets RunPopup return. popup_ is set only
 * during that run.
 */
#include "CCtrlCoolMenuBar.h"

#include "CCoolMenu.h"
#include "QtWindowing.h"
#include "commands/CommandInFlight.h"
#include "ModalLoop.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace gantrel::qt {

// MenuModel casts without a check, so the model built here must be a CoolMenuBar.
CCtrlCoolMenuBar::CCtrlCoolMenuBar(QWidget* parent)
    : CCtrlCoolBar(std::make_unique<CoolMenuBar>(SharedMetrics()), parent),
      windowId_(QtWindowing::Instance().NewWindowId()) {
  CoolMenuBar& m = MenuModel();
  QtWindowing& services = QtWindowing::Instance();
  services.GetDispatcher().Register(windowId_, this);
  m.SetOwner(&services.GetDispatcher(), 0);
  m.SetWindowId(windowId_);
  m.SetPopupRunner([this](Menu& submenu, const Rect& exclusion) { return RunPopup(submenu, exclusion); });
  m.SetCancelMenu([this] {
    if (popup_) popup_->close();
  });
  m.SetClientToScreen([this](Point p) {
    QPoint q = mapToGlobal(QPoint(p.x, p.y));
    return Point{q.x(), q.y()};
  });
  m.SetHoverTimer([this](bool on) { HoverTimer(on); });
}

CCtrlCoolMenuBar::~CCtrlCoolMenuBar() {
  // The timer's callback and the dispatcher's entry both point to this object, so both must go
  // before it does.
  QtWindowing::Instance().Timers().KillWindowTimers(windowId_);
  QtWindowing::Instance().GetDispatcher().Unregister(windowId_);
}

void CCtrlCoolMenuBar::SetMenu(Menu* menu) {
  MenuModel().SetMenu(menu);
  updateGeometry();
  update();
}

void CCtrlCoolMenuBar::HoverTimer(bool on) {
  TimerService& timers = QtWindowing::Instance().Timers();
  if (!on) {
    timers.KillTimer(windowId_, CoolMenuBar::kHoverTimer);
    return;
  }
  timers.SetTimer(windowId_, CoolMenuBar::kHoverTimer, CoolMenuBar::kHoverPeriodMs,
                  [this](uint32_t id) { HandleMessage({WM_TIMER, id, 0}); });
}

intptr_t CCtrlCoolMenuBar::HandleMessage(const Message& m) {
  if (m.message != WM_TIMER) return 0;
  // The timer message brings no position, so the cursor is read directly.
  QPoint cursor = mapFromGlobal(QCursor::pos());
  model_->SetClientRect({0, 0, width(), height()});
  if (MenuModel().OnTimer(static_cast<uint32_t>(m.wParam), {cursor.x(), cursor.y()}, rect().contains(cursor),
                          window()->isEnabled()))
    update();
  return 0;
}

void CCtrlCoolMenuBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return CCtrlCoolBar::mousePressEvent(event);
  QPoint p = event->position().toPoint();
  model_->SetClientRect({0, 0, width(), height()});
  model_->OnMouseMove({p.x(), p.y()}, false);
  if (MenuModel().OnMenuLButtonDown({p.x(), p.y()}) != MouseUse::Used) event->ignore();
  update();
}

// Answers the chosen entry's command, or 0 when the popup is dismissed. The init callback must run
// before BuildPopup, which builds from the submenu's states.
int CCtrlCoolMenuBar::RunPopup(Menu& submenu, const Rect& exclusion) {
  if (popupInit_) popupInit_(submenu);
  CCoolMenu& menus = CCoolMenu::Instance();
  QMenu* popup = menus.BuildPopup(submenu, this);
  popup_ = popup;
  popup->installEventFilter(this);
  // The highlighted entry's command prompt to the status bar, in the popup and its submenus.
  const auto highlighted = [this](QAction* action) {
    MenuModel().OnEntryHighlighted(action ? action->property("gantrelCommand").toInt() : 0);
  };
  QObject::connect(popup, &QMenu::hovered, this, highlighted);
  for (QMenu* sub : popup->findChildren<QMenu*>()) QObject::connect(sub, &QMenu::hovered, this, highlighted);
  CCoolMenu::AnnouncePopup(exclusion.left, exclusion.bottom, exclusion.Width());
  // Paints at once, before the nested loop starts.
  repaint();
  // The menu's loop is a command in flight: a close that comes while it is open closes it.
  QAction* chosen = nullptr;
  {
    // The scope ends with the menu's loop, before the command goes back to the model.
    CommandInFlight::Scope open;
    chosen = ModalLoop::ExecMenu(*popup, QPoint(exclusion.left, exclusion.bottom));
  }
  int command = chosen ? chosen->property("gantrelCommand").toInt() : 0;
  // Cleared first, so that the filter and the cancel handler no longer reach the old popup;
  // deleteLater then waits for the event loop, as handlers of the popup may still be running.
  popup_ = nullptr;
  popup->deleteLater();
  repaint();
  return command;
}

bool CCtrlCoolMenuBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched != popup_) return CCtrlCoolBar::eventFilter(watched, event);
  CoolMenuBar& m = MenuModel();
  model_->SetClientRect({0, 0, width(), height()});
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      QAction* active = popup_->activeAction();
      // Right on an entry with a submenu opens the submenu, as in any menu.
      if (key->key() == Qt::Key_Right && active && active->menu()) return false;
      int code = key->key() == Qt::Key_Escape ? key::Escape
                 : key->key() == Qt::Key_Left ? key::Left
                 : key->key() == Qt::Key_Right ? key::Right
                                               : 0;
      // Returning true keeps the key from the popup; other keys give code 0 and stay with it.
      return code && m.FilterKey(code);
    }
    case QEvent::MouseMove: {
      // The filter needs bar coordinates, while the event's local position is relative to the
      // popup.
      QPoint p = mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
      if (m.FilterMouseMove({p.x(), p.y()})) {
        update();
        return true;
      }
      return false;
    }
    case QEvent::MouseButtonPress: {
      QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
      // A popup is a top-level window, so its geometry is in screen coordinates like the point.
      bool overMenu = popup_->geometry().contains(global);
      QPoint p = mapFromGlobal(global);
      if (m.FilterLButtonDown({p.x(), p.y()}, overMenu)) {
        update();
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}

}  // namespace gantrel::qt
