#pragma once
// A render primitive that rays can pick: only when made pickable, and only where its shape
// is hit nearer than the limit.
#include "brov/scene/RenderPrimitive.h"

namespace Brov {

class Render3DPrimitive : public RenderPrimitive {
 public:
  Render3DPrimitive() : RenderPrimitive(1) {}

  bool TestCollisionGeometry(const Ray& ray, float maxDistance, Vector3& hit,
                             ConstFaceDescriptor& face) const override;
  using RenderPrimitive::TestCollisionGeometry;
  // The ray (in the primitive's frame) against the shape; the base has none.
  virtual bool IntersectShape(const Ray& ray, Vector3& hit) const;
};

}  // namespace Brov
