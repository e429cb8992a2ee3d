#pragma once
// The frame's menu bar: the menu's top-level items as flat buttons that drop the program's
// popups, with the keys and the mouse moving between them while a popup is open.
#include "CCtrlCoolBar.h"
#include "frame/CoolMenuBar.h"
#include "frame/Dispatcher.h"

#include <functional>

class QMenu;

namespace gantrel::qt {

class CCtrlCoolMenuBar : public CCtrlCoolBar, public MessageTarget {
 public:
  explicit CCtrlCoolMenuBar(QWidget* parent = nullptr);
  ~CCtrlCoolMenuBar() override;

  CoolMenuBar& MenuModel() { return *static_cast<CoolMenuBar*>(model_.get()); }
  void SetMenu(Menu* menu);
  bool OpenByMnemonic(char ch) { return MenuModel().OpenByMnemonic(ch); }
  bool HasMnemonic(char ch) { return MenuModel().HasMnemonic(ch); }
  // The popup open now, or null.
  QMenu* OpenPopupMenu() const { return popup_; }
  // Runs on each popup just before it is shown (the frame sets its entries' states).
  void SetPopupInit(std::function<void(Menu&)> init) { popupInit_ = std::move(init); }

  intptr_t HandleMessage(const Message& m) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int RunPopup(Menu& submenu, const Rect& exclusion);
  void HoverTimer(bool on);

  uint32_t windowId_;
  QMenu* popup_ = nullptr;
  std::function<void(Menu&)> popupInit_;
};

}  // namespace gantrel::qt
