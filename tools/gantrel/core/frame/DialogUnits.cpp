/*
 * Measures a font's base units and scales dialog units by them into pixels.
 */
#include "DialogUnits.h"

#include <cstdint>

namespace gantrel {

DialogBaseUnits MeasureDialogBaseUnits(TextMetrics& metrics, const FontSpec& font) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  int width = metrics.TextWidth(font, kLetters);
  // Halving after the division by 26 rounds the average: a width of 338 gives 13, then 14 / 2 = 7
  // for 6.5.
  return {(width / 26 + 1) / 2, metrics.TextHeight(font)};
}

int DialogUnitsToPixels(int value, int base, int divisor) {
  if (divisor == 0) return 0;
  // Widened to 64 bits so that the product of two ints cannot overflow.
  int64_t product = static_cast<int64_t>(value) * base;
  int64_t half = divisor / 2;
  int64_t rounded = product >= 0 ? (product + half) / divisor : (product - half) / divisor;
  return static_cast<int>(rounded);
}

Rect DialogUnitsToPixels(const Rect& units, DialogBaseUnits base) {
  return {DialogUnitsToPixels(units.left, base.x, 4), DialogUnitsToPixels(units.top, base.y, 8),
          DialogUnitsToPixels(units.right, base.x, 4), DialogUnitsToPixels(units.bottom, base.y, 8)};
}

}  // namespace gantrel
