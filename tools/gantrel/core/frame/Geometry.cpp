/*
 * Mixes two colours with integer weights that sum to 255, so each channel fits a byte.
 */
#include "Geometry.h"

namespace gantrel {

Colour Blend(Colour a, Colour b, int k) {
  if (k < 0) k = 0;
  if (k > 255) k = 255;
  auto mix = [k](int x, int y) { return static_cast<uint8_t>(x * (255 - k) / 255 + k * y / 255); };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

}  // namespace gantrel
