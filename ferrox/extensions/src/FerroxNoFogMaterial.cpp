/*
 * Draws as a one-texture material with fog switched off, putting the display's earlier fog mode
 * back afterwards.
 */
#include "FerroxNoFogMaterial.h"

#include "brov/gfx/Display.h"
#include "brov/gfx/Texture.h"

namespace Brov {

const PString FerroxNoFogMaterial::TYPE_NAME("nofogtex");

FerroxNoFogMaterial::~FerroxNoFogMaterial() = default;

Material* FerroxNoFogMaterial::Clone() const {
  return CloneAs(TYPE_NAME, [](const Material& m) { return dynamic_cast<const FerroxNoFogMaterial*>(&m) != nullptr; });
}

const PString* FerroxNoFogMaterial::GetTypeName() const { return &TYPE_NAME; }

void FerroxNoFogMaterial::SetDisplayState(Display* display) const {
  // The mode is kept in the material itself, so each set must be followed by its clear before the
  // next set.
  savedFog_ = display->GetFogMode();
  display->SetFogMode(DFOG_OFF);
  OneTextureMaterial::SetDisplayState(display);
}

void FerroxNoFogMaterial::ClearDisplayState(Display* display) const {
  OneTextureMaterial::ClearDisplayState(display);
  display->SetFogMode(savedFog_);
}

}  // namespace Brov
