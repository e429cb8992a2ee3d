#pragma once
// The main frame's menus, tool bar and keys built from the program's command table: thin actions
// that carry their command ids and hand them to the command router. A menu's entries are
// updated by the router's rules when it opens, the tool bar's on the frame's update tick, and a
// key runs its command only when the focus is in the frame's main area and the command is
// enabled.
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <functional>
#include <map>
#include <vector>

#include "commands/CommandRouter.h"
#include "frame/Menu.h"

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace gantrel::qt {

// The image of a tool-bar command, drawn by the program (16 x 16 in menus, 32 x 32 on the bar).
QIcon CommandIcon(int id, int size);
// The check mark of checked menu entries without an image of their own, `size` pixels square.
QPixmap CheckMarkImage(int size);
// The images of the ids (0 for a separator: no image) side by side on pure green, the mask
// colour of the bars' image strips.
QImage CommandImageStrip(const std::vector<int>& ids, int size);

// A Qt menu of a menu's items; with a router, choosing an entry runs its command and opening
// the menu applies the rules to its entries. Entries carry their command id as data.
QMenu* BuildQMenu(const Menu& menu, QWidget* parent, CommandRouter* router);

// Shows popup `index` of the numbered menu at the global position and answers the command
// chosen (0 for none). Entries for which `keep` answers false are left out; with `states`, the
// entries it handles are enabled and checked by its rules.
int TrackProgramPopup(int resource, int index, const QPoint& at, QWidget* parent,
                      const std::function<bool(int)>& keep = nullptr, CommandStates* states = nullptr);

// Applies the rules of `states` again to the entries of these commands in every menu shown now
// (the frame's menu bar's popup, the context menus), as when the menu opened: for a state that
// changed while the menu stayed open.
void UpdateShownMenus(CommandStates& states, const std::vector<int>& ids);

class CommandActions : public QObject {
 public:
  explicit CommandActions(CommandRouter& router) : router_(router) {}

  // The main menu's popups on the frame's menu bar.
  void BuildMenuBar(QMenuBar* bar);
  // The tool bar, its buttons in the table's order.
  QToolBar* BuildToolBar(QWidget* parent);
  // Applies the rules to the tool-bar buttons.
  void UpdateToolBar();
  // The asset context menu (kept; its rules run each time it opens).
  QMenu* ContextMenu(QWidget* parent);

  // Takes the frame's keys from the application's event stream; `area` tells where a widget
  // with the focus lies.
  void InstallKeys(QWidget* frame, std::function<KeyFocus(QWidget* focus)> area);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CommandRouter& router_;
  std::map<int, QAction*> toolActions_;
  QMenu* context_ = nullptr;
  QWidget* frame_ = nullptr;
  std::function<KeyFocus(QWidget*)> area_;
};

}  // namespace gantrel::qt
