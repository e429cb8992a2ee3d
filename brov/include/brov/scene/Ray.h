#pragma once
// A half-line from an origin along a unit direction: the probe of picking. Every test assumes
// the direction has unit length.
#include "brov/base/Vector3.h"

namespace Brov {

class Plane;
class Sphere;

class Ray {
 public:
  Vector3 direction{0.0f, 0.0f, 1.0f};
  Vector3 origin{0.0f, 0.0f, 0.0f};

  Ray() = default;
  Ray(const Vector3& origin_, const Vector3& direction_) : direction(direction_), origin(origin_) {}
  Ray(const Ray&) = default;
  Ray& operator=(const Ray&) = default;

  // True when the ray can reach the plane: along the normal only from behind or on it,
  // against the normal unless the origin lies behind it; never when parallel.
  virtual bool Intersects(const Plane& plane) const;
  // True when the sphere comes within its radius of the ray (0.0001 slack in squared terms).
  virtual bool Intersects(const Sphere& sphere) const;

  void SetPoint(const Vector3& p) { origin = p; }
  void SetDirection(const Vector3& d) { direction = d; }
  void Normalize();
  // Squared distance from q to the nearest point of the ray (the origin for points behind it).
  float DistanceSquared(const Vector3& q) const;
};

}  // namespace Brov
