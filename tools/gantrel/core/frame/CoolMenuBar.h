#pragma once
// The menu bar's decisions: one flat button per top-level item of the frame's menu, which
// popup opens when, and how keys and the mouse move between the buttons while a popup is
// open, and which status prompt shows while an entry of the open popup is highlighted. The popup
// itself is shown by the windowing layer through the popup runner.
#include "CoolBar.h"

#include <cstdint>
#include <functional>

namespace gantrel {

class Menu;

class CoolMenuBar : public CoolBar {
 public:
  static constexpr uint32_t kHoverTimer = 1;
  static constexpr uint32_t kSwitchTimer = 4;
  static constexpr uint32_t kPendingTimer = 5;
  static constexpr uint32_t kHoverPeriodMs = 100;
  // Submenu items from the first id above this one are the frame's window list.
  static constexpr int kLastMenuCommand = 0xFEFF;

  // Shows `submenu` as a popup below `exclusion` (screen coordinates) and answers the command
  // chosen, 0 for none. It returns once the popup has closed.
  using PopupRunner = std::function<int(Menu& submenu, const Rect& exclusion)>;

  explicit CoolMenuBar(TextMetrics& metrics);

  // The bar's own id with the dispatcher, where its timer messages go.
  void SetWindowId(uint32_t id) { windowId_ = id; }
  uint32_t WindowId() const { return windowId_; }
  void SetPopupRunner(PopupRunner runner) { runner_ = std::move(runner); }
  // Ends the open popup's menu mode (it closes without a command).
  void SetCancelMenu(std::function<void()> cancel) { cancelMenu_ = std::move(cancel); }
  // Converts a client point of the bar to the screen.
  void SetClientToScreen(std::function<Point(Point)> toScreen) { toScreen_ = std::move(toScreen); }
  // Starts and stops the hover timer.
  void SetHoverTimer(std::function<void(bool on)> hoverTimer) { hoverTimer_ = std::move(hoverTimer); }

  // The texts of the commands its popups hold (the buttons themselves are no commands, so the
  // bar's own command texts stay unset).
  void SetEntryTexts(CommandTexts* texts) { entryTexts_ = texts; }

  void SetMenu(Menu* menu);
  Menu* GetMenu() const { return menu_; }
  // The top-level item whose mnemonic `ch` is (either case), -1 when none.
  int FindMnemonic(char ch) const;
  bool HasMnemonic(char ch) const { return FindMnemonic(ch) >= 0; }
  bool OpenByMnemonic(char ch);
  int PendingItem() const { return pending_; }
  bool IsPopupOpen() const { return popupOpen_; }

  // The command table does not update the menu bar's buttons.
  bool OnUpdateCmdUI(CommandStates&) override { return false; }

  // A left button press on the hot item opens its popup.
  MouseUse OnMenuLButtonDown(Point p);
  // The timers: 1 hover (cursor in client coordinates, whether it is over the bar and the
  // top-level window takes input), 4 open the hot item, 5 open the pending item. Answers
  // whether the bar must be repainted.
  bool OnTimer(uint32_t timerId, Point cursor = {}, bool cursorOverBar = false, bool windowEnabled = true);
  // Opens the hot item's popup; the chosen command is posted to the owner after it closed.
  void OpenPopup();

  // The entry of the open popup highlighted now, by its command (0 for an entry that opens a
  // submenu): the status bar shows the command's prompt, or its own line for a command without
  // one. When the popup closes the status bar has its own line again.
  void OnEntryHighlighted(int commandId);

  // While a popup is open: answers true when the message was used (swallowed).
  bool FilterKey(int keyCode);
  bool FilterMouseMove(Point client);
  bool FilterLButtonDown(Point client, bool overMenuWindow);

 private:
  void PostTimer(uint32_t timerId);
  void CancelMenu() {
    if (cancelMenu_) cancelMenu_();
  }
  bool HoverStep(Point cursor, bool cursorOverBar, bool windowEnabled);
  // The popup has closed: a prompt still shown gives way to the status bar's own line.
  void EndEntryPrompt();

  Menu* menu_ = nullptr;
  uint32_t windowId_ = 0;
  int pending_ = -1;
  Point lastMouse_{-100000, -100000};
  bool popupOpen_ = false;
  bool reopen_ = false;  // a switch asked for while a popup was still closing
  PopupRunner runner_;
  std::function<void()> cancelMenu_;
  std::function<Point(Point)> toScreen_;
  std::function<void(bool)> hoverTimer_;
  CommandTexts* entryTexts_ = nullptr;
  // The prompt the status bar shows for the highlighted entry (empty: its own line).
  std::string entryPrompt_;
};

}  // namespace gantrel
