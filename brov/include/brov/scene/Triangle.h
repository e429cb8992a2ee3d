#pragma once
// Triangle routines used by geometry chunks.
#include "brov/base/Vector3.h"

namespace Brov {

class Triangle {
 public:
  // Barycentric weights for (p0, p1, p2) of where the line through q along r crosses the
  // triangle's plane, without range checks: weights outside [0, 1] are returned as they are.
  // A degenerate determinant (|det| < 1e-6) gives (0, 0, 0).
  static void RayBarycentric(const Vector3& p0, const Vector3& p1, const Vector3& p2,
                             const Vector3& q, const Vector3& r, float weights[3]);
};

}  // namespace Brov
