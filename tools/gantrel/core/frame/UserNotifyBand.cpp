/*
 * Lays out and paints a notification strip and answers clicks on it. Height and Paint both take
 * the text's width from TextRect and break it with Lines, so with the same width, font and gripper
 * flag the height measured suits the lines painted. An empty text is the hidden state: Lines gives
 * no lines, Paint draws nothing and OnClick answers false.
 */
#include "UserNotifyBand.h"

#include "CoolBar.h"
#include "Dispatcher.h"
#include "images/ProgramImages.h"

#include <algorithm>

namespace gantrel {

void UserNotifyBand::SetColours(Colour top, Colour bottom, Colour textColour) {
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

namespace {

int IconLeft(const Rect& r, bool gripper) { return r.left + (gripper ? 14 : 10); }

}  // namespace

Rect UserNotifyBand::TextRect(const Rect& r, bool gripper) {
  // In a band from 0 to 400 without a gripper the text runs from 10 + 20 = 30 to 395.
  return Rect{IconLeft(r, gripper) + 20, r.top, r.right - 5, r.bottom - 1};
}

std::vector<std::string> UserNotifyBand::Lines(TextMetrics& metrics, const FontSpec& font, int width) const {
  if (text_.empty()) return {};
  if (width <= 0 || metrics.TextWidth(font, text_) <= width) return {text_};
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text_.size()) {
    size_t end = text_.find(' ', at);
    if (end == std::string::npos) end = text_.size();
    const std::string word = text_.substr(at, end - at);
    at = end + 1;
    // Repeated spaces give empty words; dropping them leaves single spaces in a broken text, while
    // a text that fits is returned unchanged.
    if (word.empty()) continue;
    const std::string longer = line.empty() ? word : line + " " + word;
    // The first word of a line is taken unmeasured, so a word that is too wide still gets a line
    // and no empty line is pushed before it.
    if (line.empty() || metrics.TextWidth(font, longer) <= width) {
      line = longer;
    } else {
      lines.push_back(line);
      line = word;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

int UserNotifyBand::Height(int bandWidth, TextMetrics& metrics, const FontSpec& font, bool gripper) const {
  const int width = TextRect(Rect{0, 0, bandWidth, kHeight}, gripper).Width();
  const int lines = static_cast<int>(Lines(metrics, font, width).size());
  if (lines <= 1) return kHeight;
  // Two lines of 16 pixels give 40; two of 10 give 28 and stay at kHeight.
  return std::max(kHeight, lines * metrics.TextHeight(font) + 8);
}

void UserNotifyBand::Paint(Painter& p, const Rect& r, SystemMetrics& system, TextMetrics& metrics,
                           const FontSpec& font, bool gripper) {
  if (text_.empty()) return;
  DrawGradient(p, r, top_, bottom_);
  int iconLeft = IconLeft(r, gripper);
  int icon = system.SmallIconSize();
  // For a height of 30 and an icon of 16 this is 15 - 8 + 3 = 10.
  int y = r.Height() / 2 - icon / 2 + 3;
  DrawProgramImage(p, kIconId, Rect::FromSize(iconLeft, r.top + y, icon, icon));
  const Rect textRect = TextRect(r, gripper);
  const std::vector<std::string> lines = Lines(metrics, font, textRect.Width());
  if (lines.size() <= 1) {
    p.DrawText(textRect, text_, font, textColour_, text::Left | text::VCentre);
    return;
  }
  // The lines stacked in the middle of the band.
  const int lineHeight = metrics.TextHeight(font);
  // The lower bound of 0 keeps the first line inside the band when the lines together are taller
  // than it.
  int top = textRect.top + std::max(0, (textRect.Height() - static_cast<int>(lines.size()) * lineHeight) / 2);
  for (const std::string& line : lines) {
    p.DrawText(Rect{textRect.left, top, textRect.right, top + lineHeight}, line, font, textColour_,
               text::Left | text::VCentre);
    top += lineHeight;
  }
}

bool UserNotifyBand::OnClick(Dispatcher* dispatcher, MainWindowAccess* main) {
  if (text_.empty()) return false;
  if (clickMessage_ != 0) {
    // The text is not cleared here, and the click counts as handled even without a dispatcher or
    // main window.
    if (dispatcher && main) dispatcher->Send(main->WindowId(), {clickMessage_, 0, 0});
  } else if (main) {
    main->SetUserNotify("", 0);
  }
  return true;
}

}  // namespace gantrel
