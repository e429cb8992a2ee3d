#pragma once
// A light that is also a node of the scene: the display's light parameters plus a position and
// an orientation, so it can be attached to objects. Its changed mark asks for the light's
// values in the space of the object being lit to be worked out again.
#include "brov/gfx/DisplayLight.h"
#include "brov/scene/Particle.h"

namespace Brov {

class Light : public DisplayLight, public Particle {
 public:
  static constexpr int kTypeId = 5;

  explicit Light(DLightTypes type);
  ~Light() override;

  int GetID() const override;
  bool IsOfType(int id) const override;

  // Moves the particle.
  void SetLightPosition(const Vector3& position) override;
  // The particle's global position.
  const Vector3* GetLightPosition() const override;
  using DisplayLight::operator==;
  using DisplayLight::operator=;

  // Starts a lighting pass: the next vertex lighting works its object-space values out again.
  virtual void SetLightingBegin();
  // Display-light values, changed marks, directions (both absent or equal) and positions.
  virtual bool operator==(const Light& other) const;

  bool IsChanged() const { return changed_ != 0; }

 protected:
  mutable uint8_t changed_ = 1;
};

}  // namespace Brov
