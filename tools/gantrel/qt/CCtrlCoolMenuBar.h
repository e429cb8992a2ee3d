#pragma once
// The frame's menu bar: the menu's top-level items as flat buttons that drop the program's
// popups, with the keys and the mouse moving between them while a popup is open.
#include "CCtrlCoolBar.h"
#include "CoolMenuBar.h"
#include "Dispatcher.h"

class QMenu;

namespace gantrel::qt {

class CCtrlCoolMenuBar : public CCtrlCoolBar, public MessageTarget {
 public:
  explicit CCtrlCoolMenuBar(QWidget* parent = nullptr);
  ~CCtrlCoolMenuBar() override;

  CoolMenuBar& MenuModel() { return *static_cast<CoolMenuBar*>(model_.get()); }
  void SetMenu(Menu* menu);
  bool OpenByMnemonic(char ch) { return MenuModel().OpenByMnemonic(ch); }
  // The popup open now, or null.
  QMenu* OpenPopupMenu() const { return popup_; }

  intptr_t HandleMessage(const Message& m) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int RunPopup(Menu& submenu, const Rect& exclusion);
  void HoverTimer(bool on);

  uint32_t windowId_;
  QMenu* popup_ = nullptr;
};

}  // namespace gantrel::qt
