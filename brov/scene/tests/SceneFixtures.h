#pragma once
// Small particles, volumes and cameras the scene tests share.
#include <cmath>
#include <memory>
#include <vector>

#include "brov/scene/Particle.h"
#include "brov/scene/ParticleAxisAlignedBoundingBox.h"
#include "brov/scene/ParticleOrientedBoundingBox.h"
#include "brov/scene/ParticleVisibleBoundingBox.h"
#include "brov/scene/Ray.h"
#include "brov/scene/ViewCone.h"

namespace scenetest {

using Brov::Particle;
using Brov::Quaternion;
using Brov::Vector3;

// A particle owning its name from a C string.
inline Particle* Named(const char* name) {
  auto* p = new Particle;
  p->SetName(Brov::PString(name));
  return p;
}

// Counts the transform notifications a particle sends.
class CountingParticle : public Particle {
 public:
  int positions = 0, orientations = 0, frames = 0;
  void SetPosition(const Vector3& v) override {
    ++positions;
    Particle::SetPosition(v);
  }
  void SetOrientation(const Quaternion& q) override {
    ++orientations;
    Particle::SetOrientation(q);
  }
  void SetReferenceFrame(const Vector3& v, const Quaternion& q) override {
    ++frames;
    Particle::SetReferenceFrame(v, q);
  }
};

// Counts the child notifications its owner sends.
class RecordingVolume : public Brov::ParticleAxisAlignedBoundingBox {
 public:
  using ParticleAxisAlignedBoundingBox::ParticleAxisAlignedBoundingBox;
  int added = 0, removed = 0;
  void OnChildAdded(Particle* c) override {
    ++added;
    ParticleAxisAlignedBoundingBox::OnChildAdded(c);
  }
  void OnChildRemoved(Particle* c) override {
    ++removed;
    ParticleAxisAlignedBoundingBox::OnChildRemoved(c);
  }
};

// A camera standing in for the real one: six fixed planes.
class FixedCone : public Brov::ViewCone {
 public:
  Brov::Plane planes[6];
  const Brov::Plane* GetViewConePlanes() const override { return planes; }

  // The box lo <= p <= hi as six inward planes.
  static FixedCone Box(const Vector3& lo, const Vector3& hi) {
    FixedCone c;
    c.planes[0] = Brov::Plane(Vector3(1, 0, 0), lo.x);
    c.planes[1] = Brov::Plane(Vector3(-1, 0, 0), -hi.x);
    c.planes[2] = Brov::Plane(Vector3(0, 1, 0), lo.y);
    c.planes[3] = Brov::Plane(Vector3(0, -1, 0), -hi.y);
    c.planes[4] = Brov::Plane(Vector3(0, 0, 1), lo.z);
    c.planes[5] = Brov::Plane(Vector3(0, 0, -1), -hi.z);
    return c;
  }
};

// A particle with its own geometry: the square plate |x|, |y| <= 1 on its local plane z = 0,
// hit only strictly nearer than the limit. Its own shape is a thin box around the plate.
class Plate : public Particle {
 public:
  mutable int geometryTests = 0;
  uint32_t faceIndex = 0;

  explicit Plate(uint32_t face = 0) : faceIndex(face) {
    GetBoundingVolume()->SetLocalVolume(
        Brov::AxisAlignedBox(Vector3(-1, -1, -0.01f), Vector3(1, 1, 0.01f)));
  }
  bool TestCollisionGeometry(const Brov::Ray& ray, float maxDistance, Vector3& hit,
                             Brov::ConstFaceDescriptor& face) const override {
    ++geometryTests;
    if (ray.direction.z == 0.0f) return false;
    const float t = -ray.origin.z / ray.direction.z;
    if (t < 0.0f || !(t < maxDistance)) return false;
    const Vector3 p = ray.origin + ray.direction * t;
    if (std::fabs(p.x) > 1.0f || std::fabs(p.y) > 1.0f) return false;
    hit = p;
    face.faceIndex = faceIndex;
    return true;
  }
  using Particle::TestCollisionGeometry;
};

// Quaternion of a rotation by angle about a unit axis.
inline Quaternion AxisAngle(const Vector3& axis, float angle) {
  const float s = std::sin(angle * 0.5f);
  return Quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}

}  // namespace scenetest
