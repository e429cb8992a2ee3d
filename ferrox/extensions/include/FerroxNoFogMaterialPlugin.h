#pragma once
// The plugin of the no-fog material ("nofogtex"): the one-texture plugin under its own name. Its
// materials borrow the one-texture plugin's caches and stage set-up, which belong to the kernel
// they were made for.
#include "brov/gfx/OneTextureMaterialPlugin.h"

namespace Brov {

class FerroxNoFogMaterialPlugin : public OneTextureMaterialPlugin {
 public:
  static const UId kClassId;

  FerroxNoFogMaterialPlugin();
  FerroxNoFogMaterialPlugin(const PString& name, const UId& classId);

  Material* CreateMaterial(MaterialManager* manager, RenderKernel* kernel) const override;
};

}  // namespace Brov
