/*
 * Axis-aligned box with merging, ray and segment tests and a frustum test. Both collision tests
 * take the parameter range in which the infinite line is inside the box from IntersectSlab, then
 * cut it to the part the probe covers.
 */
#include "brov/scene/AxisAlignedBox.h"

#include <algorithm>

#include "SceneMath.h"
#include "brov/scene/LineSegment.h"
#include "brov/scene/Plane.h"
#include "brov/scene/Ray.h"

namespace Brov {

namespace {
constexpr float kFloatMax = 3.4028235e38f;

float Axis(const Vector3& v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); }
}  // namespace

// Accepts two opposite corners in any order.
AxisAlignedBox::AxisAlignedBox(const Vector3& a, const Vector3& b)
    : minimum(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)),
      maximum(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)) {}

// Empty means shrunk to a single point; a flat box is not empty.
bool AxisAlignedBox::IsEmpty() const {
  return minimum.x == maximum.x && minimum.y == maximum.y && minimum.z == maximum.z;
}

void AxisAlignedBox::Merge(const AxisAlignedBox& o) {
  minimum = Vector3(std::min(minimum.x, o.minimum.x), std::min(minimum.y, o.minimum.y),
                    std::min(minimum.z, o.minimum.z));
  maximum = Vector3(std::max(maximum.x, o.maximum.x), std::max(maximum.y, o.maximum.y),
                    std::max(maximum.z, o.maximum.z));
}

bool AxisAlignedBox::IntersectSlab(const Vector3& o, const Vector3& r, float& enter,
                                   float& exit) const {
  enter = -kFloatMax;
  exit = kFloatMax;
  for (int k = 0; k < 3; ++k) {
    const float lo = Axis(minimum, k) - Axis(o, k), hi = Axis(maximum, k) - Axis(o, k);
    const float rk = Axis(r, k);
    if (rk == 0.0f) {
      // Parallel to this slab: the origin must lie within it (the minimum plane counts as
      // inside, the maximum plane not).
      if ((lo > 0.0f) == (hi > 0.0f)) return false;
      continue;
    }
    // For x from -1 to 1, origin -3 and direction +1, the distances are 2 and 4. A negative
    // direction swaps them, hence the min and max below.
    const float t1 = lo / rk, t2 = hi / rk;
    enter = std::max(enter, std::min(t1, t2));
    exit = std::min(exit, std::max(t1, t2));
  }
  if (exit < enter) return false;
  // No axis narrowed the range, so the direction is zero and the origin is inside; the range
  // becomes that one point.
  if (enter == -kFloatMax && exit == kFloatMax) enter = exit = 0.0f;
  return true;
}

bool AxisAlignedBox::TestCollision(const Ray& ray) const {
  float enter, exit;
  // Testing exit rather than enter also accepts a ray that starts inside the box.
  return IntersectSlab(ray.origin, ray.direction, enter, exit) && exit >= 0.0f;
}

bool AxisAlignedBox::TestCollision(const LineSegment& segment) const {
  float enter, exit;
  if (!IntersectSlab(segment.start, segment.direction, enter, exit)) return false;
  enter = std::max(enter, 0.0f);
  // A range of 2 to 4 on a segment of length 1.5 becomes 2 to 1.5, which is empty and so a miss.
  exit = std::min(exit, segment.Length());
  return exit >= enter;
}

// Expects six planes with normals pointing inward. Only the corner furthest along each normal is
// tested: if that one is behind the plane, the whole box is.
bool AxisAlignedBox::IsInFrustum(const Plane* planes) const {
  for (int i = 0; i < 6; ++i) {
    const Vector3& n = planes[i].normal;
    const Vector3 corner(n.x >= 0.0f ? maximum.x : minimum.x, n.y >= 0.0f ? maximum.y : minimum.y,
                         n.z >= 0.0f ? maximum.z : minimum.z);
    if (SceneMath::Dot(n, corner) < planes[i].distance) return false;
  }
  return true;
}

}  // namespace Brov
