// The mesh resource types, "im" (mesh files), "lm" (chunked LOD mesh files) and "lm.txt" (LOD
// texts), made whenever module "*" loads while this module is loaded. A maker makes nothing
// when its group holds a type of that name already (a host's table made it first).
#include "brov/hub/PluginSystem.h"
#include "brov/hub/UId.h"
#include "brov/load/ResourceType.h"
#include "brov/model/IndexedMeshLODResource.h"
#include "brov/model/IndexedMeshResource.h"

namespace Brov {

namespace {

void MakeMeshTypes() {
  const PString im(IndexedMeshResource::kTypeName);
  if (!PluginSystem::IsRegistered(kResourceFactoryGroupId, im))
    MakeIndexedMeshResourceType(im, UId(IndexedMeshResource::kClassId), kResourceFactoryGroupId);
  for (const char* name : {IndexedMeshLODResource::kTypeName, IndexedMeshLODResource::kTextTypeName}) {
    const PString lm(name);
    if (!PluginSystem::IsRegistered(kResourceFactoryGroupId, lm))
      MakeIndexedMeshLODResourceType(lm, UId(IndexedMeshLODResource::kClassId), kResourceFactoryGroupId);
  }
}

// Added while this module is loaded; a module unloaded takes its function with it.
struct Registration {
  Registration() { PluginSystem::AddModulePlugins(&MakeMeshTypes); }
  ~Registration() { PluginSystem::RemoveModulePlugins(&MakeMeshTypes); }
} g_registration;

}  // namespace

}  // namespace Brov
