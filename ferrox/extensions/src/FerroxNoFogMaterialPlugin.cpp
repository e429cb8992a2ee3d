/*
 * Creates the no-fog materials from the caches and combiner that the one-texture plugin base
 * prepares for a kernel.
 */
#include "FerroxNoFogMaterialPlugin.h"

#include "FerroxNoFogMaterial.h"

namespace Brov {

const UId FerroxNoFogMaterialPlugin::kClassId("AB84944B-00A6-4a18-8BAF-4664E98075AA");

FerroxNoFogMaterialPlugin::FerroxNoFogMaterialPlugin() : FerroxNoFogMaterialPlugin(PString("nofogtex"), kClassId) {}

FerroxNoFogMaterialPlugin::FerroxNoFogMaterialPlugin(const PString& name, const UId& classId)
    : OneTextureMaterialPlugin(name, classId) {}

Material* FerroxNoFogMaterialPlugin::CreateMaterial(MaterialManager* manager, RenderKernel* kernel) const {
  CreatePluginResources(kernel);
  // When the resources are not ready for this kernel, the material is still made and returned, but
  // with null caches and a null combiner.
  const bool prepared = IsPreparedFor(kernel);
  auto* material = new FerroxNoFogMaterial(manager, prepared ? chunkCache_ : nullptr, prepared ? maskCache_ : nullptr,
                                           prepared ? blendCache_ : nullptr);
  material->SetCombiner(prepared ? GetCombiner() : nullptr);
  Adopt(material);
  return material;
}

}  // namespace Brov
