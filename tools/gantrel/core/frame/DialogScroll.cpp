/*
 * Tracks a scroll position and the matching content offset, which stays the negative of the
 * position. UpdateScrollBar sets the range that OnVScroll clamps to, so it comes first and again
 * after each change of height.
 */
#include "DialogScroll.h"

#include <algorithm>

namespace gantrel {

int DialogScroll::UpdateScrollBar(int windowHeight) {
  int back = -offset_;
  offset_ = 0;
  int maximum = contentHeight_ - windowHeight;
  info_.minimum = 0;
  info_.maximum = std::max(0, maximum);
  info_.page = kPage;
  info_.enabled = maximum > 0;
  // The bar always goes back to the top with the content.
  info_.position = 0;
  return back;
}

int DialogScroll::OnVScroll(int code, int trackPosition) {
  int old = info_.position;
  int next = old;
  switch (code) {
    case sb::LineUp: next = old - 1; break;
    case sb::LineDown: next = old + 1; break;
    case sb::PageUp: next = old - info_.page; break;
    case sb::PageDown: next = old + info_.page; break;
    case sb::ThumbTrack: next = trackPosition; break;
    case sb::Top: next = info_.minimum; break;
    case sb::Bottom: next = info_.maximum; break;
    default: break;
  }
  next = std::clamp(next, info_.minimum, info_.maximum);
  info_.position = next;
  // With a maximum of 120, PageDown from 110 aims at 135, stops at 120 and answers -10.
  int delta = old - next;
  offset_ += delta;
  return delta;
}

}  // namespace gantrel
