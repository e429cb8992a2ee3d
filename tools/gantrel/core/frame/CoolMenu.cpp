#include "CoolMenu.h"

#include "CoolPalette.h"
#include "Menu.h"

#include <algorithm>

namespace gantrel {

uint32_t CoolMenu::ItemKey(uint32_t menuNumber, int id) {
  return static_cast<uint32_t>(static_cast<uint64_t>(menuNumber) * 65536u + (static_cast<uint32_t>(id) & 0xFFFFu));
}

void CoolMenu::AnnouncePopup(int left, int bottom, int width) {
  announcedLeft_ = left;
  announcedBottom_ = bottom;
  announcedWidth_ = width;
}

bool CoolMenu::ConvertMenu(Menu& menu, bool ownerDraw) {
  if (!enabled_) return false;
  for (MenuItem& item : menu.Items()) {
    if ((item.type & mft::OwnerDraw) || item.IsSeparator()) {
      item.type |= mft::OwnerDraw;
      if (item.IsSeparator()) item.data = 0;
      continue;
    }
    uint32_t key = ItemKey(menu.Number(), item.id);
    item.data = key;
    texts_[key] = item.text;
    if (ownerDraw) item.type |= mft::OwnerDraw;
    if (item.submenu) ConvertMenu(*item.submenu, true);
  }
  return true;
}

const std::string* CoolMenu::TextOf(uint32_t key) const {
  auto it = texts_.find(key);
  return it == texts_.end() ? nullptr : &it->second;
}

ItemSize CoolMenu::MeasureItem(const MenuItemState& item) {
  ItemSize size;
  const std::string* text = item.text ? item.text : item.data ? TextOf(item.data) : nullptr;
  if (item.id != 0 && text) {
    int width = metrics_ && resources_ ? metrics_->TextWidth(resources_->NormalFont(), *text) : 0;
    size = {width + 32, 23};
  } else {
    size = {16, 2};
  }
  if (!hooked_) size.height += 1;
  return size;
}

void CoolMenu::DrawItem(Painter& p, const MenuItemState& item, int w, int h) {
  const CoolPalette& pal = CurrentCoolPalette();
  int m = hooked_ ? (printing_ ? 1 : 0) : 1;
  if (hooked_ && printing_) h += 1;
  p.FillRect({0, 0, 24, h}, pal.gutter);
  p.FillRect({24, 0, w, h}, pal.lightFace);
  const std::string* text = item.text ? item.text : item.data ? TextOf(item.data) : nullptr;
  if (!text) {
    p.Line({32, 1}, {w - 1, 1}, pal.gray);
    return;
  }
  bool selectedEnabled = item.selected && item.enabled;
  if (selectedEnabled) {
    p.FrameRect(Rect::FromSize(1, 1, w - 2, h - m - 1), pal.highlight);
    p.FillRect(Rect::FromSize(2, 2, w - 4, h - m - 3), pal.hotFill);
  } else if (item.selected && !item.mouseOver) {
    p.FrameRect(Rect::FromSize(1, 1, w - 2, h - m - 1), pal.highlight);
    p.FillRect(Rect::FromSize(2, 2, w - 4, h - m - 3), pal.lightFace);
  }
  if (item.checked) {
    p.FrameRect(Rect::FromSize(2, 2, 20, h - m - 3), pal.highlight);
    p.FillRect(Rect::FromSize(3, 3, 18, h - m - 5), selectedEnabled ? pal.pressedFill : pal.checkedFill);
  }
  int image = resources_ ? resources_->ImageForCommand(item.id) : -1;
  if (image == -1 && item.checked) image = checkImage_;
  if (image != -1) {
    if (!item.enabled)
      p.DrawImage(image, {4, 4}, ImageEffect::Blend, pal.gray, 25);
    else if (item.checked)
      p.DrawImage(image, {4, 4});
    else if (!item.selected)
      p.DrawImage(image, {4, 4}, ImageEffect::Blend, pal.gutter, 25);
    else {
      p.DrawImage(image, {5, 5}, ImageEffect::Shadow, pal.imageShadow);
      p.DrawImage(image, {3, 3});
    }
  }
  FontSpec font = resources_ ? (item.isDefault && item.enabled ? resources_->BoldFont() : resources_->NormalFont())
                             : FontSpec{};
  Colour colour = item.enabled ? pal.menuText : pal.gray;
  Rect textRect{32, 0, w - 2, h};
  size_t tab = text->find('\t');
  if (tab == std::string::npos) {
    p.DrawText(textRect, *text, font, colour, text::Left | text::VCentre | text::Prefix);
  } else {
    textRect.right -= 8;
    p.DrawText(textRect, text->substr(0, tab), font, colour, text::Left | text::VCentre | text::Prefix);
    p.DrawText(textRect, text->substr(tab + 1), font, colour, text::Right | text::VCentre | text::Prefix);
  }
}

Rect CoolMenu::PopupRect(const Rect& windowRect, int horizontalBorders, int verticalBorders) const {
  Rect r = windowRect;
  r.right = r.left + windowRect.Width() - horizontalBorders + 4;
  r.bottom = r.top + windowRect.Height() - verticalBorders + 3;
  if (r.left != announcedLeft_ || r.top != announcedBottom_) r = r.Offset(1, 0);
  return r;
}

void CoolMenu::DrawPopupFrame(Painter& p, Point screenPos, int width, int height) const {
  const CoolPalette& pal = CurrentCoolPalette();
  p.FrameRect({0, 0, width, height}, pal.gray);
  if (screenPos.x == announcedLeft_ && screenPos.y == announcedBottom_) {
    int span = std::min(announcedWidth_, width) - 2;
    if (span > 0) p.FillRect({1, 0, 1 + span, 1}, pal.lightFace);
  }
}

}  // namespace gantrel
