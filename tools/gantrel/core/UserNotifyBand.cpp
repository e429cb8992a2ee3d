/*
 * Paints a notice strip and answers clicks on it, both only while it has text; with an empty text
 * the band draws nothing and reports clicks as unhandled.
 */
#include "UserNotifyBand.h"

#include "CoolBar.h"
#include "Dispatcher.h"
#include "ProgramImages.h"

namespace gantrel {

void UserNotifyBand::SetColours(Colour top, Colour bottom, Colour textColour) {
  // Three default-constructed colours together select the band's defaults; one such colour beside
  // others is taken literally.
  const Colour black{};
  if (top == black && bottom == black && textColour == black) {
    top_ = kDefaultTop;
    bottom_ = kDefaultBottom;
    textColour_ = kDefaultText;
    return;
  }
  top_ = top;
  bottom_ = bottom;
  textColour_ = textColour;
}

void UserNotifyBand::Paint(Painter& p, const Rect& r, SystemMetrics& system, const FontSpec& font, bool gripper) {
  if (text_.empty()) return;
  DrawGradient(p, r, top_, bottom_);
  int iconLeft = r.left + (gripper ? 14 : 10);
  int icon = system.SmallIconSize();
  // A height of 24 and a 16-pixel icon give 12 - 8 + 3 = 7 pixels below the band's top.
  int y = r.Height() / 2 - icon / 2 + 3;
  DrawProgramImage(p, kIconId, Rect::FromSize(iconLeft, r.top + y, icon, icon));
  Rect textRect{iconLeft + 20, r.top, r.right - 5, r.bottom - 1};
  p.DrawText(textRect, text_, font, textColour_, text::Left | text::VCentre);
}

bool UserNotifyBand::OnClick(Dispatcher* dispatcher, MainWindowAccess* main) {
  if (text_.empty()) return false;
  if (clickMessage_ != 0) {
    if (dispatcher && main) dispatcher->Send(main->WindowId(), {clickMessage_, 0, 0});
  } else if (main) {
    main->SetUserNotify("", 0);
  }
  return true;
}

}  // namespace gantrel
