/*
 * Builds Qt menus, a tool bar and a key filter over one set of command ids, so that an entry, a
 * button and a key for the same command meet in the router. Each action built here keeps its id as
 * data, and the code that refreshes or runs entries reads it back from there. States are asked for
 * when needed: menus built with a router ask as they open, the tool bar when UpdateToolBar is
 * called. TrackProgramPopup is the exception: it runs nothing itself and hands the chosen id to
 * its caller.
 */
#include "CommandActions.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QToolBar>
#include <algorithm>

#include "commands/CommandTable.h"
#include "commands/CommandInFlight.h"
#include "frame/ModalLoop.h"

namespace gantrel::qt {

namespace {

// Each command's image: a rounded tile in a colour of its own with the first letter of its
// tool tip.
QPixmap DrawCommandImage(int id, int size) {
  QPixmap image(size, size);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Multiplying by 47 spreads neighbouring ids round the colour wheel: id 10 gives 470 % 360 =
  // 110, id 11 gives 157. As 47 and 360 share no factor, positive ids less than 360 apart get
  // different hues.
  const int hue = (id * 47) % 360;
  // The half-pixel inset puts the centre of the one-pixel outline in the middle of the edge
  // pixels, so it is neither cut off nor smeared over two.
  const QRectF tile(0.5, 0.5, size - 1.0, size - 1.0);
  p.setPen(QColor::fromHsv(hue, 160, 110));
  p.setBrush(QColor::fromHsv(hue, 110, 230));
  p.drawRoundedRect(tile, size / 5.0, size / 5.0);
  const std::string tip = CommandTooltip(id);
  QFont font = p.font();
  font.setBold(true);
  font.setPixelSize(size * 5 / 8);
  p.setFont(font);
  p.setPen(QColor::fromHsv(hue, 200, 70));
  p.drawText(tile, Qt::AlignCenter, tip.empty() ? QString("?") : QString(QChar(tip[0])));
  return image;
}

bool HasImage(int id) {
  for (int button : ToolBarButtons(kMainToolBar))
    if (button == id) return true;
  return false;
}

void ApplyState(QAction* action, const CommandState& state) {
  action->setEnabled(state.enabled);
  // Once an action has been checkable it stays so: a check of 1 followed by 0 leaves it unticked
  // but checkable. This must come before setChecked, which does nothing on an action that is not
  // checkable. Setting the tick emits toggled, not triggered, so no command runs.
  action->setCheckable(state.check != 0 || action->isCheckable());
  action->setChecked(state.check == 1);
}

// The Windows key code of a Qt key, 0 for keys the table does not use.
int KeyCode(int qtKey) {
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
  switch (qtKey) {
    case Qt::Key_Tab: return vk::Tab;
    case Qt::Key_Delete: return vk::Delete;
    case Qt::Key_F5: return vk::F5;
    case Qt::Key_F7: return vk::F7;
    default: return 0;
  }
}

}  // namespace

QIcon CommandIcon(int id, int size) { return QIcon(DrawCommandImage(id, size)); }

QPixmap CheckMarkImage(int size) {
  QPixmap image(size, size);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(20, 20, 20), std::max(2.0, size / 8.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPointF tick[] = {{size * 0.22, size * 0.52}, {size * 0.42, size * 0.72}, {size * 0.78, size * 0.28}};
  p.drawPolyline(tick, 3);
  return image;
}

QImage CommandImageStrip(const std::vector<int>& ids, int size) {
  int count = 0;
  for (int id : ids) count += id != 0;
  // Separators take no room: ids {5, 0, 9} at size 16 give a strip 32 wide, with 9 starting at x =
  // 16. With no images the strip is still one tile wide, as a QImage of zero width would be null.
  QImage strip(std::max(count, 1) * size, size, QImage::Format_RGB32);
  strip.fill(QColor(0, 255, 0));
  int at = 0;
  for (int id : ids) {
    if (id == 0) continue;
    // Pixels more than half covered become opaque; the rest stay the mask colour.
    const QImage image = DrawCommandImage(id, size).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const QRgb pixel = image.pixel(x, y);
        if (qAlpha(pixel) >= 128) strip.setPixel(at * size + x, y, qRgb(qRed(pixel), qGreen(pixel), qBlue(pixel)));
      }
    ++at;
  }
  return strip;
}

QMenu* BuildQMenu(const Menu& menu, QWidget* parent, CommandRouter* router) {
  auto* qmenu = new QMenu(parent);
  for (const MenuItem& item : menu.Items()) {
    if (item.IsSeparator()) {
      qmenu->addSeparator();
    } else if (item.submenu) {
      // The submenu is a child of this menu and goes with it. It is built with the same router, so
      // it refreshes its own entries when it opens.
      QMenu* sub = BuildQMenu(*item.submenu, qmenu, router);
      sub->setTitle(QString::fromStdString(item.text));
      qmenu->addMenu(sub);
    } else {
      const std::string key = AcceleratorText(item.id);
      // The key is shown beside the entry; the frame's key filter runs it.
      QAction* action = qmenu->addAction(QString::fromStdString(key.empty() ? item.text : item.text + "\t" + key));
      action->setData(item.id);
      action->setStatusTip(QString::fromStdString(CommandPrompt(item.id)));
      if (HasImage(item.id)) action->setIcon(CommandIcon(item.id, 16));
      if (router) {
        const int id = item.id;
        // The menu is the connection's context, so the connection ends with it; the router is held
        // by plain pointer and must outlive the menu.
        QObject::connect(action, &QAction::triggered, qmenu, [router, id] { router->Execute(id); });
      }
    }
  }
  if (router) {
    QObject::connect(qmenu, &QMenu::aboutToShow, qmenu, [qmenu, router] {
      for (QAction* action : qmenu->actions())
        if (!action->isSeparator() && !action->menu()) ApplyState(action, router->StateOf(action->data().toInt()));
    });
  }
  return qmenu;
}

void UpdateShownMenus(CommandStates& states, const std::vector<int>& ids) {
  // Each popup shown is a window of its own, its submenus too.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* menu = qobject_cast<QMenu*>(window);
    if (!menu || !menu->isVisible()) continue;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator() || action->menu()) continue;
      // The frame's menus carry the id as a property, the others as the action's data.
      const QVariant property = action->property("gantrelCommand");
      const int id = property.isValid() ? property.toInt() : action->data().toInt();
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) continue;
      CommandState state;
      // Only the enabled state is set here, not the tick. A command that `states` does not handle
      // is greyed, whereas TrackProgramPopup leaves such an entry as built.
      const bool handled = states.UpdateCommand(id, state);
      action->setEnabled(handled && state.enabled);
    }
  }
}

int TrackProgramPopup(int resource, int index, const QPoint& at, QWidget* parent,
                      const std::function<bool(int)>& keep, CommandStates* states) {
  std::unique_ptr<Menu> menu = LoadProgramMenu(resource);
  Menu* popup = menu ? menu->Submenu(index) : nullptr;
  if (!popup) return 0;
  // Walking from the end keeps the indexes still to visit valid: removing entry 2 of 4 moves entry
  // 3 down, and that one has been asked about already.
  if (keep)
    for (int i = popup->Count() - 1; i >= 0; --i)
      if (!popup->Items()[static_cast<size_t>(i)].IsSeparator() && !keep(popup->Items()[static_cast<size_t>(i)].id))
        popup->Remove(i);
  // Without a router no entry runs its command, so the caller alone acts on the id returned.
  std::unique_ptr<QMenu> qmenu(BuildQMenu(*popup, parent, nullptr));
  if (states)
    for (QAction* action : qmenu->actions()) {
      if (action->isSeparator() || action->menu()) continue;
      CommandState state;
      if (states->UpdateCommand(action->data().toInt(), state)) ApplyState(action, state);
    }
  // The menu's loop is a command in flight: a close that comes while it is open closes it.
  CommandInFlight::Scope open;
  QAction* chosen = ModalLoop::ExecMenu(*qmenu, at);
  // The id is read while `qmenu` still owns the chosen action.
  return chosen ? chosen->data().toInt() : 0;
}

void CommandActions::BuildMenuBar(QMenuBar* bar) {
  std::unique_ptr<Menu> menu = LoadProgramMenu(kMainMenu);
  for (const MenuItem& item : menu->Items()) {
    QMenu* popup = BuildQMenu(*item.submenu, bar, &router_);
    popup->setTitle(QString::fromStdString(item.text));
    bar->addMenu(popup);
  }
}

QToolBar* CommandActions::BuildToolBar(QWidget* parent) {
  auto* bar = new QToolBar(parent);
  bar->setObjectName("127");
  bar->setIconSize(QSize(32, 32));
  for (int id : ToolBarButtons(kMainToolBar)) {
    if (id == 0) {
      bar->addSeparator();
      continue;
    }
    QAction* action = bar->addAction(CommandIcon(id, 32), QString::fromStdString(CommandTooltip(id)));
    action->setData(id);
    action->setStatusTip(QString::fromStdString(CommandPrompt(id)));
    QObject::connect(action, &QAction::triggered, bar, [this, id] { router_.Execute(id); });
    // UpdateToolBar goes through these plain pointers, so the bar must live as long as updates are
    // made. Were an id listed twice, only its last button would be kept here and updated.
    toolActions_[id] = action;
  }
  return bar;
}

void CommandActions::UpdateToolBar() {
  for (auto& [id, action] : toolActions_) ApplyState(action, router_.StateOf(id));
}

QMenu* CommandActions::ContextMenu(QWidget* parent) {
  // Built on the first call only: the menu belongs to that call's parent, and the parent given
  // later is ignored.
  if (!context_) {
    std::unique_ptr<Menu> menu = LoadProgramMenu(kAssetContextMenu);
    context_ = BuildQMenu(*menu->Submenu(0), parent, &router_);
  }
  return context_;
}

void CommandActions::InstallKeys(QWidget* frame, std::function<KeyFocus(QWidget*)> area) {
  frame_ = frame;
  area_ = std::move(area);
  qApp->installEventFilter(this);
}

bool CommandActions::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !frame_) return false;
  // The application's filter sees the same press at the native window object and again at each
  // parent it climbs to when a widget ignores it; without the focus test a command could run more
  // than once.
  auto* widget = qobject_cast<QWidget*>(watched);
  // Each key press is seen once, at the widget it is sent to.
  if (!widget || widget != QApplication::focusWidget()) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  const int code = KeyCode(key->key());
  if (code == 0) return false;
  const Qt::KeyboardModifiers mods = key->modifiers();
  // Focus in another window counts as OtherDialog without asking `area_`; within the frame's
  // window a missing `area_` means the main area.
  KeyFocus focus = KeyFocus::OtherDialog;
  if (widget->window() == frame_->window()) focus = area_ ? area_(widget) : KeyFocus::MainArea;
  // A non-zero answer swallows the press, so the focused widget never gets it; on zero it goes on
  // as usual.
  return router_.OnKey(code, mods & Qt::ControlModifier, mods & Qt::ShiftModifier, mods & Qt::AltModifier, focus) != 0;
}

}  // namespace gantrel::qt
