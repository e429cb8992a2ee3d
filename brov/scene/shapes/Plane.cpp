/*
 * Finds where a ray or a line segment meets a plane, stored as a normal and its dot product with a
 * point on the plane. Approach solves for the parameter t along the direction; the callers then
 * reject a t behind the start or past the segment's end. The overloads without a distance forward
 * to those with one.
 */
#include "brov/scene/Plane.h"

#include "SceneMath.h"
#include "brov/scene/LineSegment.h"
#include "brov/scene/Ray.h"

namespace Brov {

using SceneMath::Dot;

namespace {
constexpr float kFloatEpsilon = 1.1920929e-7f;

// The ray parameter of the hit, or false when the direction does not qualify.
bool Approach(const Plane& plane, bool twoSided, const Vector3& origin, const Vector3& direction,
              float& t) {
  const float d = Dot(plane.normal, direction);
  // A one-sided plane is hit only against its normal. Near-parallel directions fail for both
  // kinds, which keeps d away from zero in the division.
  if (!(d <= -kFloatEpsilon)) {
    if (!twoSided || d < kFloatEpsilon) return false;
  }
  t = (plane.distance - Dot(plane.normal, origin)) / d;
  return true;
}
}  // namespace

Plane::Plane(const Vector3& normal_, const Vector3& point) : normal(normal_), distance(Dot(normal_, point)) {}

bool Plane::Intersect(bool twoSided, const Ray& ray, Vector3& point, float& dist) const {
  float t;
  if (!Approach(*this, twoSided, ray.origin, ray.direction, t)) return false;
  // Written before the sign test, so a plane behind the origin still yields its negative t while
  // point stays as it was.
  dist = t;
  if (t < 0.0f) return false;
  point = ray.origin + ray.direction * t;
  return true;
}

bool Plane::Intersect(bool twoSided, const Ray& ray, Vector3& point) const {
  float t;
  return Intersect(twoSided, ray, point, t);
}

bool Plane::Intersect(bool twoSided, const LineSegment& segment, Vector3& point, float& dist) const {
  float t;
  if (!Approach(*this, twoSided, segment.start, segment.direction, t)) return false;
  dist = t;
  if (t < 0.0f) return false;
  const Vector3 span = segment.start - segment.end;
  // Comparing t with the segment's length is right only if segment.direction has unit length.
  if (t * t > Dot(span, span)) return false;
  point = segment.start + segment.direction * t;
  return true;
}

bool Plane::Intersect(bool twoSided, const LineSegment& segment, Vector3& point) const {
  float t;
  return Intersect(twoSided, segment, point, t);
}

}  // namespace Brov
