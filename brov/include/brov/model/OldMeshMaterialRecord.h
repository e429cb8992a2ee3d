#pragma once
// Brov::OldMeshMaterialRecord: the description from which the material of one older-layout
// mesh chunk is made, turned from the stored MATL values into engine terms: the material is
// named after the database and resource that hold the mesh (so equal names in different
// meshes stay apart), the emissive colour is halved, an old-style shininess fraction becomes
// the exponent, and texture files are looked for beside the mesh whatever folder they name.
#include <vector>

#include "brov/base/PString.h"
#include "brov/gfx/DisplayMaterial.h"
#include "brov/gfx/Material.h"

namespace Brov {

struct OldMeshMaterial;

class OldMeshMaterialRecord {
 public:
  bool twoSided = false;
  float opacity = 1.0f;
  DisplayMaterial displayMaterial;
  Material::TextureList textures;
  PString name;
  std::vector<Material::Property> properties;

  // databaseName may be null or empty (a resource outside any database); resourceName is the
  // resource's own name, whose folder the texture files are placed in.
  static void FromStored(const OldMeshMaterial& stored, const char* databaseName, const char* resourceName,
                         OldMeshMaterialRecord& out);
  // The file name of texture (after its last separator) in the folder of resourceName (up to
  // and including its last separator).
  static PString TextureBesideMesh(const char* texture, const char* resourceName);
};

}  // namespace Brov
