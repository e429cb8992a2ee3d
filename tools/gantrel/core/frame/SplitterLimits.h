#pragma once
// The tracking limits of the main frame's splitter: the platform's rectangle of allowed bar
// positions, with its left edge replaced by the left limit and its right edge by the right
// limit, each only when that limit is set (not -1).
#include "Geometry.h"

namespace gantrel {

inline Rect ApplySplitterLimits(Rect allowed, int leftLimit, int rightLimit) {
  if (leftLimit != -1) allowed.left = leftLimit;
  if (rightLimit != -1) allowed.right = rightLimit;
  return allowed;
}

}  // namespace gantrel
