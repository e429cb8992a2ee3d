#pragma once
// The cache a particle owns: its global position and orientation, and a sphere, a world box
// and an oriented box around its own shape and its whole subtree, with dirty bits saying
// which are stale. Changes only set bits (on the owner, its ancestors and its descendants);
// values are recomputed on first use. Also answers the view test of culling and the coarse
// ray and segment tests of picking.
#include <cstdint>

#include "brov/base/Quaternion.h"
#include "brov/base/Vector3.h"
#include "brov/scene/AxisAlignedBox.h"
#include "brov/scene/OrientedBox.h"
#include "brov/scene/Sphere.h"

namespace Brov {

class DebugBox;
class LineSegment;
class RenderKernel;
struct Color;
class Particle;
class Ray;
struct ViewPoint;

class ParticleBoundingVolume {
 public:
  // Dirty bits: which cached item is stale.
  static constexpr uint32_t kGlobalSphere = 1;
  static constexpr uint32_t kLocalSphere = 2;
  static constexpr uint32_t kOrientedBox = 4;
  static constexpr uint32_t kWorldBox = 8;
  static constexpr uint32_t kGlobalPosition = 16;
  static constexpr uint32_t kGlobalOrientation = 32;
  static constexpr uint32_t kAllDirty = 0xFFFFF;

  // Kinds.
  static constexpr uint32_t kKindAxisAligned = 1;
  static constexpr uint32_t kKindOriented = 2;
  static constexpr uint32_t kKindBase = 3;

  explicit ParticleBoundingVolume(Particle* owner);
  ParticleBoundingVolume(const ParticleBoundingVolume&) = delete;
  ParticleBoundingVolume& operator=(const ParticleBoundingVolume&) = delete;
  virtual ~ParticleBoundingVolume();

  virtual bool IsWithinView(const ViewPoint& viewPoint) const;
  // Coarse tests against the volume of the whole subtree; ownShape tells on a hit whether
  // the owner has a non-empty shape of its own.
  virtual bool TestCollision(const LineSegment& segment, bool& ownShape) const;
  virtual bool TestCollision(const Ray& ray, bool& ownShape) const;
  virtual void OnChildRemoved(Particle* child);
  virtual void OnChildAdded(Particle* child);
  virtual void SetLocalVolume(const Sphere& sphere);
  virtual void SetLocalVolume(const AxisAlignedBox& box);
  virtual void SetLocalVolume(const OrientedBox& box);
  virtual void GetLocalVolume(Sphere& out) const;
  virtual void GetLocalVolume(AxisAlignedBox& out) const;
  virtual void GetLocalVolume(OrientedBox& out) const;
  // A volume of the same kind for a copy of the owner, all stale, with the same own shape.
  virtual ParticleBoundingVolume* CreateInstance(Particle* newOwner) const;
  // A debug box of the volume's size and the colour, placed on the volume.
  virtual DebugBox* CreateRenderableObject(RenderKernel* kernel, const Color& colour) const;
  // Places box on the volume; a box whose size no longer fits is deleted and remade. Returns
  // the box now in use. box must not be null.
  virtual DebugBox* CheckRenderableObjectPosition(RenderKernel* kernel, DebugBox* box) const;

  // Called by the owner's setters before the new values are stored.
  void OnPositionChanged(const Vector3& oldPosition, const Vector3& newPosition);
  void OnOrientationChanged(const Quaternion& oldOrientation, const Quaternion& newOrientation);
  void OnReferenceFrameChanged(const Vector3& oldPosition, const Vector3& newPosition,
                               const Quaternion& oldOrientation, const Quaternion& newOrientation);

  const Vector3& GetGlobalPosition() const;
  const Quaternion& GetGlobalOrientation() const;
  // The local sphere (centre in the owner's parent frame), refreshed first when asked.
  const Sphere& GetLocalSphere(bool refresh) const;
  // The local sphere's centre in world space, refreshed first when stale.
  const Vector3& GetGlobalSphereCentre() const;
  const AxisAlignedBox& GetWorldBox() const;
  const OrientedBox& GetOrientedBox() const;

  // Owner frame to world: global position + rotate(global orientation, p).
  Vector3 LocalToGlobal(const Vector3& point) const;
  // World to owner frame.
  Vector3 GlobalToLocal(const Vector3& point) const;
  void TransformToGlobal(OrientedBox& box) const;
  void TransformFromGlobal(OrientedBox& box) const;

  Particle* GetOwner() const { return owner_; }
  uint32_t GetKind() const { return kind_; }
  uint32_t GetDirty() const { return dirty_; }

 protected:
  virtual void RecalculateSphereVolume() const;
  virtual void RecalculateAxisAlignedBoxVolume() const;
  virtual void RecalculateOrientedBoxVolume() const;

  void RecalculateGlobalSphere() const;
  void RecalculateGlobalPosition() const;
  void RecalculateGlobalOrientation() const;
  // Sets bits on this volume, on every ancestor's and on every descendant's.
  void Mark(uint32_t own, uint32_t ancestors, uint32_t descendants);
  static void MarkSubtree(Particle* root, uint32_t bits);
  static ParticleBoundingVolume* VolumeOf(const Particle* p);

  mutable uint32_t dirty_ = kAllDirty;
  mutable Sphere localSphere_;
  mutable Vector3 globalSphereCentre_{0.0f, 0.0f, 0.0f};
  mutable AxisAlignedBox worldBox_;
  mutable OrientedBox orientedBox_;
  mutable Vector3 globalPosition_{0.0f, 0.0f, 0.0f};
  mutable Quaternion globalOrientation_{0.0f, 0.0f, 0.0f, 1.0f};
  Particle* owner_;
  uint32_t kind_ = kKindBase;
};

}  // namespace Brov
