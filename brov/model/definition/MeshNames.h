#pragma once
// Names the mesh definitions derive from file and material names: a file's stem, a file name
// without its folders, and the name a material described in a text scene is made under.
#include <string>

#include "brov/base/PString.h"
#include "brov/gfx/Material.h"

namespace Brov {

class MeshMaterialMaker;

namespace MeshNames {

// The file name without folders and extension.
std::string Stem(const char* fileName);
// The file name without folders.
std::string WithoutFolders(const char* fileName);
// The name of a material a text scene describes for a mesh file: the described name when it
// holds "m." (a decorated name already), otherwise "*stem*n*name*" with the mesh file's stem
// and a random hexadecimal n, so that it is unique to this mesh and this run, as the maker
// verifies it for those textures.
PString TextMaterialName(const MeshMaterialMaker& maker, const char* meshFile, const PString& name,
                         const Material::TextureList& textures);

}  // namespace MeshNames

}  // namespace Brov
