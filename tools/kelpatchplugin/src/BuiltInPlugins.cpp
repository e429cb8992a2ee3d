/*
 * Creates the patch plug-in's built-in material plugins and resource factories from two constant
 * tables. GetStaticPluginList hands each table, with its row count and group identifier, to
 * MakeBuiltInPlugins, which goes through the rows and calls each maker that is linked in. A row
 * without a maker, or one whose creation runs out of memory, is passed over and doesn't stop the
 * rest. The makers return nothing, so no object is kept or released here.
 */
#include "BuiltInPlugins.h"

#include <new>

#include "BuiltInPluginMakers.h"
#include "brov/base/PString.h"
#include "brov/hub/UId.h"

namespace kelpatch {

const char* const kMaterialGroupText = "C58F5BDE-D667-43f9-8ACE-86BF5B3EEA08";
const char* const kResourceFactoryGroupText = "4C414E80-BBDA-11d4-9AD7-0001025364B8";

namespace {

// A row holds the class name, the name the plugin is made under, its class identifier and its
// maker. The array size is a constant: one row too many doesn't compile, while a missing one
// leaves an empty row with a null maker, which is skipped.
const BuiltInPluginRow kMaterials[kMaterialPluginRows] = {
    {"Brov::FerroxBumpGlossMaterialPlugin", "tbumpgloss", "F7478888-C721-48AB-B3C0-19621E66554E",
     &Brov::MakeFerroxBumpGlossMaterialPlugin},
    {"Brov::FerroxBumpMaterialPlugin", "tbumptex", "E34011F3-C721-48ba-B3C0-19621E408CBD",
     &Brov::MakeFerroxBumpMaterialPlugin},
    {"Brov::FerroxGlossRustMaterialPlugin", "tglossrust", "AFCA4E1B-811A-56EE-89E4-CAB13F9B6712",
     &Brov::MakeFerroxGlossRustMaterialPlugin},
    {"Brov::FerroxMultiPFXMaterialPlugin", "tmpfx", "643AFE90-426A-46EE-C19F-FFA0A471ABD7",
     &Brov::MakeFerroxMultiPFXMaterialPlugin},
    {"Brov::OneTextureMaterialPlugin", "onetex", "45DBFE90-6DE6-46dd-B37F-F3F0A471E068",
     &Brov::MakeOneTextureMaterialPlugin},
    {"Brov::NoTextureMaterialPlugin", "notex", "F9DE4A98-FDF1-459b-BBD4-F4BD2FD034EB",
     &Brov::MakeNoTextureMaterialPlugin},
    {"Brov::GlossMaterialPlugin", "gloss", "2F5C2951-4808-493b-ACF5-2E9D26963B05", &Brov::MakeGlossMaterialPlugin},
    {"Brov::ReflectiveMaterialPlugin", "reflect", "F1AA4E1B-761A-40dd-89E4-B2B13F9B679B",
     &Brov::MakeReflectiveMaterialPlugin},
};

// Names may share an identifier and a maker: "tga", "bmp" and "jpg" are one class with one
// identifier, and their "-tex" forms use the same maker with another. Only the name tells such
// rows apart, so it has to be unique within the table.
const BuiltInPluginRow kResourceTypes[kResourceTypeRows] = {
    {"Brov::TextureResource", "texture", "07DACCA0-2424-11d5-9AD9-0001025364B8", &Brov::MakeTextureResourceType},
    {"Brov::AsciiTextureResource", "texture.txt", "75E05E60-4C54-11d5-9AE6-0001025364B8",
     &Brov::MakeAsciiTextureResourceType},
    {"Brov::BitmapResource", "tga", "4C414E81-BBDA-11d4-9AD7-0001025364B8", &Brov::MakeBitmapResourceType},
    {"Brov::BitmapResource", "bmp", "4C414E81-BBDA-11d4-9AD7-0001025364B8", &Brov::MakeBitmapResourceType},
    {"Brov::BitmapResource", "jpg", "4C414E81-BBDA-11d4-9AD7-0001025364B8", &Brov::MakeBitmapResourceType},
    {"Brov::BitmapResource", "tga-tex", "10289D60-1FB0-11d5-9AD9-0001025364B8", &Brov::MakeBitmapResourceType},
    {"Brov::BitmapResource", "bmp-tex", "10289D60-1FB0-11d5-9AD9-0001025364B8", &Brov::MakeBitmapResourceType},
    {"Brov::BitmapResource", "jpg-tex", "10289D60-1FB0-11d5-9AD9-0001025364B8", &Brov::MakeBitmapResourceType},
    {"Brov::IndexedMeshResource", "im", "1FB69C26-D9B8-443e-9841-CF24C109C42C", &Brov::MakeIndexedMeshResourceType},
    {"Brov::IndexedMeshLODResource", "lm", "C26379F3-FC4A-4de2-908C-E24CD669EF87",
     &Brov::MakeIndexedMeshLODResourceType},
    {"Brov::IndexedMeshLODResource", "lm.txt", "C26379F3-FC4A-4de2-908C-E24CD669EF87",
     &Brov::MakeIndexedMeshLODResourceType},
    {"Brov::AnimationResource", "kin", "4C414E8B-BBDA-11d4-9AD7-0001025364B8", &Brov::MakeAnimationResourceType},
    {"Brov::AnimationTxtResource", "kintxt", "4C414E8D-BBDA-11d4-9AD7-0001025364B8",
     &Brov::MakeAnimationTxtResourceType},
    {"FerroxIndexedMeshResource", "ferrox.im", "B9E68EA1-56A3-4a6d-9D5D-C5C020F944E6",
     &MakeFerroxIndexedMeshResourceType},
    {"FerroxIndexedMeshLODResource", "ferrox.lm.txt", "8FCC40D7-8BDD-4d14-B528-65692F5DF710",
     &MakeFerroxIndexedMeshLODResourceType},
    {"FerroxIndexedMeshLODResource", "ferrox.lm", "8FCC40D7-8BDD-4d14-B528-65692F5DF710",
     &MakeFerroxIndexedMeshLODResourceType},
};

}  // namespace

// The pointer carries no length, so a caller must pair it with the row constant of the same table.
const BuiltInPluginRow* MaterialPluginTable() { return kMaterials; }
const BuiltInPluginRow* ResourceTypeTable() { return kResourceTypes; }

void MakeBuiltInPlugins(const BuiltInPluginRow* rows, size_t count, const char* groupText) {
  const Brov::UId groupId(groupText);
  for (size_t i = 0; i < count; ++i) {
    const BuiltInPluginRow& row = rows[i];
    // A weak function that isn't linked in has a null address, and calling it would crash.
    if (!row.maker) continue;
    // The try block sits inside the loop, so running out of memory costs one row only. Other
    // exceptions leave the function and end the list.
    try {
      // The name and class identifier exist only for this round, so a maker can't hold on to the
      // references it is given.
      Brov::PString name(row.name);
      row.maker(name, Brov::UId(row.classId), groupId);
    } catch (const std::bad_alloc&) {
      // The row is left out; the list goes on with the next one.
    }
  }
}

}  // namespace kelpatch

void GetStaticPluginList() {
  // Each table goes with its own group identifier; swapping them would make the objects under the
  // wrong group.
  kelpatch::MakeBuiltInPlugins(kelpatch::MaterialPluginTable(), kelpatch::kMaterialPluginRows,
                               kelpatch::kMaterialGroupText);
  kelpatch::MakeBuiltInPlugins(kelpatch::ResourceTypeTable(), kelpatch::kResourceTypeRows,
                               kelpatch::kResourceFactoryGroupText);
}
