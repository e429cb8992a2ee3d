#pragma once
// Where the main window sits: its first layout on the screen, the smallest size it may be
// dragged to, and its stored placement ("WindowPos" under "Settings\Window") as the ten
// numbers of a window-placement record.
#include "Geometry.h"

#include <cstdint>
#include <string>

namespace gantrel {

// Show commands of a placement record.
inline constexpr uint32_t kShowNormal = 1;
inline constexpr uint32_t kShowMinimized = 2;
inline constexpr uint32_t kShowMaximized = 3;
// Flag of a placement record: a minimised window comes back maximised.
inline constexpr uint32_t kPlacementRestoreToMaximized = 2;

// The smallest window that dragging its edges leaves.
inline constexpr int kFrameMinWidth = 396;
inline constexpr int kFrameMinHeight = 355;

struct WindowPlacement {
  uint32_t flags = 0;
  uint32_t showCmd = kShowNormal;
  Point minPosition{-1, -1};
  Point maxPosition{-1, -1};
  Rect normal;
  bool operator==(const WindowPlacement&) const = default;
};

// The frame's first rectangle on a screen: a tenth in from the top-left corner, eight tenths
// of each side (integer division).
Rect FirstFrameRect(int screenWidth, int screenHeight);

// A rectangle being dragged, grown to the smallest size from its left and top edges.
Rect LimitTrackingRect(const Rect& r);

// "flags,show,minX,minY,maxX,maxY,left,top,right,bottom": the first two unsigned, the rest
// signed.
std::string FormatWindowPos(const WindowPlacement& p);
// Exactly ten numbers separated by commas give the record with its show command made normal
// (the frame never comes back minimised or maximised); anything else gives false and leaves
// `p` alone.
bool ParseWindowPos(const std::string& text, WindowPlacement& p);

// How the frame was when it closed.
enum class FrameState { Normal = 0, Minimized = 1, Maximized = 2 };
// The record written at close for the normal rectangle: show command and flags after the
// state (maximised: 3 and restore-to-maximised; minimised: 2 and 0; else 1 and 0). The window
// system here has no minimised or maximised positions: they are written -1.
WindowPlacement ClosingPlacement(FrameState state, const Rect& normal);

}  // namespace gantrel
