// The animation resource types, "kin" (binary animation files) and "kintxt" (animation text
// files), made whenever module "*" loads while this module is loaded. A maker makes nothing
// when its group holds a type of that name already (a host's table made it first).
#include "brov/hub/PluginSystem.h"
#include "brov/hub/UId.h"
#include "brov/load/ResourceType.h"
#include "brov/model/AnimationResource.h"
#include "brov/model/AnimationTxtResource.h"

namespace Brov {

namespace {

void MakeAnimationTypes() {
  const PString kin(AnimationResource::kTypeName);
  if (!PluginSystem::IsRegistered(kResourceFactoryGroupId, kin))
    MakeAnimationResourceType(kin, UId(AnimationResource::kClassId), kResourceFactoryGroupId);
  const PString kintxt(AnimationTxtResource::kTypeName);
  if (!PluginSystem::IsRegistered(kResourceFactoryGroupId, kintxt))
    MakeAnimationTxtResourceType(kintxt, UId(AnimationTxtResource::kClassId), kResourceFactoryGroupId);
}

// Added while this module is loaded; a module unloaded takes its function with it.
struct Registration {
  Registration() { PluginSystem::AddModulePlugins(&MakeAnimationTypes); }
  ~Registration() { PluginSystem::RemoveModulePlugins(&MakeAnimationTypes); }
} g_registration;

}  // namespace

}  // namespace Brov
