/*
 * Joins a particle's placement to a display light's settings: the position is set on the particle
 * and read back as its global position.
 */
#include "brov/scene/Light.h"

namespace Brov {

Light::Light(DLightTypes type) : DisplayLight(type) {}
Light::~Light() = default;

int Light::GetID() const { return kTypeId; }
bool Light::IsOfType(int id) const { return id == kTypeId || Particle::IsOfType(id); }

void Light::SetLightPosition(const Vector3& position) { SetPosition(position); }

const Vector3* Light::GetLightPosition() const { return &GetGlobalPosition(); }

// Makes a ParallelLight work out its object space direction again at the next batch.
void Light::SetLightingBegin() { changed_ = 1; }

bool Light::operator==(const Light& other) const {
  if (!DisplayLight::operator==(other) || changed_ != other.changed_) return false;
  const Vector3* a = GetLightDirection();
  const Vector3* b = other.GetLightDirection();
  // A light without a direction can equal only another without one; past this test both pointers
  // are null or both are set.
  if ((a == nullptr) != (b == nullptr)) return false;
  if (a && (a->x != b->x || a->y != b->y || a->z != b->z)) return false;
  const Vector3* p = GetLightPosition();
  const Vector3* q = other.GetLightPosition();
  return p->x == q->x && p->y == q->y && p->z == q->z;
}

}  // namespace Brov
