/*
 * Holds the state of one bar item and notes what changed, so that the bar can tell whether to
 * redraw or lay out again. Setters raise the change flag only on a real difference; Enable leaves
 * that comparison to the bar's update pass.
 */
#include "CCoolBarItem.h"

#include "CoolBar.h"

namespace gantrel {

CCoolBarItem::CCoolBarItem(CoolBar* owner, int id, int imageIndex)
    : owner_(owner), id_(id), image_(imageIndex), width_(id == kSeparator ? 7 : id == kSpring ? 0 : 25) {}

void CCoolBarItem::Enable(bool on) {
  enabled_ = on;
  enableChanged_ = true;
}

void CCoolBarItem::SetCheck(int state) {
  bool checked = state == 1;
  if (checked != checked_) changed_ = true;
  checked_ = checked;
}

void CCoolBarItem::SetText(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  changed_ = true;
  int width = owner_ ? owner_->TextWidth(text) : 0;
  // A text 40 wide with an image gives 40 + 9 + 29 = 78. This replaces a width set earlier.
  width_ = width + 9 + (image_ != -1 ? 29 : 0);
}

void CCoolBarItem::SetVisible(bool visible) {
  if (visible != visible_) changed_ = true;
  visible_ = visible;
}

void CCoolBarItem::SetImageFromCommand(int commandId) {
  int image = owner_ ? owner_->Resources().ImageForCommand(commandId) : -1;
  if (image != image_) changed_ = true;
  image_ = image;
}

void CCoolBarItem::SetTextColor(const Colour* colour) {
  bool has = colour != nullptr;
  // Colours are compared only when one is given, as the pointer may be null.
  if (has != hasTextColour_ || (has && !(*colour == textColour_))) changed_ = true;
  hasTextColour_ = has;
  if (has) textColour_ = *colour;
}

}  // namespace gantrel
