#pragma once
// Makers of the classes in the patch plug-in's built-in plugin list. Each is defined by the
// module that holds its class (the engine's render and mesh modules, the simulator's materials
// and meshes) and constructs one object with the name and identifiers given. They are weak
// references: until a class's module is linked in its maker is null and the list skips the
// row. Hidden, so that a host program's definition is never bound in its place.
#include "brov/base/PString.h"
#include "brov/hub/UId.h"

#define KELPATCH_MAKER(name) \
  void name(const Brov::PString& n, const Brov::UId& classId, const Brov::UId& groupId) \
      __attribute__((weak, visibility("hidden")))

namespace Brov {
// Material plugins.
KELPATCH_MAKER(MakeFerroxBumpGlossMaterialPlugin);
KELPATCH_MAKER(MakeFerroxBumpMaterialPlugin);
KELPATCH_MAKER(MakeFerroxGlossRustMaterialPlugin);
KELPATCH_MAKER(MakeFerroxMultiPFXMaterialPlugin);
KELPATCH_MAKER(MakeOneTextureMaterialPlugin);
KELPATCH_MAKER(MakeNoTextureMaterialPlugin);
KELPATCH_MAKER(MakeGlossMaterialPlugin);
KELPATCH_MAKER(MakeReflectiveMaterialPlugin);
// Resource factories (Brov::ResourceType of the class).
KELPATCH_MAKER(MakeTextureResourceType);
KELPATCH_MAKER(MakeAsciiTextureResourceType);
KELPATCH_MAKER(MakeBitmapResourceType);
KELPATCH_MAKER(MakeIndexedMeshResourceType);
KELPATCH_MAKER(MakeIndexedMeshLODResourceType);
KELPATCH_MAKER(MakeAnimationResourceType);
KELPATCH_MAKER(MakeAnimationTxtResourceType);
}  // namespace Brov

KELPATCH_MAKER(MakeFerroxIndexedMeshResourceType);
KELPATCH_MAKER(MakeFerroxIndexedMeshLODResourceType);

#undef KELPATCH_MAKER
