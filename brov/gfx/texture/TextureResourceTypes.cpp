// The resource types of the texture layer: texture files ("texture"), texture text files
// ("texture.txt") and images ("tga", "bmp", "jpg" and their "-tex" forms). Their makers are
// what the patch plug-in's built-in list and module "*" call; a maker makes nothing when its
// group holds a type of that name already.
#include "brov/gfx/AsciiTextureResource.h"
#include "brov/gfx/BitmapResource.h"
#include "brov/gfx/TextureResource.h"
#include "brov/hub/PluginSystem.h"
#include "brov/hub/UId.h"
#include "brov/load/ResourceType.h"

namespace Brov {

void MakeTextureResourceType(const PString& name, const UId& classId, const UId& groupId);
void MakeAsciiTextureResourceType(const PString& name, const UId& classId, const UId& groupId);
void MakeBitmapResourceType(const PString& name, const UId& classId, const UId& groupId);

void MakeTextureResourceType(const PString& name, const UId& classId, const UId& groupId) {
  if (!PluginSystem::IsRegistered(groupId, name)) new ResourceType<TextureResource>(name, classId, groupId);
}

void MakeAsciiTextureResourceType(const PString& name, const UId& classId, const UId& groupId) {
  if (!PluginSystem::IsRegistered(groupId, name)) new ResourceType<AsciiTextureResource>(name, classId, groupId);
}

void MakeBitmapResourceType(const PString& name, const UId& classId, const UId& groupId) {
  if (!PluginSystem::IsRegistered(groupId, name)) new ResourceType<BitmapResource>(name, classId, groupId);
}

namespace {

const char kTextureClass[] = "07DACCA0-2424-11d5-9AD9-0001025364B8";
const char kAsciiTextureClass[] = "75E05E60-4C54-11d5-9AE6-0001025364B8";
const char kBitmapClass[] = "4C414E81-BBDA-11d4-9AD7-0001025364B8";
const char kBitmapTextureClass[] = "10289D60-1FB0-11d5-9AD9-0001025364B8";

void MakeTextureTypes() {
  MakeTextureResourceType(PString("texture"), UId(kTextureClass), kResourceFactoryGroupId);
  MakeAsciiTextureResourceType(PString("texture.txt"), UId(kAsciiTextureClass), kResourceFactoryGroupId);
  for (const char* name : {"tga", "bmp", "jpg"})
    MakeBitmapResourceType(PString(name), UId(kBitmapClass), kResourceFactoryGroupId);
  for (const char* name : {"tga-tex", "bmp-tex", "jpg-tex"})
    MakeBitmapResourceType(PString(name), UId(kBitmapTextureClass), kResourceFactoryGroupId);
}

// Added while this module is loaded; a module unloaded takes its function with it.
struct Registration {
  Registration() { PluginSystem::AddModulePlugins(&MakeTextureTypes); }
  ~Registration() { PluginSystem::RemoveModulePlugins(&MakeTextureTypes); }
} g_registration;

}  // namespace

}  // namespace Brov
