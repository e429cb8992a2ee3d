/*
 * Computes the main window's rectangles and turns its placement record into text and back.
 * ClosingPlacement builds the record that FormatWindowPos can write; ParseWindowPos reads that
 * form with ReadNumber, one field after another, and checks the commas between them itself.
 */
#include "WindowPlacement.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace gantrel {

Rect FirstFrameRect(int screenWidth, int screenHeight) {
  // A screen of 1920 by 1080 gives left 192, top 108, width 1536 and height 864.
  return Rect::FromSize(screenWidth / 10, screenHeight / 10, screenWidth * 8 / 10, screenHeight * 8 / 10);
}

Rect LimitTrackingRect(const Rect& r) {
  Rect out = r;
  if (out.Width() < kFrameMinWidth) out.right = out.left + kFrameMinWidth;
  if (out.Height() < kFrameMinHeight) out.bottom = out.top + kFrameMinHeight;
  return out;
}

std::string FormatWindowPos(const WindowPlacement& p) {
  // Ten numbers of at most 11 characters, nine commas and the end mark need 120 bytes.
  char text[160];
  snprintf(text, sizeof text, "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", p.flags, p.showCmd, p.minPosition.x,
           p.minPosition.y, p.maxPosition.x, p.maxPosition.y, p.normal.left, p.normal.top, p.normal.right,
           p.normal.bottom);
  return text;
}

namespace {

// One number of the list at `s`, in [low, high]; moves `s` past it.
bool ReadNumber(const char*& s, long long low, long long high, long long& value) {
  while (*s == ' ' || *s == '\t') ++s;
  // An empty field is refused here, before strtoll could read it as something else.
  if (!*s || *s == ',') return false;
  char* end = nullptr;
  errno = 0;
  value = strtoll(s, &end, 10);
  // Refuses a field without digits, one beyond 64 bits (ERANGE, which is why errno is cleared
  // first) and one outside the caller's range.
  if (end == s || errno == ERANGE || value < low || value > high) return false;
  s = end;
  while (*s == ' ' || *s == '\t') ++s;
  return true;
}

}  // namespace

bool ParseWindowPos(const std::string& text, WindowPlacement& p) {
  if (text.empty()) return false;
  long long n[10];
  const char* s = text.c_str();
  for (int i = 0; i < 10; ++i) {
    // The flags and the show command are unsigned, the coordinates signed, all 32 bits.
    const long long low = i < 2 ? 0 : std::numeric_limits<int32_t>::min();
    const long long high = i < 2 ? std::numeric_limits<uint32_t>::max() : std::numeric_limits<int32_t>::max();
    if (!ReadNumber(s, low, high, n[i])) return false;
    if (i < 9) {
      if (*s != ',') return false;
      ++s;
    }
  }
  // Text after the tenth number, even a lone comma, makes the whole record invalid.
  if (*s) return false;
  WindowPlacement r;
  r.flags = static_cast<uint32_t>(n[0]);
  // The stored show command must be a valid number but is then dropped; the flags are kept.
  r.showCmd = kShowNormal;
  r.minPosition = {static_cast<int>(n[2]), static_cast<int>(n[3])};
  r.maxPosition = {static_cast<int>(n[4]), static_cast<int>(n[5])};
  r.normal = {static_cast<int>(n[6]), static_cast<int>(n[7]), static_cast<int>(n[8]), static_cast<int>(n[9])};
  // Assigned only once all ten fields have passed, so a failure cannot leave a half-filled record.
  p = r;
  return true;
}

WindowPlacement ClosingPlacement(FrameState state, const Rect& normal) {
  WindowPlacement p;
  p.normal = normal;
  switch (state) {
    case FrameState::Maximized:
      p.showCmd = kShowMaximized;
      p.flags = kPlacementRestoreToMaximized;
      break;
    case FrameState::Minimized: p.showCmd = kShowMinimized; break;
    case FrameState::Normal: p.showCmd = kShowNormal; break;
  }
  return p;
}

}  // namespace gantrel
