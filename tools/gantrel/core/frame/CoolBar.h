#pragma once
// A bar's decisions: its items and their layout, the size it asks of the frame, which item is
// under the mouse, the hot and pressed items as the mouse moves and clicks, its keys, tooltips,
// command updates and how each item is drawn. The windowing layer's bar feeds it events and
// paints through it.
#include "CCoolBarItem.h"
#include "CoolBarResources.h"
#include "Painter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gantrel {

class CommandStates;
class CommandTexts;
class Dispatcher;

// What a bar asks of the program's main window.
class MainWindowAccess {
 public:
  virtual ~MainWindowAccess() = default;
  // False while there is no main window.
  virtual bool Exists() = 0;
  virtual int Width() = 0;
  virtual int ClientWidth() = 0;
  // The main window's id with the dispatcher.
  virtual uint32_t WindowId() = 0;
  // Shows a notification in the notification bar (hides it for an empty text).
  virtual void SetUserNotify(const std::string& text, uint32_t clickMessage) = 0;
};

struct BarSize {
  int width = 0;
  int height = 0;
  bool operator==(const BarSize&) const = default;
};

// What the bar's window does with a mouse button it did not use.
enum class MouseUse { Used, Forward, Default };

namespace key {
constexpr int Return = 0x0D;
constexpr int Escape = 0x1B;
constexpr int Left = 0x25;
constexpr int Right = 0x27;
}  // namespace key

class CoolBar {
 public:
  static constexpr int kDefaultHeight = 30;
  static constexpr int kFullWidthFallback = 32000;

  explicit CoolBar(TextMetrics& metrics);
  virtual ~CoolBar();

  CoolBarResources& Resources() { return resources_; }
  TextMetrics& Metrics() { return metrics_; }
  // The width of `text` in the bar's font (bold with bold text).
  int TextWidth(const std::string& text);
  const FontSpec& Font() const { return boldText_ ? resources_.BoldFont() : resources_.NormalFont(); }

  // Who receives the bar's commands: a window of the dispatcher.
  void SetOwner(Dispatcher* dispatcher, uint32_t ownerWindow) {
    dispatcher_ = dispatcher;
    owner_ = ownerWindow;
  }
  void SetControlId(int id) { controlId_ = id; }
  int ControlId() const { return controlId_; }
  void SetMainWindow(MainWindowAccess* main) { main_ = main; }
  MainWindowAccess* MainWindow() const { return main_; }
  void SetCommandTexts(CommandTexts* texts) { texts_ = texts; }
  // Called when the bar needs a new layout from its frame.
  void SetRelayoutHandler(std::function<void()> handler) { relayout_ = std::move(handler); }

  // Height (<= 0: 30) and whether the bar takes the frame's whole width.
  void SetHeight(int height, bool fullWidth);
  int Height() const { return height_; }
  bool IsFullWidth() const { return fullWidth_; }
  void SetGripper(bool on) { gripper_ = on; }
  bool HasGripper() const { return gripper_; }
  void SetForwardMouse(bool on) { forwardMouse_ = on; }
  void SetBoldText(bool on);
  void SetMenuStyle(bool on) { menuStyle_ = on; }
  bool IsMenuStyle() const { return menuStyle_; }
  void SetDoubleBuffered(bool on) { doubleBuffered_ = on; }
  bool IsDoubleBuffered() const { return doubleBuffered_; }

  // Appends an item; width 0 takes the default (7 for a separator), height 0 takes 19, image
  // -1 looks the command's image up. Its child control id is the command id.
  CCoolBarItem& AddItem(int id, int width = 0, int height = 0, int image = -1);
  // Appends one button per non-zero id (0 adds a separator), images looked up by id.
  void AddButtons(const std::vector<int>& ids, int width = 0, int height = 0);
  CCoolBarItem* GetItem(int index);
  int GetItemCount() const { return static_cast<int>(items_.size()); }
  int IndexOf(const CCoolBarItem* item) const;
  void RemoveAllItems();

  // The area the items sit in, for a client rectangle.
  Rect ItemsArea(const Rect& client) const;
  // The visible items' rectangles, in order, as laid out in `client` (index -1: hidden).
  std::vector<Rect> LayoutItems(const Rect& client, bool drawing = false) const;
  // The rectangle of item `index` in the last client rectangle seen.
  Rect GetItemRect(int index) const;
  // The visible item under `p` (separators and springs only when asked), or -1.
  int HitTest(Point p, bool separators = false, Rect* itemRect = nullptr) const;
  void SetClientRect(const Rect& client) { client_ = client; }
  const Rect& ClientRect() const { return client_; }

  // The widest the bar may be where its frame is narrower than its items: the items that do not
  // fit give their place to a chevron at the right edge whose menu holds them, so that every
  // button stays in reach without taking more of the frame's height. 0 (the default) keeps
  // every item in the row however wide.
  void SetAvailableWidth(int width) { availableWidth_ = width > 0 ? width : 0; }
  int AvailableWidth() const { return availableWidth_; }
  // The width the items take in one row, gripper and edges included.
  int OneRowWidth() const;
  static constexpr int kChevronWidth = 16;
  // The chevron's rectangle in `client`; empty when every item fits.
  Rect ChevronRect(const Rect& client) const;
  // The buttons (indices) the chevron holds in `client`, in order.
  std::vector<int> OverflowItems(const Rect& client) const;
  // Called when the chevron is pressed, with the buttons it holds and its rectangle; the
  // windowing layer shows them as a menu.
  void SetOverflowHandler(std::function<void(const std::vector<int>&, const Rect&)> handler) {
    overflow_ = std::move(handler);
  }
  // The text an item shows in the chevron's menu: its own, else its tooltip, else the command's.
  std::string ItemText(int index) const;
  // The status prompt of item `index`'s command; empty without the commands' texts.
  std::string ItemPrompt(int index) const;
  // Sends the command of item `index` to the owner, as a click on it does.
  void SendCommand(int index);

  // The size the bar asks for: the frame's width (full width or stretched) or its items' (no
  // wider than the available width).
  BarSize CalcFixedLayout(bool stretch);
  BarSize LastSize() const { return lastSize_; }
  // A new fixed size goes to the frame; the bar is repainted either way.
  void Relayout();

  // The command table's rules for every item but separators; disables items that nothing
  // handles, and relays out when an item changed. Answers whether one changed (only then is
  // the bar to be repainted).
  virtual bool OnUpdateCmdUI(CommandStates& states);

  // Mouse, in client coordinates. Each answers whether the bar must be repainted.
  bool OnMouseMove(Point p, bool leftDown);
  MouseUse OnLButtonDown(Point p);
  MouseUse OnLButtonUp(Point p);
  bool OnRButtonDown();
  // Enter and Escape go to the owner; true when the key was used.
  bool OnKeyDown(int keyCode);
  // The item's tooltip, else the command's; empty over no item. `itemRect` receives the
  // rectangle the tip belongs to (it goes when the pointer leaves it).
  std::string ToolTipAt(Point p, int* commandId = nullptr, Rect* itemRect = nullptr) const;
  // Called as the pointer comes onto a button with its command's status prompt, and with an
  // empty text when it leaves the buttons, so that the status bar shows its own line again.
  // Only a bar that has its commands' texts has prompts.
  void SetPromptHandler(std::function<void(const std::string&)> handler) { prompt_ = std::move(handler); }

  int HotItem() const { return hot_; }
  int PressedItem() const { return pressed_; }
  void SetHotItem(int index) { hot_ = index; }
  void SetPressedItem(int index) { pressed_ = index; }
  bool IsCaptured() const { return captured_; }

  // Paints the bar: face, then the gripper and the items. Answers each item's rectangle left
  // for its child control (empty for an item without one).
  virtual void Paint(Painter& p, const Rect& client);
  // The gripper and the items; with no-background only what lies on top of a background.
  std::vector<Rect> DrawItems(Painter& p, const Rect& client, bool noBackground);
  // One item in `r`; answers the rectangle left for its child control.
  Rect DrawItem(Painter& p, const CCoolBarItem& item, Rect r, bool pressed, bool hot, bool menuStyle,
                bool noBackground, bool hasChild) const;
  // Whether an item's child control has the focus (it is drawn hot then).
  void SetFocusedChild(int childId) { focusedChild_ = childId; }
  // The bar holds a child control (an edit, a combo box) with that id, shown in its item's cell.
  void AddChildControl(int childId) { childControls_.push_back(childId); }
  bool HasChildControl(int childId) const;

 protected:
  void PostToOwner(uint32_t id, uint32_t code = 0);
  Dispatcher* GetDispatcher() const { return dispatcher_; }
  uint32_t Owner() const { return owner_; }
  // The pointer is over the button of `commandId` (0: over none): a change shows its prompt.
  void TrackPrompt(int commandId);
  // A text for the status bar, through the prompt handler (empty: its own line again).
  void ShowPrompt(const std::string& prompt) {
    if (prompt_) prompt_(prompt);
  }
  void ClearHotPressed() {
    hot_ = pressed_ = pressOrigin_ = -1;
    captured_ = false;
  }

  TextMetrics& metrics_;
  CoolBarResources resources_;
  std::vector<std::unique_ptr<CCoolBarItem>> items_;

 private:
  Dispatcher* dispatcher_ = nullptr;
  uint32_t owner_ = 0;
  int controlId_ = 0;
  MainWindowAccess* main_ = nullptr;
  CommandTexts* texts_ = nullptr;
  std::function<void()> relayout_;
  int height_ = kDefaultHeight;
  bool fullWidth_ = false;
  int availableWidth_ = 0;
  std::function<void(const std::vector<int>&, const Rect&)> overflow_;
  std::function<void(const std::string&)> prompt_;
  // The command whose prompt the status bar shows (0: none).
  int promptId_ = 0;
  bool gripper_ = false;
  bool boldText_ = false;
  bool forwardMouse_ = false;
  bool doubleBuffered_ = false;
  bool menuStyle_ = false;
  int pressed_ = -1;
  int hot_ = -1;
  // The item the left button went down on: only it becomes pressed again when the mouse comes
  // back to it with the button held, so a press on one item and a release on another send
  // nothing.
  int pressOrigin_ = -1;
  bool captured_ = false;
  int focusedChild_ = 0;
  std::vector<int> childControls_;
  BarSize lastSize_;
  Rect client_;
};

}  // namespace gantrel
