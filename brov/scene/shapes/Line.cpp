/*
 * Infinite line given by a point and a direction, with movement, transformation and tests against
 * planes and spheres.
 */
#include "brov/scene/Line.h"

#include "SceneMath.h"
#include "brov/scene/Plane.h"
#include "brov/scene/Sphere.h"

namespace Brov {

using SceneMath::Dot;

Line& Line::operator+=(const Vector3& offset) {
  point = point + offset;
  return *this;
}

Line& Line::operator*=(const Matrix3& m) {
  // The direction is not normalised again, so m has to preserve lengths for DistanceSquared to
  // stay right.
  direction = direction * m;
  point = point * m;
  return *this;
}

bool Line::Intersects(const Plane& plane) const {
  const float d = Dot(plane.normal, direction);
  return d >= 1e-6f || d <= -1e-6f;
}

float Line::DistanceSquared(const Vector3& q) const {
  const Vector3 v = q - point;
  const float t = Dot(v, direction);
  // Pythagoras, valid only for a unit direction: v = (3, 4, 0) along x gives 25 - 9 = 16.
  return Dot(v, v) - t * t;
}

bool Line::Intersects(const Sphere& sphere) const {
  return DistanceSquared(sphere.centre) - sphere.radius * sphere.radius < 0.0001f;
}

}  // namespace Brov
