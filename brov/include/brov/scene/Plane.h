#pragma once
// A plane: unit normal n and distance; points p with n.p = distance lie on it, n.p > distance
// in front of it.
#include "brov/base/Vector3.h"

namespace Brov {

class LineSegment;
class Ray;

class Plane {
 public:
  Vector3 normal{0.0f, 0.0f, 1.0f};
  float distance = 0.0f;

  Plane() = default;
  Plane(const Vector3& normal_, float distance_) : normal(normal_), distance(distance_) {}
  // The plane through a point with the given unit normal.
  Plane(const Vector3& normal_, const Vector3& point);

  // Where the ray meets the plane. A ray against the normal meets the front side; one along
  // the normal counts only when twoSided. The parameter along the ray goes to distance even
  // when it is negative (which misses).
  bool Intersect(bool twoSided, const Ray& ray, Vector3& point, float& distance) const;
  bool Intersect(bool twoSided, const Ray& ray, Vector3& point) const;
  // The same from the segment's start, missing also when the hit lies beyond its end.
  bool Intersect(bool twoSided, const LineSegment& segment, Vector3& point, float& distance) const;
  bool Intersect(bool twoSided, const LineSegment& segment, Vector3& point) const;
};

}  // namespace Brov
