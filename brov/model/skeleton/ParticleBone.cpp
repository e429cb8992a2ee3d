/*
 * A particle that serves as a bone: besides what every particle has, it keeps the world matrix of
 * its last Cull, a scale, and a frame position and orientation that the Apply methods use.
 */
#include "brov/model/ParticleBone.h"

#include <cmath>
#include <new>

namespace Brov {

ParticleBone::ParticleBone() { world_.SetIdentity(); }

ParticleBone::~ParticleBone() = default;

void ParticleBone::Cull(ViewPoint& viewPoint, const Matrix4& world) {
  world_ = world;
  Particle::Cull(viewPoint, world);
}

// Gives null when memory runs out. The world matrix is not copied here; the new bone starts with
// the identity.
Particle* ParticleBone::CreateInstance() const {
  ParticleBone* copy = new (std::nothrow) ParticleBone;
  if (!copy) return nullptr;
  copy->unitScale_ = unitScale_;
  copy->scale_ = scale_;
  copy->framePosition_ = framePosition_;
  copy->frameOrientation_ = frameOrientation_;
  copy->frameLength_ = frameLength_;
  InitInstance(copy);
  return copy;
}

int ParticleBone::GetID() const { return kTypeId; }

bool ParticleBone::IsOfType(int id) const { return id == kTypeId || id == Particle::kTypeId; }

void ParticleBone::SetFramePosition(const Vector3& p) {
  framePosition_ = p;
  // Kept in step with the position: (3, 4, 0) gives 5.
  frameLength_ = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
}

void ParticleBone::SetFrameOrientation(const Quaternion& q) { frameOrientation_ = q; }

void ParticleBone::SetScale(const Vector3& s) {
  scale_ = s;
  // An exact comparison, so 1.001 on one axis already makes skinning apply the scale.
  unitScale_ = s.x == 1.0f && s.y == 1.0f && s.z == 1.0f;
}

// Turns first and moves second; the other order would turn the frame position as well.
void ParticleBone::ApplyFramePosition(Vector3& p) const {
  Vector3 turned;
  frameOrientation_.Rotate(turned, p);
  p = turned + framePosition_;
}

void ParticleBone::ApplyFrameOrientation(Quaternion& q) const {
  Quaternion r;
  frameOrientation_.Multiply(q, r);
  q = r;
}

void ParticleBone::GetDebugSphereColor(float rgba[4]) const {
  rgba[0] = 1.0f;
  rgba[1] = 0.0f;
  rgba[2] = 0.0f;
  rgba[3] = 0.15f;
}

}  // namespace Brov
