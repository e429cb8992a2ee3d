#pragma once
// The default bounding volume: an own shape (an oriented box in the owner's frame) plus the
// world-axis box around it and the children's boxes, which the view and picking tests use.
#include "brov/scene/ParticleBoundingVolume.h"

namespace Brov {

class ParticleAxisAlignedBoundingBox : public ParticleBoundingVolume {
 public:
  explicit ParticleAxisAlignedBoundingBox(Particle* owner);

  bool IsWithinView(const ViewPoint& viewPoint) const override;
  bool TestCollision(const LineSegment& segment, bool& ownShape) const override;
  bool TestCollision(const Ray& ray, bool& ownShape) const override;
  void SetLocalVolume(const Sphere& sphere) override;
  void SetLocalVolume(const AxisAlignedBox& box) override;
  void SetLocalVolume(const OrientedBox& box) override;
  void GetLocalVolume(Sphere& out) const override;
  void GetLocalVolume(AxisAlignedBox& out) const override;
  void GetLocalVolume(OrientedBox& out) const override;
  ParticleBoundingVolume* CreateInstance(Particle* newOwner) const override;
  DebugBox* CreateRenderableObject(RenderKernel* kernel, const Color& colour) const override;
  DebugBox* CheckRenderableObjectPosition(RenderKernel* kernel, DebugBox* box) const override;

  const OrientedBox& GetOwnShape() const { return ownShape_; }

 protected:
  void RecalculateSphereVolume() const override;
  void RecalculateAxisAlignedBoxVolume() const override;
  void RecalculateOrientedBoxVolume() const override;

  bool HasOwnShape() const;
  void CopyOwnShapeTo(ParticleAxisAlignedBoundingBox* other) const { other->ownShape_ = ownShape_; }

  OrientedBox ownShape_;
};

}  // namespace Brov
