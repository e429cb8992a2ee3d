#pragma once
// The numbered images the program draws itself (its own designs), painted into any size.
#include "frame/Geometry.h"
#include "frame/Painter.h"

#include <cstdint>

namespace gantrel {

// The notification bar's icon: a white disc with a red exclamation mark.
inline constexpr uint32_t IDI_NOTIFY = 282;

// False for a number the program has no drawing for (nothing is drawn).
bool DrawProgramImage(Painter& p, uint32_t id, const Rect& r);

}  // namespace gantrel
