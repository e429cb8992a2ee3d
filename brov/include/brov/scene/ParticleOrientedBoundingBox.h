#pragma once
// A volume whose tests use an oriented box fitted by principal axes around the own shape and
// the children's oriented boxes; its view test uses the bounding sphere.
#include "brov/scene/ParticleAxisAlignedBoundingBox.h"

namespace Brov {

class ViewCone;

class ParticleOrientedBoundingBox : public ParticleAxisAlignedBoundingBox {
 public:
  static constexpr int kInside = 1;
  static constexpr int kOutside = 2;
  static constexpr int kCrossing = 3;

  explicit ParticleOrientedBoundingBox(Particle* owner);

  bool IsWithinView(const ViewPoint& viewPoint) const override;
  bool TestCollision(const LineSegment& segment, bool& ownShape) const override;
  bool TestCollision(const Ray& ray, bool& ownShape) const override;
  ParticleBoundingVolume* CreateInstance(Particle* newOwner) const override;
  DebugBox* CreateRenderableObject(RenderKernel* kernel, const Color& colour) const override;
  DebugBox* CheckRenderableObjectPosition(RenderKernel* kernel, DebugBox* box) const override;

  // The sphere against the camera's six view-cone planes: 1 inside, 2 outside, 3 crossing.
  static int ClassifySphere(const ViewCone& camera, const Vector3& centre, float radius);

 protected:
  void RecalculateSphereVolume() const override;
  void RecalculateAxisAlignedBoxVolume() const override;
  void RecalculateOrientedBoxVolume() const override;
};

}  // namespace Brov
