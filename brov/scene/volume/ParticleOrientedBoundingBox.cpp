/*
 * Bounds a particle by one oriented box in the owner's own frame, merged from its children's boxes
 * and its own shape. The world box and the local sphere are both derived from that box, so their
 * recalculations fetch it first, which may in turn refresh the children's boxes. View tests use
 * the sphere, while collision tests use the box carried into global space.
 */
#include "brov/scene/ParticleOrientedBoundingBox.h"

#include <new>

#include "SceneMath.h"
#include "brov/scene/DebugBox.h"
#include "brov/scene/Particle.h"
#include "brov/scene/ViewCone.h"
#include "brov/scene/ViewPoint.h"

namespace Brov {

ParticleOrientedBoundingBox::ParticleOrientedBoundingBox(Particle* owner)
    : ParticleAxisAlignedBoundingBox(owner) {
  kind_ = kKindOriented;
}

int ParticleOrientedBoundingBox::ClassifySphere(const ViewCone& camera, const Vector3& centre,
                                                float radius) {
  const Plane* planes = camera.GetViewConePlanes();
  int answer = kInside;
  for (int i = 0; i < 6; ++i) {
    // s is the signed distance from the plane, positive on the inner side. With radius 2, s = 3
    // leaves the answer alone, 1 or -1 makes it crossing, and -2 returns outside at once. Crossing
    // is never turned back into inside by a later plane.
    const float s = SceneMath::Dot(planes[i].normal, centre) - planes[i].distance;
    if (s >= 0.0f) {
      if (s < radius) answer = kCrossing;
    } else {
      if (-s >= radius) return kOutside;
      answer = kCrossing;
    }
  }
  return answer;
}

bool ParticleOrientedBoundingBox::IsWithinView(const ViewPoint& viewPoint) const {
  if (!viewPoint.camera) return false;
  const Vector3& centre = GetGlobalSphereCentre();
  return ClassifySphere(*viewPoint.camera, centre, GetLocalSphere(true).radius) != kOutside;
}

bool ParticleOrientedBoundingBox::TestCollision(const LineSegment& segment, bool& ownShape) const {
  ownShape = false;
  // Works on a copy because TransformToGlobal changes the box in place, and the cached one must
  // stay in the owner's frame.
  OrientedBox box = GetOrientedBox();
  TransformToGlobal(box);
  if (!box.TestCollision(segment)) return false;
  // Says that the owner has a shape of its own, not that the hit lay on it: the test ran against
  // the merged box.
  ownShape = HasOwnShape();
  return true;
}

bool ParticleOrientedBoundingBox::TestCollision(const Ray& ray, bool& ownShape) const {
  ownShape = false;
  OrientedBox box = GetOrientedBox();
  TransformToGlobal(box);
  if (!box.TestCollision(ray)) return false;
  ownShape = HasOwnShape();
  return true;
}

ParticleBoundingVolume* ParticleOrientedBoundingBox::CreateInstance(Particle* newOwner) const {
  auto* copy = new (std::nothrow) ParticleOrientedBoundingBox(newOwner);
  if (copy) CopyOwnShapeTo(copy);
  return copy;
}

DebugBox* ParticleOrientedBoundingBox::CreateRenderableObject(RenderKernel* kernel,
                                                              const Color& colour) const {
  const OrientedBox& box = GetOrientedBox();
  // Extents are half sizes, so an extent of 1.5 gives an edge of 3.
  const Vector3 size(box.extents[0] * 2.0f, box.extents[1] * 2.0f, box.extents[2] * 2.0f);
  DebugBox* made = DebugBox::Make(kernel, colour, size);
  return made ? CheckRenderableObjectPosition(kernel, made) : nullptr;
}

DebugBox* ParticleOrientedBoundingBox::CheckRenderableObjectPosition(RenderKernel* kernel,
                                                                     DebugBox* box) const {
  const OrientedBox& ob = GetOrientedBox();
  const Vector3 half(ob.extents[0], ob.extents[1], ob.extents[2]);
  const Vector3 size = box->GetBoxSize() * 0.5f;
  // A box of another size is deleted and replaced, so the caller must go on with the returned
  // pointer, which is null if the new one cannot be made. The colour is copied before the delete.
  if (size.x != half.x || size.y != half.y || size.z != half.z) {
    const Color colour = box->GetBoxColor();
    delete box;
    box = DebugBox::Make(kernel, colour, half * 2.0f);
    if (!box) return nullptr;
  }
  // The box's rotation: the oriented box's axes as matrix rows, then the global orientation.
  Matrix3 axes;
  for (int i = 0; i < 3; ++i) {
    axes.m[i * 3 + 0] = ob.axes[i].x;
    axes.m[i * 3 + 1] = ob.axes[i].y;
    axes.m[i * 3 + 2] = ob.axes[i].z;
  }
  Quaternion local;
  local.Set(axes);
  // The sphere is centred on the oriented box, so its global centre is also where the drawn box
  // belongs.
  box->PlaceBox(GetGlobalSphereCentre(), SceneMath::Product(GetGlobalOrientation(), local));
  return box;
}

void ParticleOrientedBoundingBox::RecalculateOrientedBoxVolume() const {
  OrientedBox box;
  bool empty = true;
  // The first box that is not empty is copied, not merged, so the default-built box never adds to
  // the bounds. If nothing contributes, that default is what gets stored.
  const auto take = [&](const OrientedBox& b) {
    if (b.IsEmpty()) return;
    if (empty) box = b;
    else box.Merge(b);
    empty = false;
  };
  for (const Particle* c = owner_->GetFirstChild(); c; c = c->GetNextSibling()) {
    const ParticleBoundingVolume* v = c->GetBoundingVolume();
    if (!v) continue;
    OrientedBox childBox = v->GetOrientedBox();
    if (childBox.IsEmpty()) continue;
    // From the child's frame into this owner's: the child's local rotation, then its position.
    const Quaternion& q = c->GetOrientation();
    // Only the child's local pose is used, so the result does not depend on where the owner stands
    // and survives the owner's own moves.
    childBox.centre = c->GetPosition() + SceneMath::Rotate(q, childBox.centre);
    for (Vector3& axis : childBox.axes) axis = SceneMath::Rotate(q, axis);
    take(childBox);
  }
  if (HasOwnShape()) take(ownShape_);
  orientedBox_ = box;
  dirty_ &= ~kOrientedBox;
}

void ParticleOrientedBoundingBox::RecalculateAxisAlignedBoxVolume() const {
  OrientedBox box = GetOrientedBox();
  TransformToGlobal(box);
  worldBox_ = box.GetEnclosingAxisAlignedBox();
  dirty_ &= ~kWorldBox;
}

void ParticleOrientedBoundingBox::RecalculateSphereVolume() const {
  const OrientedBox& box = GetOrientedBox();
  // Goes through the owner's pose into the parent's frame, the one the change handlers adjust this
  // centre in.
  localSphere_.centre = owner_->GetPosition() + SceneMath::Rotate(owner_->GetOrientation(), box.centre);
  // Half the box's diagonal, so the corners lie on the sphere: extents 2, 3 and 6 give radius 7.
  localSphere_.radius = Vector3(box.extents[0], box.extents[1], box.extents[2]).Length();
  dirty_ &= ~kLocalSphere;
}

}  // namespace Brov
