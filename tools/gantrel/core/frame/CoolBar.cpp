/*
 * Lays out, draws and runs a bar of command items. LayoutItems is the common base: drawing, hit
 * testing and the chevron's overflow list all take their rectangles from it. Paint and DrawItems
 * store the client rectangle that the mouse methods then test against. Mouse input moves the hot
 * and pressed indices and ends in a command posted to the owner, while OnUpdateCmdUI refreshes the
 * items' states and asks for a new layout if the bar's size changes.
 */
#include "CoolBar.h"

#include "Dispatcher.h"
#include "commands/CommandAccess.h"

#include <algorithm>

namespace gantrel {

CoolBar::CoolBar(TextMetrics& metrics) : metrics_(metrics) {}

CoolBar::~CoolBar() = default;

int CoolBar::TextWidth(const std::string& text) { return metrics_.TextWidth(Font(), text); }

void CoolBar::SetHeight(int height, bool fullWidth) {
  height_ = height <= 0 ? kDefaultHeight : height;
  fullWidth_ = fullWidth;
}

void CoolBar::SetBoldText(bool on) {
  boldText_ = on;
  Relayout();
}

// The returned reference stays valid as more items are added, because the vector holds pointers;
// RemoveAllItems ends it.
CCoolBarItem& CoolBar::AddItem(int id, int width, int height, int image) {
  if (image == -1) image = resources_.ImageForCommand(id);
  auto item = std::make_unique<CCoolBarItem>(this, id, image);
  // A separator ignores the given width. For other items a width of 0 or less keeps the one the
  // constructor chose.
  if (id == CCoolBarItem::kSeparator)
    item->SetWidth(7);
  else if (width > 0)
    item->SetWidth(width);
  item->SetHeight(height > 0 ? height : 19);
  item->SetChildControlId(id);
  items_.push_back(std::move(item));
  return *items_.back();
}

void CoolBar::AddButtons(const std::vector<int>& ids, int width, int height) {
  for (int id : ids) AddItem(id, width, height, -1);
}

CCoolBarItem* CoolBar::GetItem(int index) {
  return index >= 0 && index < GetItemCount() ? items_[static_cast<size_t>(index)].get() : nullptr;
}

int CoolBar::IndexOf(const CCoolBarItem* item) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return static_cast<int>(i);
  return -1;
}

void CoolBar::RemoveAllItems() {
  items_.clear();
  // The hot and pressed values are indices into the list just emptied.
  ClearHotPressed();
}

Rect CoolBar::ItemsArea(const Rect& client) const {
  Rect area{client.left + 5, client.top + 1, client.right - 5, client.bottom - 1};
  if (gripper_) area.left += 4;
  return area;
}

// Places the visible items from left to right and answers one rectangle per item, at the item's
// own index. Hidden and overflowing items keep an empty rectangle, so callers can index the result
// and the item list alike.
std::vector<Rect> CoolBar::LayoutItems(const Rect& client, bool drawing) const {
  Rect area = ItemsArea(client);
  std::vector<Rect> rects(items_.size());
  int left = area.left;
  // Past the chevron's edge the items are left without a place: the chevron's menu holds them.
  const Rect chevron = ChevronRect(client);
  bool overflowing = false;
  bool sprung = false;
  for (size_t i = 0; i < items_.size(); ++i) {
    const CCoolBarItem& item = *items_[i];
    if (!item.IsVisible()) continue;
    // Once one item would cross the chevron's left edge, all later ones are left out too, even
    // narrow ones that would fit. This keeps the overflow menu a run from the end of the bar.
    overflowing = overflowing || (!chevron.IsEmpty() && left + item.Width() > chevron.left);
    if (overflowing) continue;
    // Only the first visible spring pushes. With the area's right at 395, left at 100 and 60 of
    // visible widths after the spring, the next position becomes 395 - 60 = 335. With too little
    // room the items just follow on.
    if (item.IsSpring() && !sprung) {
      sprung = true;
      int rest = 0;
      for (size_t j = i + 1; j < items_.size(); ++j)
        if (items_[j]->IsVisible()) rest += items_[j]->Width();
      if (area.right - left >= rest + (drawing ? 5 : 0)) left = area.right - rest;
    }
    rects[i] = Rect{left, area.top, left + item.Width(), area.top + item.Height()};
    left += item.Width();
  }
  return rects;
}

Rect CoolBar::GetItemRect(int index) const {
  if (index < 0 || index >= GetItemCount()) return {};
  return LayoutItems(client_)[static_cast<size_t>(index)];
}

int CoolBar::HitTest(Point p, bool separators, Rect* itemRect) const {
  std::vector<Rect> rects = LayoutItems(client_);
  for (size_t i = 0; i < items_.size(); ++i) {
    const CCoolBarItem& item = *items_[i];
    if (!item.IsVisible()) continue;
    if (!separators && (item.IsSeparator() || item.IsSpring())) continue;
    if (rects[i].Contains(p)) {
      if (itemRect) *itemRect = rects[i];
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Empty when no chevron is needed: either no available width was set (0) or all items fit in one
// row. LayoutItems relies on this to tell whether items can overflow.
Rect CoolBar::ChevronRect(const Rect& client) const {
  if (availableWidth_ == 0 || OneRowWidth() <= client.Width()) return {};
  const Rect area = ItemsArea(client);
  return {area.right - kChevronWidth, area.top, area.right, area.bottom};
}

std::vector<int> CoolBar::OverflowItems(const Rect& client) const {
  std::vector<int> held;
  if (ChevronRect(client).IsEmpty()) return held;
  const std::vector<Rect> rects = LayoutItems(client);
  for (size_t i = 0; i < items_.size(); ++i) {
    const CCoolBarItem& item = *items_[i];
    // Separators and springs are left out, as they have no command to offer in a menu.
    if (item.IsVisible() && !item.IsSeparator() && !item.IsSpring() && rects[i].IsEmpty())
      held.push_back(static_cast<int>(i));
  }
  return held;
}

std::string CoolBar::ItemText(int index) const {
  if (index < 0 || index >= GetItemCount()) return {};
  const CCoolBarItem& item = *items_[static_cast<size_t>(index)];
  if (!item.Text().empty()) return item.Text();
  if (!item.Tooltip().empty()) return item.Tooltip();
  return texts_ ? texts_->CommandTooltip(item.Id()) : std::string();
}

std::string CoolBar::ItemPrompt(int index) const {
  if (index < 0 || index >= GetItemCount() || !texts_) return {};
  return texts_->CommandPrompt(items_[static_cast<size_t>(index)]->Id());
}

void CoolBar::SendCommand(int index) {
  if (index < 0 || index >= GetItemCount()) return;
  const CCoolBarItem& item = *items_[static_cast<size_t>(index)];
  if (item.IsEnabled() && !item.IsSeparator() && !item.IsSpring()) PostToOwner(static_cast<uint32_t>(item.Id()));
}

// The visible widths plus the margins. ItemsArea takes 10, or 14 with the gripper, so 15 and 19
// leave 5 pixels over, just the spare room LayoutItems asks of a spring when drawing.
int CoolBar::OneRowWidth() const {
  int width = gripper_ ? 19 : 15;
  for (const auto& item : items_)
    if (item->IsVisible()) width += item->Width();
  return width;
}

// A full-width or stretched bar follows the main window: a width of 800 gives 802, while 32 or
// less, or no window, gives the fallback. Otherwise the bar takes its one-row width, capped by the
// available width if that is set. The result is remembered for Relayout to compare with.
BarSize CoolBar::CalcFixedLayout(bool stretch) {
  BarSize size;
  size.height = height_;
  if (fullWidth_ || stretch) {
    int width = main_ && main_->Exists() ? main_->Width() : 0;
    size.width = width > 32 ? width + 2 : kFullWidthFallback;
  } else {
    const int width = OneRowWidth();
    size.width = availableWidth_ > 0 ? std::min(width, availableWidth_) : width;
  }
  lastSize_ = size;
  return size;
}

void CoolBar::Relayout() {
  if (fullWidth_) return;
  // Copied first, because CalcFixedLayout overwrites lastSize_. The callback runs only when the
  // size really differs; a full-width bar does not depend on its items and returns above.
  BarSize before = lastSize_;
  if (!(CalcFixedLayout(false) == before) && relayout_) relayout_();
}

// Runs each item except separators through the command table. The flags are cleared first, so they
// describe this pass alone. A command nobody answers for is disabled.
bool CoolBar::OnUpdateCmdUI(CommandStates& states) {
  bool any = false;
  for (auto& item : items_) {
    if (item->IsSeparator()) continue;
    bool wasEnabled = item->IsEnabled();
    item->SetChanged(false);
    item->ClearEnableChanged();
    if (!states.UpdateCommand(item->Id(), *item)) item->Enable(false);
    // Enable does not raise the change flag itself, so the old and new states are compared here.
    if (item->IsEnabled() != wasEnabled) item->SetChanged(true);
    any = any || item->IsChanged();
  }
  // An update may have set a new text and with it a new width.
  if (any) Relayout();
  return any;
}

void CoolBar::PostToOwner(uint32_t id, uint32_t code) {
  if (dispatcher_) dispatcher_->PostCommand(owner_, id, code);
}

void CoolBar::TrackPrompt(int commandId) {
  // The same command again is ignored, so the prompt callback runs once per change; id 0 sends an
  // empty prompt to clear it.
  if (commandId == promptId_ || !texts_ || !prompt_) return;
  promptId_ = commandId;
  prompt_(commandId != 0 ? texts_->CommandPrompt(commandId) : std::string());
}

// Tracks the hot item. It stays hot while the pointer is inside its rectangle; the move that
// leaves it only clears the state, and the next move picks up a new item. Answers whether the bar
// needs repainting.
bool CoolBar::OnMouseMove(Point p, bool leftDown) {
  const int over = HitTest(p);
  TrackPrompt(over >= 0 ? items_[static_cast<size_t>(over)]->Id() : 0);
  bool repaint = false;
  if (hot_ < 0) hot_ = over;
  if (hot_ >= 0) {
    if (GetItemRect(hot_).Contains(p)) {
      if (!captured_) {
        captured_ = true;
        repaint = true;
        // Dragging off a pressed item clears pressed_ but keeps pressOrigin_, so coming back with
        // the button still down presses it again. Other items do not become pressed by dragging
        // over them.
        if (leftDown && hot_ == pressOrigin_) pressed_ = hot_;
      }
    } else {
      hot_ = pressed_ = -1;
      captured_ = false;
      repaint = true;
    }
  }
  // Seen without the button, the press is over, even if its release was never reported here.
  if (!leftDown) pressOrigin_ = -1;
  return repaint;
}

// The chevron is tested before the hot item, and a click on it opens the overflow list instead of
// pressing anything. A press on no item or a disabled one is forwarded or left to default
// handling, depending on forwardMouse_.
MouseUse CoolBar::OnLButtonDown(Point p) {
  const Rect chevron = ChevronRect(client_);
  if (chevron.Contains(p)) {
    ClearHotPressed();
    if (overflow_) overflow_(OverflowItems(client_), chevron);
    return MouseUse::Used;
  }
  CCoolBarItem* hot = GetItem(hot_);
  if (!hot || !hot->IsEnabled()) return forwardMouse_ ? MouseUse::Forward : MouseUse::Default;
  pressed_ = pressOrigin_ = hot_;
  captured_ = true;
  return MouseUse::Used;
}

// Goes by the tracked indices, not by the release point. Since leaving an item clears pressed_, a
// release outside sends no command.
MouseUse CoolBar::OnLButtonUp(Point p) {
  (void)p;
  if (pressed_ < 0) {
    hot_ = -1;
    pressOrigin_ = -1;
    return forwardMouse_ ? MouseUse::Forward : MouseUse::Default;
  }
  if (pressed_ == hot_) PostToOwner(static_cast<uint32_t>(items_[static_cast<size_t>(pressed_)]->Id()));
  ClearHotPressed();
  return MouseUse::Used;
}

// Cancels a hot or pressed state; false means there was none and the click is still free for other
// use.
bool CoolBar::OnRButtonDown() {
  if (pressed_ < 0 && hot_ < 0) return false;
  ClearHotPressed();
  return true;
}

bool CoolBar::OnKeyDown(int keyCode) {
  if (keyCode == key::Return) {
    PostToOwner(static_cast<uint32_t>(controlId_));
    return true;
  }
  if (keyCode == key::Escape) {
    PostToOwner(static_cast<uint32_t>(controlId_), 5);
    return true;
  }
  return false;
}

std::string CoolBar::ToolTipAt(Point p, int* commandId, Rect* itemRect) const {
  int index = HitTest(p, false, itemRect);
  if (index < 0) return {};
  const CCoolBarItem& item = *items_[static_cast<size_t>(index)];
  if (commandId) *commandId = item.Id();
  if (!item.Tooltip().empty()) return item.Tooltip();
  return texts_ ? texts_->CommandTooltip(item.Id()) : std::string();
}

void CoolBar::Paint(Painter& p, const Rect& client) {
  client_ = client;
  p.FillRect(client, CurrentCoolPalette().face);
  DrawItems(p, client, false);
}

// Draws gripper, items and chevron, and answers for each item the rectangle of its child control,
// empty where it has none. With noBackground the face fills are skipped so that what lies beneath
// shows through.
std::vector<Rect> CoolBar::DrawItems(Painter& p, const Rect& client, bool noBackground) {
  const CoolPalette& pal = CurrentCoolPalette();
  client_ = client;
  std::vector<Rect> childRects(items_.size());
  if (gripper_) {
    Rect r = client.Inset(5, 1);
    int x = r.left + 3;
    for (int y = r.top + 4; y < r.bottom - 4; y += 2) {
      if (noBackground) {
        p.FillRect({x, y, x + 4, y + 1}, pal.gray);
      } else {
        p.FillRect({x, y, x + 4, y + 1}, pal.gray);
        p.FillRect({x, y, x + 1, y + 2}, pal.gray);
        p.FillRect({x + 1, y + 1, x + 4, y + 2}, pal.face);
      }
    }
  }
  // Laid out in drawing mode, which asks 5 more pixels of room before a spring pushes.
  std::vector<Rect> rects = LayoutItems(client, true);
  for (size_t i = 0; i < items_.size(); ++i) {
    const CCoolBarItem& item = *items_[i];
    if (!item.IsVisible() || item.IsSpring() || rects[i].IsEmpty()) continue;
    int index = static_cast<int>(i);
    bool hasChild = HasChildControl(item.ChildControlId());
    // An item whose child control has the focus is drawn hot even without the pointer over it.
    bool hot = index == hot_ || (item.ChildControlId() != 0 && item.ChildControlId() == focusedChild_);
    Rect left = DrawItem(p, item, rects[i], index == pressed_, hot, menuStyle_, noBackground, hasChild);
    if (hasChild) childRects[i] = left;
  }
  const Rect chevron = ChevronRect(client);
  if (!chevron.IsEmpty()) {
    // Two small arrows pointing right, centred in the chevron.
    const int x = chevron.left + 4, y = (chevron.top + chevron.bottom) / 2;
    for (int k : {0, 4})
      for (int d = 0; d <= 3; ++d) p.Line({x + k + d, y - 3 + d}, {x + k + d, y + 4 - d}, pal.menuText);
  }
  return childRects;
}

bool CoolBar::HasChildControl(int childId) const {
  return childId != 0 && std::find(childControls_.begin(), childControls_.end(), childId) != childControls_.end();
}

// Draws one item from the outside in, shrinking r as each frame is done, so the order of the steps
// matters. The answer is the area left for a child control, or an empty rectangle without one.
Rect CoolBar::DrawItem(Painter& p, const CCoolBarItem& item, Rect r, bool pressed, bool hot, bool menuStyle,
                       bool noBackground, bool hasChild) const {
  const CoolPalette& pal = CurrentCoolPalette();
  if (!noBackground) p.FillRect(r, pal.lightFace);
  // The line sits in the middle of a separator's 7 pixels, with 3 of face colour on either side.
  if (item.IsSeparator()) {
    if (!noBackground) p.FillRect({r.left, r.top, r.left + 3, r.bottom}, pal.face);
    p.Line({r.left + 3, r.top}, {r.left + 3, r.bottom - 1}, pal.gray);
    if (!noBackground) p.FillRect({r.left + 4, r.top, r.left + 7, r.bottom}, pal.face);
    return {};
  }
  Rect childRect;
  if (hasChild) {
    if (!noBackground) p.FrameRect(r, pal.face);
    if (r.Height() > item.Height()) {
      // Trims a rectangle taller than the item evenly from both sides: 25 against 19 gives (6 - 1)
      // / 2 + 1 = 3 steps and so 19. An odd difference ends one pixel below the item's height.
      int steps = (r.Height() - item.Height() - 1) / 2 + 1;
      for (int i = 0; i < steps; ++i) {
        if (!noBackground) p.FrameRect(r, pal.face);
        r.top += 1;
        r.bottom -= 1;
      }
    }
    r.left += 1;
    r.right -= 1;
    childRect = r;
  } else {
    if (!noBackground) p.FrameRect(r, pal.face);
    r = r.Inset(1, 1);
  }

  Colour background;
  bool transparent = false;
  bool enabled = item.IsEnabled();
  bool checked = item.IsChecked();
  // A disabled item gets no highlight, whatever its other states. Both branches inset r by one, so
  // text and image do not shift when an item turns hot.
  if (enabled && (hot || pressed || checked)) {
    p.FrameRect(r, menuStyle && pressed ? pal.gray : pal.highlight);
    r = r.Inset(1, 1);
    if (menuStyle && pressed)
      background = pal.lightFace;
    else if (checked)
      background = hot ? pal.pressedFill : pal.checkedFill;
    else
      background = pressed && hot ? pal.pressedFill : pal.hotFill;
  } else {
    background = pal.face;
    if (noBackground)
      transparent = true;
    else
      p.FrameRect(r, pal.face);
    r = r.Inset(1, 1);
  }
  if (!noBackground) p.FillRect(r, background);

  bool hasImage = item.ImageIndex() != -1;
  if (!item.Text().empty()) {
    Colour colour;
    if (item.TextColor())
      colour = *item.TextColor();
    else if (!enabled)
      colour = pal.gray;
    else if ((!hot && !pressed && !checked) || (menuStyle && pressed))
      colour = pal.menuText;
    else
      colour = pal.menuTextActive;
    const FontSpec& font = Font();
    int textLeft = r.left + (hasImage ? 20 : 1);
    int height = metrics_.TextHeight(font);
    // Centred and raised by one pixel: with r from 2 to 20 and a text height of 13, y is 11 - 6 -
    // 1 = 4. The rectangle is then clipped to r, so tall fonts stay inside the item.
    int y = (r.top + r.bottom) / 2 - height / 2 - 1;
    Rect textRect{textLeft + 2, std::max(y, r.top), r.right, std::min(y + height, r.bottom)};
    // A null background lets the text be drawn over whatever is already there.
    p.DrawText(textRect, item.Text(), font, colour, text::Left, transparent ? nullptr : &background);
  }
  if (hasImage) {
    if (!enabled)
      p.DrawImage(item.ImageIndex(), {r.left + 2, r.top + 2}, ImageEffect::Blend, pal.gray, 50);
    else if (hot == pressed)
      p.DrawImage(item.ImageIndex(), {r.left + 2, r.top + 2});
    else {
      p.DrawImage(item.ImageIndex(), {r.left + 3, r.top + 3}, ImageEffect::Shadow, pal.menuText);
      p.DrawImage(item.ImageIndex(), {r.left + 1, r.top + 1});
    }
  }
  return childRect;
}

}  // namespace gantrel
