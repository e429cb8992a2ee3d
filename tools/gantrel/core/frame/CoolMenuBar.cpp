#include "CoolMenuBar.h"

#include "Dispatcher.h"
#include "Menu.h"
#include "commands/CommandAccess.h"

#include <cctype>

namespace gantrel {

namespace {

// The letter after the first '&', 0 for none.
char Mnemonic(const std::string& text) {
  size_t at = text.find('&');
  return at != std::string::npos && at + 1 < text.size() ? text[at + 1] : 0;
}

}  // namespace

CoolMenuBar::CoolMenuBar(TextMetrics& metrics) : CoolBar(metrics) {
  SetMenuStyle(true);
  SetGripper(true);
  SetHeight(0, true);
}

void CoolMenuBar::SetMenu(Menu* menu) {
  menu_ = menu;
  RemoveAllItems();
  if (!menu) return;
  for (int i = 0; i < menu->Count(); ++i) {
    std::string text = menu->Items()[static_cast<size_t>(i)].text;
    size_t at = text.find('&');
    if (at != std::string::npos) text.erase(at, 1);
    CCoolBarItem& item = AddItem(i + 1, 0, 24, -1);
    item.SetImageIndex(-1);
    item.SetText(" " + text + " ");
    item.SetHeight(24);
  }
}

int CoolMenuBar::FindMnemonic(char ch) const {
  if (!menu_ || !ch) return -1;
  const int upper = std::toupper(static_cast<unsigned char>(ch));
  for (int i = 0; i < menu_->Count(); ++i) {
    const char m = Mnemonic(menu_->Items()[static_cast<size_t>(i)].text);
    if (m && std::toupper(static_cast<unsigned char>(m)) == upper) return i;
  }
  return -1;
}

bool CoolMenuBar::OpenByMnemonic(char ch) {
  const int item = FindMnemonic(ch);
  if (item < 0) return false;
  pending_ = item;
  PostTimer(kPendingTimer);
  return true;
}

void CoolMenuBar::PostTimer(uint32_t timerId) {
  if (GetDispatcher()) GetDispatcher()->Post(windowId_, {WM_TIMER, timerId, 0});
}

MouseUse CoolMenuBar::OnMenuLButtonDown(Point p) {
  int hot = HotItem();
  if (hot >= 0 && GetItemRect(hot).Contains(p)) {
    OpenPopup();
    return MouseUse::Used;
  }
  return OnLButtonDown(p);
}

bool CoolMenuBar::HoverStep(Point cursor, bool cursorOverBar, bool windowEnabled) {
  int before = HotItem();
  if (cursorOverBar && ClientRect().Contains(cursor)) {
    if (windowEnabled) {
      int under = HitTest(cursor);
      if (PressedItem() >= 0 && under != PressedItem()) under = -1;
      SetHotItem(under);
    }
  } else {
    if (hoverTimer_) hoverTimer_(false);
    SetHotItem(-1);
  }
  return HotItem() != before;
}

bool CoolMenuBar::OnTimer(uint32_t timerId, Point cursor, bool cursorOverBar, bool windowEnabled) {
  switch (timerId) {
    case kHoverTimer:
      if (IsMenuStyle() && PressedItem() >= 0) return false;
      return HoverStep(cursor, cursorOverBar, windowEnabled);
    case kSwitchTimer:
      OpenPopup();
      return true;
    case kPendingTimer:
      SetHotItem(pending_);
      OpenPopup();
      return true;
    default:
      return false;
  }
}

void CoolMenuBar::OpenPopup() {
  if (popupOpen_) {
    // The popup being switched from has not returned yet: open once it has.
    reopen_ = true;
    return;
  }
  int hot = HotItem();
  CCoolBarItem* item = GetItem(hot);
  if (!item || !menu_) return;
  Menu* submenu = menu_->Submenu(item->Id() - 1);
  if (!submenu) {
    ClearHotPressed();
    return;
  }
  // The frame's window list at the end of a submenu, and the separator before it, stay out.
  for (int i = 0; i < submenu->Count(); ++i) {
    if (submenu->Items()[static_cast<size_t>(i)].id > kLastMenuCommand) {
      int from = i > 0 ? i - 1 : 0;
      while (submenu->Count() > from) submenu->Remove(submenu->Count() - 1);
      break;
    }
  }
  SetPressedItem(hot);
  if (hoverTimer_) hoverTimer_(false);
  Rect r = GetItemRect(hot);
  Rect exclusion{r.left + 1, r.top + 2, r.right - 1, r.bottom - 2};
  if (toScreen_) {
    Point tl = toScreen_({exclusion.left, exclusion.top});
    exclusion = exclusion.Offset(tl.x - exclusion.left, tl.y - exclusion.top);
  }
  popupOpen_ = true;
  lastMouse_ = {-100000, -100000};
  int command = runner_ ? runner_(*submenu, exclusion) : 0;
  popupOpen_ = false;
  EndEntryPrompt();
  SetPressedItem(-1);
  if (reopen_) {
    reopen_ = false;
    OpenPopup();
    return;
  }
  if (HotItem() >= 0 && hoverTimer_) hoverTimer_(true);
  if (command != 0) PostToOwner(static_cast<uint32_t>(command));
}

void CoolMenuBar::OnEntryHighlighted(int commandId) {
  if (!entryTexts_) return;
  // Submenu entries, separators and the frame's window list have no command prompt.
  std::string prompt = commandId > 0 && commandId <= kLastMenuCommand ? entryTexts_->CommandPrompt(commandId) : "";
  if (prompt == entryPrompt_) return;
  entryPrompt_ = std::move(prompt);
  ShowPrompt(entryPrompt_);
}

void CoolMenuBar::EndEntryPrompt() {
  if (entryPrompt_.empty()) return;
  entryPrompt_.clear();
  ShowPrompt(entryPrompt_);
}

bool CoolMenuBar::FilterKey(int keyCode) {
  int count = GetItemCount();
  if (keyCode == key::Escape) {
    CancelMenu();
    ClearHotPressed();
    return true;
  }
  if ((keyCode == key::Left || keyCode == key::Right) && count > 0) {
    int from = PressedItem() >= 0 ? PressedItem() : HotItem();
    if (from < 0) from = 0;
    pending_ = keyCode == key::Left ? (from + count - 1) % count : (from + 1) % count;
    CancelMenu();
    PostTimer(kPendingTimer);
    return true;
  }
  return false;
}

bool CoolMenuBar::FilterMouseMove(Point client) {
  if (client == lastMouse_) return false;
  lastMouse_ = client;
  int under = HitTest(client);
  if (under >= 0 && under != PressedItem()) {
    CancelMenu();
    SetPressedItem(-1);
    SetHotItem(under);
    PostTimer(kSwitchTimer);
    return true;
  }
  return false;
}

bool CoolMenuBar::FilterLButtonDown(Point client, bool overMenuWindow) {
  if (overMenuWindow) return false;
  int under = HitTest(client);
  if (under >= 0 && under == PressedItem()) {
    CancelMenu();
    SetPressedItem(-1);
    return true;
  }
  if (under >= 0) return false;
  ClearHotPressed();
  CancelMenu();
  return true;
}

}  // namespace gantrel
