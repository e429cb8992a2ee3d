#pragma once
// The scrolling dialog's vertical scroll arithmetic: the content is the dialog's initial
// rectangle and 20 pixels more; the bar runs from 0 to content height − window height in
// steps of 1 pixel a line and 25 a page.
namespace gantrel {

namespace sb {
constexpr int LineUp = 0;
constexpr int LineDown = 1;
constexpr int PageUp = 2;
constexpr int PageDown = 3;
constexpr int ThumbPosition = 4;
constexpr int ThumbTrack = 5;
constexpr int Top = 6;
constexpr int Bottom = 7;
}  // namespace sb

struct ScrollBarInfo {
  int minimum = 0;
  int maximum = 0;
  int page = 25;
  int position = 0;
  bool enabled = false;  // the bar stays visible, disabled when nothing can scroll
};

class DialogScroll {
 public:
  static constexpr int kPage = 25;
  static constexpr int kContentMargin = 20;

  // At initialisation: the content is the dialog's height + 20.
  void Initialise(int dialogHeight) { contentHeight_ = dialogHeight + kContentMargin; }
  int ContentHeight() const { return contentHeight_; }

  // New range for a window `windowHeight` high; content and bar both go back to the top.
  // Answers how far the content must move down (the offset it was scrolled by).
  int UpdateScrollBar(int windowHeight);

  // A scroll request; answers how far the content moves (old position − new position, 0 when
  // the position stayed), the new position clamped to the range.
  int OnVScroll(int code, int trackPosition = 0);

  const ScrollBarInfo& Info() const { return info_; }
  // How many pixels the content is moved up.
  int ScrolledOffset() const { return -offset_; }

 private:
  int contentHeight_ = 0;
  int offset_ = 0;  // pixels the content has been moved by (negative: up)
  ScrollBarInfo info_;
};

}  // namespace gantrel
