#pragma once
// A piece of a line from a start to an end point with the unit direction from start to end:
// the probe of bounded picking.
#include "brov/base/Vector3.h"

namespace Brov {

class Plane;
class Sphere;

class LineSegment {
 public:
  Vector3 direction{0.0f, 0.0f, 1.0f};
  Vector3 start{0.0f, 0.0f, 0.0f};
  Vector3 end{0.0f, 0.0f, 0.0f};

  LineSegment() = default;
  // From two end points; the direction becomes the unit vector from start to end (left as
  // is when the points coincide).
  LineSegment(const Vector3& start_, const Vector3& end_);
  LineSegment(const LineSegment&) = default;
  LineSegment& operator=(const LineSegment&) = default;

  virtual bool Intersects(const Sphere& sphere) const;
  // True when the end points lie on different sides of the plane or on it.
  virtual bool Intersects(const Plane& plane) const;

  void SetPoint(const Vector3& p) { start = p; }
  void SetDirection(const Vector3& d) { direction = d; }
  // Length along the direction: direction . (end - start).
  float Length() const;
  // Squared distance from q to the segment (the end point for points past its length).
  float DistanceSquared(const Vector3& q) const;
};

}  // namespace Brov
