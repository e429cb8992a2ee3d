#include "brov/ParticleOrientedBoundingBox.h"

#include <new>

#include "SceneMath.h"
#include "brov/Particle.h"
#include "brov/ViewCone.h"
#include "brov/ViewPoint.h"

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
  OrientedBox box = GetOrientedBox();
  TransformToGlobal(box);
  if (!box.TestCollision(segment)) return false;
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

void ParticleOrientedBoundingBox::RecalculateOrientedBoxVolume() const {
  OrientedBox box;
  bool empty = true;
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
  localSphere_.centre = owner_->GetPosition() + SceneMath::Rotate(owner_->GetOrientation(), box.centre);
  localSphere_.radius = Vector3(box.extents[0], box.extents[1], box.extents[2]).Length();
  dirty_ &= ~kLocalSphere;
}

}  // namespace Brov
