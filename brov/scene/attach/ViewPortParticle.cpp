/*
 * A particle that viewports can leave out by layer, and that owns the primitives handed to it.
 * Copies take over the layer mask but not the primitives.
 */
#include "brov/scene/ViewPortParticle.h"

#include <new>

#include "brov/scene/OwnedPrimitive.h"
#include "brov/scene/ViewPoint.h"
#include "brov/scene/ViewPort.h"

namespace Brov {

OwnedPrimitive::~OwnedPrimitive() = default;

ViewPortParticle::ViewPortParticle() = default;

ViewPortParticle::~ViewPortParticle() {
  for (uint32_t i = 0; i < primitives_.Count(); ++i) {
    OwnedPrimitive* primitive = primitives_[i];
    primitive->ClearRenderKernel();
    delete primitive;
  }
  primitives_.Clear();
}

Particle* ViewPortParticle::CreateInstance() const {
  auto* copy = new (std::nothrow) ViewPortParticle;
  if (copy) InitInstance(copy);
  return copy;
}

void ViewPortParticle::InitInstance(ViewPortParticle* dest) const {
  Particle::InitInstance(dest);
  dest->layerMask_ = layerMask_;
}

bool ViewPortParticle::CheckVisible(const ViewPoint& viewPoint) {
  // Without a viewport the mask is 1. A particle with mask 6 fails against that, but against a
  // viewport mask of 4 it goes on to the base test.
  const uint32_t viewMask = viewPoint.viewPort ? viewPoint.viewPort->GetLayerMask() : 1u;
  if ((layerMask_ & viewMask) == 0) return false;
  return Particle::CheckVisible(viewPoint);
}

void ViewPortParticle::AddOwnedPrimitive(OwnedPrimitive* primitive) {
  // Ownership passes here and the destructor deletes the primitive, so it must be handed over just
  // once.
  if (primitive) primitives_.Add(primitive);
}

}  // namespace Brov
