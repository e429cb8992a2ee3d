/*
 * Tests a ray against spheres and planes without computing the hit point; the distance formula
 * needs the unit direction that Normalize produces.
 */
#include "brov/scene/Ray.h"

#include "SceneMath.h"
#include "brov/scene/Plane.h"
#include "brov/scene/Sphere.h"

namespace Brov {

using SceneMath::Dot;

void Ray::Normalize() { direction *= 1.0f / std::sqrt(Dot(direction, direction)); }

float Ray::DistanceSquared(const Vector3& q) const {
  const Vector3 v = q - origin;
  const float t = Dot(v, direction);
  const float v2 = Dot(v, v);
  // At t <= 0 the origin itself is the closest point; otherwise Pythagoras takes out the part
  // along the ray.
  return t <= 0.0f ? v2 : v2 - t * t;
}

bool Ray::Intersects(const Sphere& sphere) const {
  return DistanceSquared(sphere.centre) - sphere.radius * sphere.radius < 0.0001f;
}

bool Ray::Intersects(const Plane& plane) const {
  const float d = Dot(plane.normal, direction);
  const float s = Dot(plane.normal, origin) - plane.distance;
  // Heading along the normal, the ray reaches the plane only from behind or on it: s = -2 passes,
  // s = 2 fails.
  if (d >= 1e-6f) return s <= 0.0001f;
  if (d <= -1e-6f) return !(s < -0.0001f);
  return false;
}

}  // namespace Brov
