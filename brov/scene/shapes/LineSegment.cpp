/*
 * Line segment with a cached unit direction, which the length, distance and sphere tests build on.
 */
#include "brov/scene/LineSegment.h"

#include "SceneMath.h"
#include "brov/scene/Plane.h"
#include "brov/scene/Sphere.h"

namespace Brov {

using SceneMath::Dot;

LineSegment::LineSegment(const Vector3& start_, const Vector3& end_) : start(start_), end(end_) {
  const Vector3 d = end - start;
  const float len2 = Dot(d, d);
  // With coinciding ends the direction keeps its default value, which avoids a division by zero.
  if (len2 > 0.0f) direction = d * (1.0f / std::sqrt(len2));
}

float LineSegment::Length() const { return Dot(direction, end - start); }

float LineSegment::DistanceSquared(const Vector3& q) const {
  const Vector3 v = q - start;
  const float t = Dot(v, direction);
  // Before the start or past the end, the nearest point is that end point itself.
  if (t <= 0.0f) return Dot(v, v);
  if (t > Length()) {
    const Vector3 w = q - end;
    return Dot(w, w);
  }
  return Dot(v, v) - t * t;
}

bool LineSegment::Intersects(const Sphere& sphere) const {
  return DistanceSquared(sphere.centre) - sphere.radius * sphere.radius < 0.0001f;
}

bool LineSegment::Intersects(const Plane& plane) const {
  const Vector3 foot = plane.normal * plane.distance;
  // Signed distances of the two ends: opposite signs mean a crossing, and zero means an end lies
  // on the plane.
  return Dot(plane.normal, foot - start) * Dot(plane.normal, foot - end) <= 0.0f;
}

}  // namespace Brov
