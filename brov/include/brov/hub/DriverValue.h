#pragma once
// A capability value of the display driver that the mesh code reads often: asked of the
// display once and kept for the process.
#include "brov/gfx/Display.h"

namespace Brov {

// The first capability value. The three values are read from the display while the first is
// still 0, and kept for the process afterwards.
int GetCachedDriverValue(Display* display);

}  // namespace Brov
