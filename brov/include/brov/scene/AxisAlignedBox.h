#pragma once
// A box along the world axes: minimum and maximum corner. A box whose corners coincide
// counts as empty.
#include "brov/base/Vector3.h"

namespace Brov {

class LineSegment;
class Plane;
class Ray;

class AxisAlignedBox {
 public:
  Vector3 minimum{0.0f, 0.0f, 0.0f};
  Vector3 maximum{0.0f, 0.0f, 0.0f};

  AxisAlignedBox() = default;
  // From two opposite corners in either order: per axis the smaller value becomes the
  // minimum.
  AxisAlignedBox(const Vector3& a, const Vector3& b);

  bool IsEmpty() const;
  // Grows the box to contain other (per-axis minimum of minima, maximum of maxima).
  void Merge(const AxisAlignedBox& other);

  // Slab test: the parameters where the line origin + t * direction enters and leaves the
  // box. A zero direction inside the box gives enter = exit = 0.
  bool IntersectSlab(const Vector3& origin, const Vector3& direction, float& enter,
                     float& exit) const;
  bool TestCollision(const Ray& ray) const;
  bool TestCollision(const LineSegment& segment) const;
  // False when the box lies wholly behind one of the six planes (inside where n.p >= dist);
  // boxes crossing a plane count as inside.
  bool IsInFrustum(const Plane* planes) const;
};

}  // namespace Brov
