#pragma once
// The notification bar's band: its text, the message a click sends, its colours, its size and
// how it is painted. A text longer than the band is wide is broken into lines at its spaces and
// the band grows to hold them all.
#include "Geometry.h"
#include "Painter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gantrel {

class Dispatcher;
class MainWindowAccess;

class UserNotifyBand {
 public:
  static constexpr Colour kDefaultTop{255, 0, 0};
  static constexpr Colour kDefaultBottom{162, 0, 0};
  static constexpr Colour kDefaultText{255, 255, 255};
  static constexpr int kHeight = 30;
  static constexpr uint32_t kIconId = 282;

  void SetText(const std::string& text, uint32_t clickMessage) {
    text_ = text;
    clickMessage_ = clickMessage;
  }
  // All three black restore the defaults.
  void SetColours(Colour top, Colour bottom, Colour textColour);

  const std::string& Text() const { return text_; }
  uint32_t ClickMessage() const { return clickMessage_; }
  Colour Top() const { return top_; }
  Colour Bottom() const { return bottom_; }
  Colour TextColour() const { return textColour_; }

  // The main window's client width and both sizing frames.
  static int Width(int mainClientWidth, SystemMetrics& system) { return mainClientWidth + 2 * system.Frame(); }
  // Where the text goes in a band painted into r: right of the icon, 5 pixels short of the edge.
  static Rect TextRect(const Rect& r, bool gripper);

  // The text in lines no wider than `width`, broken at spaces (a word wider than that stands
  // on a line of its own); one line when the width is not known (0 or less).
  std::vector<std::string> Lines(TextMetrics& metrics, const FontSpec& font, int width) const;
  // The band's height when it is `bandWidth` wide: kHeight for one line, more for more lines.
  int Height(int bandWidth, TextMetrics& metrics, const FontSpec& font, bool gripper) const;

  // Nothing without a text: the gradient, icon 282 and the text, in as many lines as it needs.
  void Paint(Painter& p, const Rect& r, SystemMetrics& system, TextMetrics& metrics, const FontSpec& font,
             bool gripper);

  // A click while a text is shown: the click message goes to the main window, or without one
  // the notification is hidden. False when nothing was shown.
  bool OnClick(Dispatcher* dispatcher, MainWindowAccess* main);

 private:
  std::string text_;
  uint32_t clickMessage_ = 0;
  Colour top_ = kDefaultTop;
  Colour bottom_ = kDefaultBottom;
  Colour textColour_ = kDefaultText;
};

}  // namespace gantrel
