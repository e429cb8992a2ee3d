#pragma once
// Small numeric helpers shared by the geometry types.
#include <cmath>

namespace Brov::Math {

// Fast approximation of sqrt(a*a + b*b) by a piecewise rational fit; good to about 1 %
// and used where speed matters more than accuracy.
inline float Hypot(float a, float b) {
  const float fa = std::fabs(a);
  const float fb = std::fabs(b);
  if (0.414213f * fb > fa) return fb + 0.483608f * fa * fa / fb;
  if (0.414213f * fa > fb) return fa + 0.483608f * fb * fb / fa;
  const float s = fa + fb;
  if (s == 0.0f) return 0.0f;
  return 1.04907f * s - 1.36785f * fa * fb / s;
}

// Sine and cosine of one angle (radians) from one call.
inline void SinCos(float angle, float& sine, float& cosine) {
  sine = std::sin(angle);
  cosine = std::cos(angle);
}

}  // namespace Brov::Math
