/*
 * Caches a particle's global transform, spheres and boxes, and recomputes them lazily after a
 * change. The change handlers set bits in dirty_ on this volume, up the parent chain and down the
 * subtree; the getters test those bits, recalculate if needed and return the stored value. Global
 * values are built through the parent volume's getters, so one request can refresh a chain of
 * ancestors. The shape methods here are empty defaults for derived volumes to replace.
 */
#include "brov/scene/ParticleBoundingVolume.h"

#include "SceneMath.h"
#include "brov/scene/Particle.h"

namespace Brov {

using SceneMath::Inverse;
using SceneMath::Product;
using SceneMath::Rotate;

ParticleBoundingVolume::ParticleBoundingVolume(Particle* owner) : owner_(owner) {}
ParticleBoundingVolume::~ParticleBoundingVolume() = default;

bool ParticleBoundingVolume::IsWithinView(const ViewPoint&) const { return false; }
bool ParticleBoundingVolume::TestCollision(const LineSegment&, bool& ownShape) const {
  ownShape = false;
  return false;
}
bool ParticleBoundingVolume::TestCollision(const Ray&, bool& ownShape) const {
  ownShape = false;
  return false;
}
void ParticleBoundingVolume::SetLocalVolume(const Sphere&) {}
void ParticleBoundingVolume::SetLocalVolume(const AxisAlignedBox&) {}
void ParticleBoundingVolume::SetLocalVolume(const OrientedBox&) {}
void ParticleBoundingVolume::GetLocalVolume(Sphere&) const {}
void ParticleBoundingVolume::GetLocalVolume(AxisAlignedBox&) const {}
void ParticleBoundingVolume::GetLocalVolume(OrientedBox&) const {}
ParticleBoundingVolume* ParticleBoundingVolume::CreateInstance(Particle*) const { return nullptr; }
DebugBox* ParticleBoundingVolume::CreateRenderableObject(RenderKernel*, const Color&) const { return nullptr; }
DebugBox* ParticleBoundingVolume::CheckRenderableObjectPosition(RenderKernel*, DebugBox*) const { return nullptr; }
// These leave the dirty bits set, so with them in place a getter calls again each time and returns
// the stored member as it is.
void ParticleBoundingVolume::RecalculateSphereVolume() const {}
void ParticleBoundingVolume::RecalculateAxisAlignedBoxVolume() const {}
void ParticleBoundingVolume::RecalculateOrientedBoxVolume() const {}

ParticleBoundingVolume* ParticleBoundingVolume::VolumeOf(const Particle* p) {
  return p ? p->GetBoundingVolume() : nullptr;
}

// ---- Dirty marks

void ParticleBoundingVolume::MarkSubtree(Particle* root, uint32_t bits) {
  // The walk starts at root, so root is marked too; a null root marks nothing.
  for (Particle* p = root; p; p = ITree<Particle>::IteratorNext(p, root))
    if (ParticleBoundingVolume* v = p->GetBoundingVolume()) v->dirty_ |= bits;
}

// Bits are only added here; the Recalculate methods clear them. The descendants' bits start at the
// owner's children and do not reach this volume.
void ParticleBoundingVolume::Mark(uint32_t own, uint32_t ancestors, uint32_t descendants) {
  dirty_ |= own;
  for (Particle* a = owner_->GetParent(); a; a = a->GetParent())
    if (ParticleBoundingVolume* v = a->GetBoundingVolume()) v->dirty_ |= ancestors;
  if (descendants)
    for (Particle* c = owner_->GetFirstChild(); c; c = c->GetNextSibling()) MarkSubtree(c, descendants);
}

void ParticleBoundingVolume::OnChildAdded(Particle* child) {
  // A child contributes to this box and so to the bounds of the ancestors. The other children keep
  // their poses, so only the added subtree has its global values marked.
  Mark(kGlobalSphere | kLocalSphere | kOrientedBox | kWorldBox, 15, 0);
  MarkSubtree(child, kGlobalSphere | kWorldBox | kGlobalPosition | kGlobalOrientation);
}

void ParticleBoundingVolume::OnChildRemoved(Particle* child) { OnChildAdded(child); }

void ParticleBoundingVolume::OnPositionChanged(const Vector3& oldPosition, const Vector3& newPosition) {
  // The local sphere lies in the parent's frame, so its centre moves with the owner: for a move
  // from (1,0,0) to (4,0,0), a centre at (2,0,0) becomes (5,0,0). A stale sphere is left to its
  // recalculation.
  if (!(dirty_ & kLocalSphere)) localSphere_.centre = localSphere_.centre + (newPosition - oldPosition);
  Mark(kGlobalSphere | kWorldBox | kGlobalPosition, 15, kGlobalSphere | kWorldBox | kGlobalPosition);
}

void ParticleBoundingVolume::OnOrientationChanged(const Quaternion& oldOrientation,
                                                  const Quaternion& newOrientation) {
  if (!(dirty_ & kLocalSphere)) {
    const Vector3& position = owner_->GetPosition();
    // Undoes the old rotation about the owner's position, then applies the new one; the radius
    // stays valid.
    localSphere_.centre =
        position + Rotate(newOrientation, Rotate(Inverse(oldOrientation), localSphere_.centre - position));
  }
  // The owner turns about its own position, which therefore stays valid, while its descendants
  // swing round it and need new positions too.
  Mark(kGlobalSphere | kWorldBox | kGlobalOrientation, 15,
       kGlobalSphere | kWorldBox | kGlobalPosition | kGlobalOrientation);
}

void ParticleBoundingVolume::OnReferenceFrameChanged(const Vector3& oldPosition,
                                                     const Vector3& newPosition,
                                                     const Quaternion& oldOrientation,
                                                     const Quaternion& newOrientation) {
  // The old position comes off before the rotations and the new one goes on after them, since the
  // frame may move and turn at once.
  if (!(dirty_ & kLocalSphere))
    localSphere_.centre =
        newPosition + Rotate(newOrientation, Rotate(Inverse(oldOrientation), localSphere_.centre - oldPosition));
  const uint32_t bits = kGlobalSphere | kWorldBox | kGlobalPosition | kGlobalOrientation;
  Mark(bits, 15, bits);
}

// ---- Global transform

void ParticleBoundingVolume::RecalculateGlobalOrientation() const {
  const ParticleBoundingVolume* parent = VolumeOf(owner_->GetParent());
  // A null parent volume means either no parent or a parent without a volume; the local value then
  // serves as the global one.
  globalOrientation_ =
      parent ? Product(parent->GetGlobalOrientation(), owner_->GetOrientation()) : owner_->GetOrientation();
  dirty_ &= ~kGlobalOrientation;
}

void ParticleBoundingVolume::RecalculateGlobalPosition() const {
  const ParticleBoundingVolume* parent = VolumeOf(owner_->GetParent());
  globalPosition_ = parent ? parent->LocalToGlobal(owner_->GetPosition()) : owner_->GetPosition();
  dirty_ &= ~kGlobalPosition;
}

void ParticleBoundingVolume::RecalculateGlobalSphere() const {
  // The centre is read directly from localSphere_ below, so it must be refreshed first. It is
  // already in the parent's frame, hence the parent's transform and not this volume's own.
  if (dirty_ & kLocalSphere) RecalculateSphereVolume();
  const ParticleBoundingVolume* parent = VolumeOf(owner_->GetParent());
  globalSphereCentre_ = parent ? parent->LocalToGlobal(localSphere_.centre) : localSphere_.centre;
  dirty_ &= ~kGlobalSphere;
}

const Vector3& ParticleBoundingVolume::GetGlobalPosition() const {
  if (dirty_ & kGlobalPosition) RecalculateGlobalPosition();
  return globalPosition_;
}

const Quaternion& ParticleBoundingVolume::GetGlobalOrientation() const {
  if (dirty_ & kGlobalOrientation) RecalculateGlobalOrientation();
  return globalOrientation_;
}

const Sphere& ParticleBoundingVolume::GetLocalSphere(bool refresh) const {
  if (refresh && (dirty_ & kLocalSphere)) RecalculateSphereVolume();
  return localSphere_;
}

const Vector3& ParticleBoundingVolume::GetGlobalSphereCentre() const {
  // A stale local sphere makes the global centre stale even when the global bit is clear, so both
  // bits are tested.
  if (dirty_ & (kGlobalSphere | kLocalSphere)) RecalculateGlobalSphere();
  return globalSphereCentre_;
}

const AxisAlignedBox& ParticleBoundingVolume::GetWorldBox() const {
  if (dirty_ & kWorldBox) RecalculateAxisAlignedBoxVolume();
  return worldBox_;
}

const OrientedBox& ParticleBoundingVolume::GetOrientedBox() const {
  if (dirty_ & kOrientedBox) RecalculateOrientedBoxVolume();
  return orientedBox_;
}

Vector3 ParticleBoundingVolume::LocalToGlobal(const Vector3& point) const {
  return GetGlobalPosition() + Rotate(GetGlobalOrientation(), point);
}

Vector3 ParticleBoundingVolume::GlobalToLocal(const Vector3& point) const {
  return Rotate(Inverse(GetGlobalOrientation()), point - GetGlobalPosition());
}

void ParticleBoundingVolume::TransformToGlobal(OrientedBox& box) const {
  const Quaternion& q = GetGlobalOrientation();
  box.centre = LocalToGlobal(box.centre);
  // The axes are directions, so they turn but are not shifted; the extents hold under a rigid
  // transform.
  for (Vector3& axis : box.axes) axis = Rotate(q, axis);
}

void ParticleBoundingVolume::TransformFromGlobal(OrientedBox& box) const {
  const Quaternion inverse = Inverse(GetGlobalOrientation());
  box.centre = GlobalToLocal(box.centre);
  for (Vector3& axis : box.axes) axis = Rotate(inverse, axis);
}

}  // namespace Brov
