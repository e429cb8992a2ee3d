#pragma once
// A render primitive box around its origin, solid or wire: what the bounding volumes show
// while debugging and what the program places as a marker. Its bounds are an oriented box
// fitted to its vertices.
#include "brov/scene/Render3DPrimitive.h"

namespace Brov {

class RenderBox : public Render3DPrimitive {
 public:
  RenderBox() = default;

  Particle* CreateInstance() const override;
  // Hits from outside land on the near face; from inside only two-sided boxes are hit, on
  // the face the ray leaves through.
  bool IntersectShape(const Ray& ray, Vector3& hit) const override;
  // |half sizes x shape scale|.
  float GetBoundingRadius() const override;
  void UpdateBoundingVolume() override;

  // The maker the bounding volumes use for their debug boxes.
  static DebugBox* MakeDebugBox(RenderKernel* kernel, const Color& colour, const Vector3& size, int segments,
                                uint32_t primitiveFlags);

 protected:
  Vector3 GetHalfSizes() const override { return half_; }
  void SetHalfSizes(const Vector3& half) override { half_ = half; }

 private:
  Vector3 half_{0.0f, 0.0f, 0.0f};
};

}  // namespace Brov
