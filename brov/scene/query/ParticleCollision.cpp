// The picking and range queries of a particle over its subtree: each particle's bounding
// volume prunes whole subtrees, and particles with an own shape run their exact geometry test.
#include <cfloat>

#include "SceneMath.h"
#include "brov/scene/LineSegment.h"
#include "brov/scene/Particle.h"
#include "brov/scene/ParticleBoundingVolume.h"
#include "brov/scene/Ray.h"

namespace Brov {

using SceneMath::Dot;
using SceneMath::Inverse;
using SceneMath::Rotate;

namespace {

// The probe in P's frame.
Ray ToLocal(const Particle& p, const Ray& ray) {
  Ray local;
  local.origin = ray.origin;
  p.GlobalToLocal(local.origin);
  // A direction has no position, so it is only rotated; GlobalToLocal would treat it as a point.
  local.direction = Rotate(Inverse(p.GetGlobalOrientation()), ray.direction);
  return local;
}

LineSegment ToLocal(const Particle& p, const LineSegment& segment) {
  LineSegment local;
  local.start = segment.start;
  local.end = segment.end;
  p.GlobalToLocal(local.start);
  p.GlobalToLocal(local.end);
  // Rotated from the given direction instead of being rebuilt from the end points, which keeps its
  // length and also holds for a segment whose ends coincide.
  local.direction = Rotate(Inverse(p.GetGlobalOrientation()), segment.direction);
  return local;
}

const Vector3& Origin(const Ray& ray) { return ray.origin; }
const Vector3& Origin(const LineSegment& segment) { return segment.start; }

// One body for the four picking slots; children are asked through the same slot (the const
// form recurses through the const one).
template <class P, class Probe, class Result>
bool Collide(P* particle, const Probe& probe, Result& result, const Particle* ignore) {
  // Ignoring a particle skips its whole subtree, as the return comes before the children are
  // asked.
  if (particle == ignore) return false;
  const ParticleBoundingVolume* volume = particle->GetBoundingVolume();
  // Without a volume neither the particle nor its children can be picked. A child reaching outside
  // its parent's volume is likewise missed by probes that pass the parent by.
  if (!volume) return false;
  // Set by the volume test to say whether the exact geometry test should run.
  bool ownShape = false;
  if (!volume->TestCollision(probe, ownShape)) return false;
  bool outcome = false;
  if (ownShape) {
    // Only hits nearer than the recorded one may replace it.
    const float limit = result.particle ? Dot(result.point - Origin(probe), probe.direction) : FLT_MAX;
    Vector3 hit;
    ConstFaceDescriptor face;
    // The limit was measured in world space but holds in the local frame too, because the
    // conversion only moves and rotates.
    if (particle->TestCollisionGeometry(ToLocal(*particle, probe), limit, hit, face)) {
      // The hit comes back in the particle's frame; rotating and then moving it undoes ToLocal.
      result.point = particle->GetGlobalPosition() + Rotate(particle->GetGlobalOrientation(), hit);
      result.particle = particle;
      result.face = face;
      outcome = true;
    }
  }
  // Children are searched even after an own hit, since one may be nearer. The shared result
  // carries the best so far: after a hit at distance 8, a child's hit at 5 replaces it and one at
  // 9 is refused.
  for (P* child = particle->GetFirstChild(); child; child = child->GetNextSibling())
    if (child->TestCollision(probe, result, ignore)) outcome = true;
  return outcome;
}

// Reads the bounding volume without checking it, so the caller must, as Gather does. Squared
// distances avoid a square root, and touching counts: radii 1 and 2 with centres 3 apart give 9 -
// 9 = 0, which is below the tolerance.
bool SphereOverlaps(const Particle& p, const Sphere& query) {
  const float r = p.GetBoundingSphere(true).radius;
  const Vector3 d = p.GetBoundingVolume()->GetGlobalSphereCentre() - query.centre;
  const float reach = r + query.radius;
  return Dot(d, d) - reach * reach < 0.0001f;
}

template <class P, class Shape, class Out, class Test>
bool Gather(P* particle, const Shape& shape, Out& out, Test test) {
  bool outcome = false;
  // This decides only about the particle itself. Unlike in Collide, the children are visited even
  // if it has no volume or fails the test.
  if (particle->GetBoundingVolume() && test(*particle, shape)) {
    out.Add(particle);
    outcome = true;
  }
  // Every visited child makes the outcome true, whatever it found.
  for (P* child = particle->GetFirstChild(); child; child = child->GetNextSibling()) {
    child->GetAllWithin(shape, out);
    outcome = true;
  }
  return outcome;
}

// Gives IsWithin the free-function form that Gather takes as its test.
bool PlanesHold(const Particle& p, const DynamicArray<Plane, 16>& planes) { return p.IsWithin(planes); }

}  // namespace

bool Particle::TestCollision(const LineSegment& segment, ConstCollisionResult& result,
                             const Particle* ignore) const {
  return Collide(this, segment, result, ignore);
}
bool Particle::TestCollision(const LineSegment& segment, CollisionResult& result, const Particle* ignore) {
  return Collide(this, segment, result, ignore);
}
bool Particle::TestCollision(const Ray& ray, ConstCollisionResult& result, const Particle* ignore) const {
  return Collide(this, ray, result, ignore);
}
bool Particle::TestCollision(const Ray& ray, CollisionResult& result, const Particle* ignore) {
  return Collide(this, ray, result, ignore);
}

// Runs the ray test from the segment's start, then refuses hits beyond its end by comparing
// projections on the direction. For a segment from x = 0 to 10, a hit at 10 counts and one at 12
// does not. The locals keep hit and face unchanged on failure.
bool Particle::TestCollisionGeometry(const LineSegment& segment, float maxDistance, Vector3& hit,
                                     ConstFaceDescriptor& face) const {
  Vector3 at;
  ConstFaceDescriptor atFace;
  if (!TestCollisionGeometry(Ray(segment.start, segment.direction), maxDistance, at, atFace)) return false;
  if (Dot(segment.direction, at) > Dot(segment.direction, segment.end)) return false;  // past the end
  hit = at;
  face = atFace;
  return true;
}

// A plain particle has no shape to hit; Render3DPrimitive overrides this ray form, and the segment
// form reaches it through here.
bool Particle::TestCollisionGeometry(const Ray&, float, Vector3&, ConstFaceDescriptor&) const {
  return false;
}

// Fails only if the bounding sphere lies wholly behind some plane. With normal (1, 0, 0), distance
// 5 and radius 1, a centre at x = 3.5 gives -1.5 and fails, while 4.5 gives -0.5 and passes. An
// empty plane list accepts any particle that has a volume.
bool Particle::IsWithin(const DynamicArray<Plane, 16>& planes) const {
  if (!volume_) return false;
  const float r = volume_->GetLocalSphere(true).radius;
  const Vector3& c = volume_->GetGlobalSphereCentre();
  for (auto it = planes.Begin(); it != planes.End(); ++it)
    if (Dot(it->normal, c) - it->distance < -r) return false;
  return true;
}

bool Particle::GetAllWithin(const Sphere& sphere, FastDynamicArray<const Particle*, 21>& out) const {
  return Gather(this, sphere, out, SphereOverlaps);
}
bool Particle::GetAllWithin(const Sphere& sphere, FastDynamicArray<Particle*, 21>& out) {
  return Gather(this, sphere, out, SphereOverlaps);
}
bool Particle::GetAllWithin(const DynamicArray<Plane, 16>& planes,
                            FastDynamicArray<const Particle*, 21>& out) const {
  return Gather(this, planes, out, PlanesHold);
}
bool Particle::GetAllWithin(const DynamicArray<Plane, 16>& planes, FastDynamicArray<Particle*, 21>& out) {
  return Gather(this, planes, out, PlanesHold);
}

}  // namespace Brov
