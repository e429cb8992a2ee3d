/*
 * Reports its particle as within view whatever the view point, and copies itself with its own
 * shape for a new owner, or returns null when memory runs out.
 */
#include "brov/scene/ParticleVisibleBoundingBox.h"

#include <new>

namespace Brov {

ParticleVisibleBoundingBox::ParticleVisibleBoundingBox(Particle* owner)
    : ParticleAxisAlignedBoundingBox(owner) {}

bool ParticleVisibleBoundingBox::IsWithinView(const ViewPoint&) const { return true; }

ParticleBoundingVolume* ParticleVisibleBoundingBox::CreateInstance(Particle* newOwner) const {
  auto* copy = new (std::nothrow) ParticleVisibleBoundingBox(newOwner);
  if (copy) CopyOwnShapeTo(copy);
  return copy;
}

}  // namespace Brov
