#pragma once
// Dialog units: the measure the program's dialog layouts are given in. A horizontal unit is a
// quarter of the dialog font's average character width, a vertical one an eighth of its height.
#include "Geometry.h"
#include "Painter.h"

namespace gantrel {

struct DialogBaseUnits {
  int x = 0;  // average character width, pixels
  int y = 0;  // character height, pixels
};

// The base units of a font: the average width of the 52 letters, rounded, and the height.
DialogBaseUnits MeasureDialogBaseUnits(TextMetrics& metrics, const FontSpec& font);

// value × base / divisor, rounded half away from zero.
int DialogUnitsToPixels(int value, int base, int divisor);
Rect DialogUnitsToPixels(const Rect& units, DialogBaseUnits base);

}  // namespace gantrel
