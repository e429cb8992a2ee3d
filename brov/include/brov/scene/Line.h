#pragma once
// An infinite line through a point along a unit direction.
#include "brov/base/Matrix3.h"
#include "brov/base/Vector3.h"

namespace Brov {

class Plane;
class Sphere;

class Line {
 public:
  Vector3 direction{0.0f, 0.0f, 1.0f};
  Vector3 point{0.0f, 0.0f, 0.0f};

  Line() = default;
  Line(const Vector3& point_, const Vector3& direction_) : direction(direction_), point(point_) {}
  Line(const Line&) = default;
  Line& operator=(const Line&) = default;

  // Moves the line by a vector.
  virtual Line& operator+=(const Vector3& offset);
  // Transforms direction and point as row vectors: v' = v * m.
  virtual Line& operator*=(const Matrix3& m);
  // True unless the line runs parallel to the plane.
  virtual bool Intersects(const Plane& plane) const;
  virtual bool Intersects(const Sphere& sphere) const;

  float DistanceSquared(const Vector3& q) const;
};

}  // namespace Brov
