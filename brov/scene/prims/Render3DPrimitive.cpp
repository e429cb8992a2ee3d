/*
 * Answers ray picks for primitives: a derived class finds the hit in IntersectShape, whose default
 * finds nothing, and TestCollisionGeometry filters it by the pickable flag and the distance limit.
 */
#include "brov/scene/Render3DPrimitive.h"

#include "brov/scene/Ray.h"

namespace Brov {

bool Render3DPrimitive::TestCollisionGeometry(const Ray& ray, float maxDistance, Vector3& hit,
                                              ConstFaceDescriptor& /*face*/) const {
  if (!(flags_ & kPickable)) return false;
  Vector3 at;
  if (!IntersectShape(ray, at)) return false;
  const Vector3 d = at - ray.origin;
  // Measured along the ray direction. A hit exactly at maxDistance is refused, and hit is written
  // only on success.
  const float distance = d.x * ray.direction.x + d.y * ray.direction.y + d.z * ray.direction.z;
  if (!(distance < maxDistance)) return false;
  hit = at;
  return true;
}

bool Render3DPrimitive::IntersectShape(const Ray& /*ray*/, Vector3& /*hit*/) const { return false; }

}  // namespace Brov
