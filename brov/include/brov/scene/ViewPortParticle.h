#pragma once
// A particle drawn only in the viewports whose layer mask shares a bit with its own, and
// which owns the debug primitives made for it (deleted with it).
#include <cstdint>

#include "brov/base/Array.h"
#include "brov/scene/Particle.h"

namespace Brov {

class OwnedPrimitive;

class ViewPortParticle : public Particle {
 public:
  ViewPortParticle();
  // Cuts each owned primitive's kernel link, then deletes it.
  ~ViewPortParticle() override;

  // A copy with the same layer mask; owned primitives are not copied.
  Particle* CreateInstance() const override;
  // False when the masks of this particle and of the view point's viewport share no bit.
  bool CheckVisible(const ViewPoint& viewPoint) override;

  uint32_t GetLayerMask() const { return layerMask_; }
  void SetLayerMask(uint32_t mask) { layerMask_ = mask; }
  // The particle takes ownership.
  void AddOwnedPrimitive(OwnedPrimitive* primitive);
  uint32_t GetOwnedPrimitiveCount() const { return primitives_.Count(); }

 protected:
  // Particle copy plus the layer mask.
  void InitInstance(ViewPortParticle* dest) const;

 private:
  uint32_t layerMask_ = 1;
  Array<OwnedPrimitive*, 4> primitives_;
};

}  // namespace Brov
