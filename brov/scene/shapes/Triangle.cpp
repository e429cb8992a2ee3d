/*
 * Computes the barycentric weights of the point where a line crosses a triangle's plane.
 */
#include "brov/scene/Triangle.h"

#include "SceneMath.h"

namespace Brov {

using SceneMath::Cross;
using SceneMath::Dot;

void Triangle::RayBarycentric(const Vector3& p0, const Vector3& p1, const Vector3& p2,
                              const Vector3& q, const Vector3& r, float weights[3]) {
  const Vector3 e1 = p1 - p0, e2 = p2 - p0, s = q - p0;
  const Vector3 h = Cross(r, e2);
  const float det = Dot(e1, h);
  // A line nearly parallel to the plane gives three zeros, which sum to 0 instead of 1.
  if (det > -1e-6f && det < 1e-6f) {
    weights[0] = weights[1] = weights[2] = 0.0f;
    return;
  }
  const float u = Dot(s, h) / det;
  const float v = Dot(r, Cross(s, e1)) / det;
  // Nothing is clamped: a crossing outside the triangle shows as a negative weight, and one behind
  // q is still reported.
  weights[0] = 1.0f - u - v;
  weights[1] = u;
  weights[2] = v;
}

}  // namespace Brov
