// Materials of older-layout meshes: each chunk's material found or made by its decorated name,
// with the missing-material and untextured fallbacks, textures looked for beside the mesh, and
// the mesh options file "mesh.txt" applied to every chunk as its material is made.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "MeshNames.h"
#include "brov/base/ConfigData.h"
#include "brov/base/files/MemoryFile.h"
#include "brov/base/NamedConfigParser.h"
#include "brov/base/Rand.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/MaterialConfig.h"
#include "brov/gfx/MaterialSpec.h"
#include "brov/gfx/NullMaterial.h"
#include "brov/load/ResourceDatabase.h"
#include "brov/model/GeometryBaseResource.h"
#include "brov/model/GeometryConfigData.h"
#include "brov/model/IndexedMeshDefinitionOld.h"
#include "brov/model/MeshMaterialMaker.h"
#include "brov/model/OldMeshMaterialRecord.h"

namespace Brov {

namespace {

std::string S(const PString& text) { return text.Text() ? text.Text() : ""; }

}  // namespace

// The options text, its parse and the entries made ready; index is null when the text does not
// parse. The parser's tree is read from the text.
struct IndexedMeshDefinitionOld::ParsedOptions {
  MemoryFile text;
  NamedConfigParser parser;
  std::unique_ptr<MeshOptionsIndex> index;
};

uint32_t IndexedMeshDefinitionOld::FindMaterial(const PString& name, bool allowMissing, Material*& out) {
  out = nullptr;
  uint32_t answer = 0;
  if (Material* found = maker_->FindOrCreateMaterial(name, answer)) {
    out = found;
    return RES_MESH_OK;
  }
  if (resource_) resource_->missingMaterials.Add(name);
  if (!allowMissing) return answer == 3 ? RES_UNSUPPORTED_MATERIAL : RES_UNKNOWN_MATERIAL;
  // The same base with the kind of material every display has; the name asked for is kept.
  PString base, decoration;
  maker_->SplitDecoratedName(name, base, decoration);
  const PString fallback((S(base) + "m." + S(maker_->DefaultDecoration())).c_str());
  Material* stand = maker_->FindOrCreate(fallback);
  if (!stand) return RES_UNKNOWN_MATERIAL;
  maker_->SetRequestName(stand, name);
  out = stand;
  return RES_MESH_OK;
}

uint32_t IndexedMeshDefinitionOld::CreateChunkMaterial(uint32_t i, const OldMeshMaterialRecord& record) {
  if (!maker_) return RES_NO_MATERIAL_MANAGER;
  Material* material = nullptr;
  PString base, decoration;
  maker_->SplitDecoratedName(record.name, base, decoration);
  if (!display_) {
    // Nothing to draw on: a placeholder keeps the name and the data.
    material = new NullMaterial(decoration);
    material->SetName(record.name);
  } else {
    const uint32_t found = FindMaterial(record.name, resource_ && resource_->allowMissingMaterials, material);
    if (found != RES_MESH_OK) return found;
    if (resource_) maker_->SetResourcePriority(material, resource_->GetPriority());
  }

  const ResourceDatabase* database = resource_ ? resource_->GetDatabase() : nullptr;
  const char* resourceName = resource_ ? resource_->GetName().Text() : "";
  for (uint32_t t = 0; t < record.textures.Count(); ++t) {
    const Material::TextureDef& texture = record.textures[t];
    // Texture files are looked for beside the mesh, whatever folder the mesh names.
    const PString file =
        texture.name.Length() ? OldMeshMaterialRecord::TextureBesideMesh(texture.name.Text(), resourceName) : PString("");
    const uint32_t answer = maker_->SetTexture(material, static_cast<uint32_t>(texture.type), database, file, texture.value);
    if (answer == 0 || answer == 2) continue;
    // The material refuses the texture: the untextured kind of the same base stands in.
    material->Release();
    material = maker_->FindOrCreate(PString((S(base) + "m.notex").c_str()));
    if (!material) return RES_UNKNOWN;
    break;
  }

  material->SetDisplayMaterialProperties(record.displayMaterial);
  maker_->SetTwoSided(material, record.twoSided);
  maker_->SetOpacity(material, record.opacity);
  for (const Material::Property& p : record.properties) maker_->AddProperty(material, p.name, p.value);

  if (materials_.size() > i) materials_.resize(i);
  materials_.emplace_back().Attach(material);

  if (!options_.empty()) {
    // Every chunk applies the same text: it is parsed and made ready at the first chunk, and a
    // text that does not parse fails every chunk alike.
    if (!parsedOptions_) {
      parsedOptions_ = std::make_shared<ParsedOptions>();
      parsedOptions_->text.Open(options_.data(), static_cast<uint32_t>(options_.size()), false, 0);
      const std::string optionsName = MeshNames::Stem(name_.Text()) + ".mesh.txt";
      if (!parsedOptions_->parser.ParseText(parsedOptions_->text, optionsName.c_str()).Failed() &&
          parsedOptions_->parser.GetRoot())
        parsedOptions_->index = std::make_unique<MeshOptionsIndex>(*parsedOptions_->parser.GetRoot());
    }
    // A damaged options file is the mesh's fault as much as a damaged mesh file.
    if (!parsedOptions_->index) return RES_FILE_FORMAT_ERROR;
    if (!ApplyMeshOptions(i, *parsedOptions_->index, display_, database, resource_ && resource_->allowMissingMaterials))
      return RES_UNSUPPORTED_MATERIAL;
  }
  return RES_MESH_OK;
}

IndexedMeshDefinitionOld::MeshOptionsIndex::MeshOptionsIndex(const ConfigData& options) {
  meshSection.ReadMeshSection(options.Find(PString("Mesh")));
  options.FindAll(PString("Material"), entries);
  for (size_t e = 0; e < entries.size(); ++e) {
    PString named;
    *entries[e] >> named;
    if (named.Length() != 0) firstOfName.emplace(S(named), e);
  }
}

const ConfigData* IndexedMeshDefinitionOld::MeshOptionsIndex::FirstNaming(const PString& name,
                                                                          const PString& otherName) const {
  size_t first = entries.size();
  for (const PString* text : {&name, &otherName}) {
    const auto found = firstOfName.find(std::string_view(text->Text() ? text->Text() : ""));
    if (found != firstOfName.end() && found->second < first) first = found->second;
  }
  return first < entries.size() ? entries[first] : nullptr;
}

bool IndexedMeshDefinitionOld::ApplyMeshOptions(uint32_t chunk, const ConfigData& options, Display* display,
                                                const ResourceDatabase* database, bool allowMissingMaterials) {
  return ApplyMeshOptions(chunk, MeshOptionsIndex(options), display, database, allowMissingMaterials);
}

bool IndexedMeshDefinitionOld::ApplyMeshOptions(uint32_t chunk, const MeshOptionsIndex& options, Display* display,
                                                const ResourceDatabase* database, bool allowMissingMaterials) {
  // The "Mesh" section's switches, as reading the section sets them.
  buildFlags_.Merge(options.meshSection);
  if (chunk >= materials_.size() || !materials_[chunk].IsValid() || !maker_) return true;
  Material* material = &*materials_[chunk];

  // The first entry naming the chunk's material, or the name it was asked for.
  const ConfigData* block = options.FirstNaming(material->GetName(), material->GetRequestName());
  if (!block) return true;

  // With "Extension" entries the settings come from the first the display supports; with
  // none supported nothing is applied.
  const PString extensionKey("Extension");
  std::vector<const ConfigData*> entries;
  block->FindAll(extensionKey, entries);
  if (!entries.empty()) {
    const ConfigData* chosen = nullptr;
    for (size_t e = 0; e < entries.size() && !chosen; ++e) {
      const ConfigData& entry = *entries[e];
      PString wanted;
      entry >> wanted;
      if (wanted.Length() != 0 && display && display->CheckExtensionString(wanted)) chosen = &entry;
    }
    if (!chosen) return true;
    block = chosen;
  }

  const MaterialConfig config;
  std::unique_ptr<MaterialSpec> settings(config.ExtractMaterialSpec(*block));
  if (!settings) return false;

  if (settings->rename.Length() != 0 && settings->rename.CompareIgnoreCase(material->GetName()) != 0) {
    Material* replacement = nullptr;
    if (FindMaterial(settings->rename, allowMissingMaterials, replacement) != RES_MESH_OK) return false;
    // The new material takes over everything the old one was given.
    replacement->SetBlendFactors(material->GetSourceFactor(), material->GetDestinationFactor());
    replacement->SetBlendingOff(material->IsBlendingOff());
    maker_->SetRequestName(replacement, material->GetName());
    maker_->SetOpacity(replacement, material->GetOpacity());
    maker_->SetTwoSided(replacement, material->IsTwoSided());
    replacement->SetDisplayMaterialProperties(material->GetDisplayMaterial());
    const Material::PropertyList& properties = material->GetPropertyList();
    for (uint32_t p = 0; p < properties.Count(); ++p)
      maker_->AddProperty(replacement, properties[p].name, properties[p].value);
    const Material::TextureList& textures = material->GetTextureList();
    for (uint32_t t = 0; t < textures.Count(); ++t)
      maker_->SetTexture(replacement, static_cast<uint32_t>(textures[t].type), database, textures[t].name,
                         textures[t].value);
    materials_[chunk].Attach(replacement);
    material = replacement;
  }

  DisplayMaterial colours = material->GetDisplayMaterial();
  if (settings->given[MaterialSpec::GIVEN_AMBIENT]) colours.ambient = settings->ambient;
  if (settings->given[MaterialSpec::GIVEN_DIFFUSE]) colours.diffuse = settings->diffuse;
  if (settings->given[MaterialSpec::GIVEN_SPECULAR]) colours.specular = settings->specular;
  if (settings->given[MaterialSpec::GIVEN_EMISSIVE]) colours.emissive = settings->emissive;
  if (settings->given[MaterialSpec::GIVEN_SHININESS]) colours.power = settings->shininess;
  material->SetDisplayMaterialProperties(colours);
  if (settings->given[MaterialSpec::GIVEN_BLEND]) {
    const auto source = static_cast<Src::Factor>(settings->sourceBlend);
    const auto destination = static_cast<Dst::Factor>(settings->destinationBlend);
    material->SetBlendFactors(source, destination);
    material->SetBlendingOff(source == Src::One && destination == Dst::Zero);
  }
  if (settings->given[MaterialSpec::GIVEN_OPACITY]) maker_->SetOpacity(material, settings->opacity);
  if (settings->given[MaterialSpec::GIVEN_TWO_SIDED]) maker_->SetTwoSided(material, settings->twoSided);
  for (uint32_t p = 0; p < settings->properties.Count(); ++p)
    maker_->AddProperty(material, settings->properties[p].name, settings->properties[p].value);
  for (uint32_t t = 0; t < settings->textures.Count(); ++t) {
    const Material::TextureDef& texture = settings->textures[t];
    const uint32_t answer =
        maker_->SetTexture(material, static_cast<uint32_t>(texture.type), database, texture.name, texture.value);
    if (answer != 0 && answer != 2) break;
  }
  return true;
}

uint32_t IndexedMeshDefinitionOld::CreateMaterialFromConfig(const GeometryConfigData& description, uint32_t i) {
  OldMeshMaterialRecord record;
  const GeometryConfigData::TextureMapList& maps = description.GetMaterialTextures(i);
  for (auto it = maps.Begin(); it != maps.End(); ++it)
    record.textures.Add(Material::TextureDef{it->type, it->fileName, it->amount});
  record.twoSided = description.IsTwoSided(i);
  record.opacity = description.GetOpacity(i);
  description.GetDisplayMaterial(i, record.displayMaterial);
  record.displayMaterial.power *= 128.0f;
  record.name = MeshNames::TextMaterialName(*maker_, name_.Text(), description.GetMaterialName(i), record.textures);
  return CreateChunkMaterial(i, record);
}

}  // namespace Brov
