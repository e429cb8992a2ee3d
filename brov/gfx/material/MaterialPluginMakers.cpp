// The engine's material plugins ("onetex", "notex", "gloss", "reflect"). Their makers are what
// the patch plug-in's built-in list and module "*" call; a maker makes nothing when the
// material group holds a type of that name already.
#include "brov/gfx/GlossMaterialPlugin.h"
#include "brov/gfx/NoTextureMaterialPlugin.h"
#include "brov/gfx/OneTextureMaterialPlugin.h"
#include "brov/gfx/ReflectiveMaterialPlugin.h"
#include "brov/hub/PluginSystem.h"

namespace Brov {

void MakeOneTextureMaterialPlugin(const PString& name, const UId& classId, const UId& groupId);
void MakeNoTextureMaterialPlugin(const PString& name, const UId& classId, const UId& groupId);
void MakeGlossMaterialPlugin(const PString& name, const UId& classId, const UId& groupId);
void MakeReflectiveMaterialPlugin(const PString& name, const UId& classId, const UId& groupId);

// Material plugins always join the material group; the group argument only says where to look.
void MakeOneTextureMaterialPlugin(const PString& name, const UId& classId, const UId& groupId) {
  if (!PluginSystem::IsRegistered(groupId, name)) new OneTextureMaterialPlugin(name, classId);
}

void MakeNoTextureMaterialPlugin(const PString& name, const UId& classId, const UId& groupId) {
  if (!PluginSystem::IsRegistered(groupId, name)) new NoTextureMaterialPlugin(name, classId);
}

void MakeGlossMaterialPlugin(const PString& name, const UId& classId, const UId& groupId) {
  if (!PluginSystem::IsRegistered(groupId, name)) new GlossMaterialPlugin(name, classId);
}

void MakeReflectiveMaterialPlugin(const PString& name, const UId& classId, const UId& groupId) {
  if (!PluginSystem::IsRegistered(groupId, name)) new ReflectiveMaterialPlugin(name, classId);
}

namespace {

// In the order the program's start-up makes them.
void MakeMaterialPlugins() {
  MakeOneTextureMaterialPlugin(PString("onetex"), OneTextureMaterialPlugin::kClassId, kMaterialGroupId);
  MakeNoTextureMaterialPlugin(PString("notex"), NoTextureMaterialPlugin::kClassId, kMaterialGroupId);
  MakeGlossMaterialPlugin(PString("gloss"), GlossMaterialPlugin::kClassId, kMaterialGroupId);
  MakeReflectiveMaterialPlugin(PString("reflect"), ReflectiveMaterialPlugin::kClassId, kMaterialGroupId);
}

// Added while this module is loaded; a module unloaded takes its function with it.
struct Registration {
  Registration() { PluginSystem::AddModulePlugins(&MakeMaterialPlugins); }
  ~Registration() { PluginSystem::RemoveModulePlugins(&MakeMaterialPlugins); }
} g_registration;

}  // namespace

}  // namespace Brov
