#pragma once
// The no-fog material ("nofogtex"): the one-texture material drawn with the display's fog
// switched off, for things that must keep their colour at any distance. The fog mode in use
// is saved while the material's state is set and put back when it is cleared. Made by its
// plugin with the one-texture plugin's caches and stage set-up (SetCombiner).
#include "brov/gfx/OneTextureMaterial.h"

namespace Brov {

class FerroxNoFogMaterial : public OneTextureMaterial {
 public:
  static const PString TYPE_NAME;  // "nofogtex"

  using OneTextureMaterial::OneTextureMaterial;

  Material* Clone() const override;
  const PString* GetTypeName() const override;
  // Fog off (the mode in use saved), then the one-texture state: culling unless two-sided,
  // the texture on stage 0, the blend state unless blending is left alone, the stage set-up.
  void SetDisplayState(Display* display) const override;
  // The one-texture clearing, then the saved fog mode back.
  void ClearDisplayState(Display* display) const override;

 protected:
  ~FerroxNoFogMaterial() override;

 private:
  mutable DFogMode savedFog_ = DFOG_OFF;
};

}  // namespace Brov
