/*
 * Bounds a particle and its children with a box aligned to the world axes. The world box merges
 * the children's world boxes with the particle's optional own shape; the sphere and the oriented
 * box are both derived from it. Each Recalculate method stores its result and clears its own bit
 * in dirty_.
 */
#include "brov/scene/ParticleAxisAlignedBoundingBox.h"

#include <new>

#include "SceneMath.h"
#include "brov/scene/DebugBox.h"
#include "brov/scene/Particle.h"
#include "brov/scene/ViewCone.h"
#include "brov/scene/ViewPoint.h"

namespace Brov {

ParticleAxisAlignedBoundingBox::ParticleAxisAlignedBoundingBox(Particle* owner)
    : ParticleBoundingVolume(owner) {
  kind_ = kKindAxisAligned;
}

bool ParticleAxisAlignedBoundingBox::HasOwnShape() const { return !ownShape_.IsEmpty(); }

bool ParticleAxisAlignedBoundingBox::IsWithinView(const ViewPoint& viewPoint) const {
  // Without a camera there are no planes to test against, so the answer is not visible.
  if (!viewPoint.camera) return false;
  const AxisAlignedBox& box = GetWorldBox();
  return box.IsInFrustum(viewPoint.camera->GetViewConePlanes());
}

bool ParticleAxisAlignedBoundingBox::TestCollision(const LineSegment& segment, bool& ownShape) const {
  // Cleared first so that a miss reports false. On a hit it says only that the particle has a
  // shape of its own; the test itself ran against the merged box, children included.
  ownShape = false;
  if (!GetWorldBox().TestCollision(segment)) return false;
  ownShape = HasOwnShape();
  return true;
}

bool ParticleAxisAlignedBoundingBox::TestCollision(const Ray& ray, bool& ownShape) const {
  ownShape = false;
  if (!GetWorldBox().TestCollision(ray)) return false;
  ownShape = HasOwnShape();
  return true;
}

// The sphere and axis-aligned overloads convert their input and end here, so the shape is stored
// and marked in one place.
void ParticleAxisAlignedBoundingBox::SetLocalVolume(const OrientedBox& box) {
  ownShape_ = box;
  Mark(15, 15, 0);
}

void ParticleAxisAlignedBoundingBox::SetLocalVolume(const AxisAlignedBox& box) {
  SetLocalVolume(OrientedBox::FromAxisAlignedBox(box));
}

void ParticleAxisAlignedBoundingBox::SetLocalVolume(const Sphere& sphere) {
  const Vector3 r(sphere.radius, sphere.radius, sphere.radius);
  // A sphere is stored as the box around it: centre 0 and radius 2 give -2 to 2 on each axis.
  SetLocalVolume(AxisAlignedBox(sphere.centre - r, sphere.centre + r));
}

void ParticleAxisAlignedBoundingBox::GetLocalVolume(Sphere& out) const {
  out.centre = ownShape_.centre;
  // The radius reaches the corners of the box: extents 1, 2 and 2 give 3.
  out.radius = Vector3(ownShape_.extents[0], ownShape_.extents[1], ownShape_.extents[2]).Length();
}

void ParticleAxisAlignedBoundingBox::GetLocalVolume(AxisAlignedBox& out) const {
  out = ownShape_.GetEnclosingAxisAlignedBox();
}

void ParticleAxisAlignedBoundingBox::GetLocalVolume(OrientedBox& out) const { out = ownShape_; }

ParticleBoundingVolume* ParticleAxisAlignedBoundingBox::CreateInstance(Particle* newOwner) const {
  auto* copy = new (std::nothrow) ParticleAxisAlignedBoundingBox(newOwner);
  // Only the own shape is copied, since the merged box depends on the new owner's children.
  if (copy) CopyOwnShapeTo(copy);
  return copy;
}

DebugBox* ParticleAxisAlignedBoundingBox::CreateRenderableObject(RenderKernel* kernel,
                                                                 const Color& colour) const {
  const AxisAlignedBox& box = GetWorldBox();
  DebugBox* made = DebugBox::Make(kernel, colour, box.maximum - box.minimum);
  return made ? CheckRenderableObjectPosition(kernel, made) : nullptr;
}

DebugBox* ParticleAxisAlignedBoundingBox::CheckRenderableObjectPosition(RenderKernel* kernel,
                                                                        DebugBox* box) const {
  const AxisAlignedBox& world = GetWorldBox();
  const Vector3 half = (world.maximum - world.minimum) * 0.5f;
  const Vector3 size = box->GetBoxSize() * 0.5f;
  // A box of the wrong size is deleted and made anew, not resized. Callers must go on with the
  // returned pointer, which is null if the new box could not be made.
  if (size.x != half.x || size.y != half.y || size.z != half.z) {
    const Color colour = box->GetBoxColor();
    delete box;
    box = DebugBox::Make(kernel, colour, half * 2.0f);
    if (!box) return nullptr;
  }
  // For a world box from -1 to 3 on one axis, half is 2 and the centre is 1.
  box->PlaceBox((world.minimum + world.maximum) * 0.5f);
  return box;
}

void ParticleAxisAlignedBoundingBox::RecalculateAxisAlignedBoxVolume() const {
  AxisAlignedBox box;
  bool empty = true;
  const auto take = [&](const AxisAlignedBox& b) {
    if (b.IsEmpty()) return;
    // The first box that isn't empty replaces the default one, so the default never widens the
    // result. A child from 0 to 2 and an own shape from 5 to 6 on one axis merge to 0 to 6.
    if (empty) box = b;
    else box.Merge(b);
    empty = false;
  };
  for (const Particle* c = owner_->GetFirstChild(); c; c = c->GetNextSibling())
    if (const ParticleBoundingVolume* v = c->GetBoundingVolume()) take(v->GetWorldBox());
  if (HasOwnShape()) {
    // Transformed as a copy, because TransformToGlobal changes its argument and ownShape_ has to
    // stay local.
    OrientedBox shape = ownShape_;
    TransformToGlobal(shape);
    take(shape.GetEnclosingAxisAlignedBox());
  }
  worldBox_ = box;
  dirty_ &= ~kWorldBox;
}

void ParticleAxisAlignedBoundingBox::RecalculateSphereVolume() const {
  const AxisAlignedBox& box = GetWorldBox();
  // Half the diagonal, so the sphere encloses the box: a size of 2 x 4 x 4 has diagonal 6 and
  // radius 3.
  localSphere_.radius = 0.5f * (box.maximum - box.minimum).Length();
  const Vector3 centre = (box.minimum + box.maximum) * 0.5f;
  const ParticleBoundingVolume* parent = VolumeOf(owner_->GetParent());
  // The centre is kept in the space of the parent's volume; without one it stays global.
  localSphere_.centre = parent ? parent->GlobalToLocal(centre) : centre;
  dirty_ &= ~kLocalSphere;
}

void ParticleAxisAlignedBoundingBox::RecalculateOrientedBoxVolume() const {
  OrientedBox box = OrientedBox::FromAxisAlignedBox(GetWorldBox());
  // Converts the world box to the owner's space, so the result bounds the children as well as the
  // own shape.
  TransformFromGlobal(box);
  orientedBox_ = box;
  dirty_ &= ~kOrientedBox;
}

}  // namespace Brov
