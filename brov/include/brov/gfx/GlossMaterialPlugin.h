#pragma once
// The plugin of the gloss material ("gloss"): the reflective plugin with set-ups that blend the
// reflection in by the diffuse texture's alpha.
#include "brov/gfx/ReflectiveMaterialPlugin.h"

namespace Brov {

class GlossMaterialPlugin : public ReflectiveMaterialPlugin {
 public:
  GlossMaterialPlugin();
  GlossMaterialPlugin(const PString& name, const UId& classId);

  static const UId kClassId;

  const TextureArgs& FirstColourArgs() const override;
  const TextureArgs& FirstAlphaArgs() const override;
  const TextureArgs& SecondColourArgs() const override;
  const TextureArgs& SecondAlphaArgs() const override;

 protected:
  Material* MakeMaterial(MaterialManager* manager, MaterialChunkCache* chunkCache, AlphaBlendCache* blendCache,
                         unsigned count, void** combiners) const override;
};

}  // namespace Brov
