/*
 * Turns a material as OldMeshReader reads it into a record with a composed name, display colours,
 * textures and properties. FromStored resets the record first, so nothing from an earlier use
 * remains.
 */
#include "brov/model/OldMeshMaterialRecord.h"

#include <string>

#include "brov/model/OldMeshRecords.h"
#include "platform/PathScan.h"

namespace Brov {

namespace {

Color Rgb(const float rgb[3]) { return Color(rgb[0], rgb[1], rgb[2], 1.0f); }

}  // namespace

// Drops the texture's own folder and takes the mesh's: "art/hull.texture" with mesh
// "models/tank.mesh" gives "models/hull.texture". A mesh name without a folder leaves the bare
// file name.
PString OldMeshMaterialRecord::TextureBesideMesh(const char* texture, const char* resourceName) {
  const std::string file(texture ? texture : "");
  const std::string mesh(resourceName ? resourceName : "");
  const size_t fileCut = platform::FindLastSeparator(file);
  const size_t meshCut = platform::FindLastSeparator(mesh);
  const std::string folder = meshCut == std::string::npos ? std::string() : mesh.substr(0, meshCut + 1);
  return PString((folder + (fileCut == std::string::npos ? file : file.substr(fileCut + 1))).c_str());
}

void OldMeshMaterialRecord::FromStored(const OldMeshMaterial& stored, const char* databaseName,
                                       const char* resourceName, OldMeshMaterialRecord& out) {
  out = OldMeshMaterialRecord();
  // Null parts become empty but both stars stay: no database, "tank" and "steel" give
  // "*tank*steel".
  const std::string name = std::string(databaseName ? databaseName : "") + "*" +
                           (resourceName ? resourceName : "") + "*" + (stored.name.Text() ? stored.name.Text() : "");
  out.name = PString(name.c_str());
  out.twoSided = stored.twoSided;
  out.opacity = stored.opacity;
  out.displayMaterial.ambient = Rgb(stored.ambient);
  out.displayMaterial.diffuse = Rgb(stored.diffuse);
  out.displayMaterial.specular = Rgb(stored.specular);
  const Color emissive = Rgb(stored.emissive);
  // Halves all four components, so a stored 0.8 becomes 0.4 and alpha ends at 0.5.
  out.displayMaterial.emissive = Color(emissive.r * 0.5f, emissive.g * 0.5f, emissive.b * 0.5f, emissive.a * 0.5f);
  out.displayMaterial.power = stored.shininess;
  if (stored.version == 102) {
    // Stored as a fraction of the largest exponent; none means the usual 32.
    out.displayMaterial.power = stored.shininess * 128.0f;
    // Written as a negated test so that NaN, which fails every comparison, gets the default too. A
    // stored 0.5 has become 64 and stays.
    if (!(out.displayMaterial.power > 0.0f)) out.displayMaterial.power = 32.0f;
  }
  for (const OldMeshTexture& t : stored.textures)
    out.textures.Add(Material::TextureDef{static_cast<int>(t.slot), TextureBesideMesh(t.fileName.Text(), resourceName), t.value});
  for (const OldMeshProperty& p : stored.properties) out.properties.push_back(Material::Property{p.name, p.value});
}

}  // namespace Brov
