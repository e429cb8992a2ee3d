#pragma once
// A box with its own axes: centre, three unit axes (rows of a rotation) and three half
// extents. A box whose extents are all exactly zero counts as empty.
#include "brov/base/Vector3.h"

namespace Brov {

class AxisAlignedBox;
class LineSegment;
class Ray;

class OrientedBox {
 public:
  Vector3 centre{0.0f, 0.0f, 0.0f};
  Vector3 axes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  float extents[3] = {0.0f, 0.0f, 0.0f};

  OrientedBox() = default;

  bool IsEmpty() const;
  static OrientedBox FromAxisAlignedBox(const AxisAlignedBox& box);
  // The eight corners centre +/- e0*axis0 +/- e1*axis1 +/- e2*axis2, in the order
  // (-,-,-), (+,-,-), (+,+,-), (-,+,-), (-,-,+), (+,-,+), (+,+,+), (-,+,+).
  void GetCorners(Vector3 corners[8]) const;
  // Becomes the box fitted to the corners of both boxes.
  void Merge(const OrientedBox& other);
  // Fits a box to count points, stride bytes apart, by their principal axes: axis 0 along the
  // least variance, axis 2 their cross product.
  static OrientedBox FromPoints(unsigned count, unsigned stride, const Vector3* first);
  // The world-axis box that encloses this one.
  AxisAlignedBox GetEnclosingAxisAlignedBox() const;

  bool TestCollision(const Ray& ray) const;
  bool TestCollision(const LineSegment& segment) const;
};

}  // namespace Brov
