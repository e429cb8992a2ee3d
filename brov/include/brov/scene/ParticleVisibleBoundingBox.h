#pragma once
// An axis-aligned volume that is always in view: particles holding it are never culled.
#include "brov/scene/ParticleAxisAlignedBoundingBox.h"

namespace Brov {

class ParticleVisibleBoundingBox : public ParticleAxisAlignedBoundingBox {
 public:
  explicit ParticleVisibleBoundingBox(Particle* owner);

  bool IsWithinView(const ViewPoint& viewPoint) const override;
  ParticleBoundingVolume* CreateInstance(Particle* newOwner) const override;
};

}  // namespace Brov
