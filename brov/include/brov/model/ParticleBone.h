#pragma once
// Brov::ParticleBone: a node of a skeleton in the scene tree. Besides the particle's own pose
// it keeps the frame pose the mesh file gives the joint (animation keys are expressed
// against it), a scale animation may set (it skins the bone's own vertices only), and the
// world matrix of the last cull pass that reached it, which mesh instances draw chunks
// attached to the bone with.
#include "brov/base/Matrix4.h"
#include "brov/base/Quaternion.h"
#include "brov/base/Vector3.h"
#include "brov/scene/Particle.h"

namespace Brov {

class ParticleBone : public Particle {
 public:
  static constexpr int kTypeId = 23;

  ParticleBone();
  ~ParticleBone() override;

  // Keeps the world matrix, then culls the visible children.
  void Cull(ViewPoint& viewPoint, const Matrix4& world) override;
  // A bone with the frame pose and scale (not the world matrix) and instances of every child.
  Particle* CreateInstance() const override;
  int GetID() const override;
  bool IsOfType(int id) const override;

  void SetFramePosition(const Vector3& position);
  // Stored as given, not normalised.
  void SetFrameOrientation(const Quaternion& orientation);
  void SetScale(const Vector3& scale);
  // A position relative to the frame pose into the parent's frame.
  void ApplyFramePosition(Vector3& position) const;
  // frame orientation x orientation.
  void ApplyFrameOrientation(Quaternion& orientation) const;

  const Matrix4& GetWorldMatrix() const { return world_; }
  bool IsUnitScale() const { return unitScale_; }
  const Vector3& GetScale() const { return scale_; }
  const Vector3& GetFramePosition() const { return framePosition_; }
  const Quaternion& GetFrameOrientation() const { return frameOrientation_; }
  float GetFrameLength() const { return frameLength_; }

 protected:
  // Red at 15 % alpha.
  void GetDebugSphereColor(float rgba[4]) const override;

 private:
  Matrix4 world_;
  bool unitScale_ = true;
  Vector3 scale_{1, 1, 1};
  Vector3 framePosition_{0, 0, 0};
  Quaternion frameOrientation_{0, 0, 0, 1};
  float frameLength_ = 0;
};

}  // namespace Brov
