/*
 * Lets code that knows just the MeshMaterialMaker interface reach materials through one maker
 * installed for the whole process. Set installs the maker and Get hands it out; the concrete maker
 * forwards requests to its MaterialManager and settings to the material itself. Result codes cross
 * the interface as plain numbers, with 0 or the manager's code for success and null materials
 * tolerated by the setters.
 */
#include "MaterialManagerMeshMaker.h"

#include <atomic>

#include "brov/base/String.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/Material.h"
#include "brov/gfx/MaterialManager.h"

namespace Brov {

namespace {
// The atomic covers only the pointer. Whoever installs a maker must keep it alive until it is
// replaced and no caller still uses it.
std::atomic<MeshMaterialMaker*> g_maker{nullptr};
}  // namespace

MeshMaterialMaker* MeshMaterialMaker::Get() { return g_maker.load(); }
void MeshMaterialMaker::Set(MeshMaterialMaker* maker) { g_maker.store(maker); }

// Fallback for makers that implement only FindOrCreate: it can tell no reasons apart, so the
// result is just 0 for a material and 1 for none.
Material* MeshMaterialMaker::FindOrCreateMaterial(const PString& decoratedName, uint32_t& result) {
  Material* material = FindOrCreate(decoratedName);
  result = material ? 0 : 1;
  return material;
}

// The reverse of the base class: here the plain form calls the one with a result. Both must stay
// overridden, or the two would call each other without end.
Material* MaterialManagerMeshMaker::FindOrCreate(const PString& decoratedName) {
  uint32_t result = 0;
  return FindOrCreateMaterial(decoratedName, result);
}

// The material returned carries a reference that belongs to the caller. Without a manager the
// result is the unknown error.
Material* MaterialManagerMeshMaker::FindOrCreateMaterial(const PString& decoratedName, uint32_t& result) {
  result = MaterialManager::RES_UNKNOWN;
  if (!manager_) return nullptr;
  Material* material = nullptr;
  const MaterialManager::Result found = manager_->FindOrCreateMaterial(&material, decoratedName);
  result = found.Code();
  if (found.Failed()) return nullptr;
  // Keeps the rule that a null material never comes with a success code.
  if (!material) result = MaterialManager::RES_UNKNOWN;
  return material;
}

// The manager yields the type first and the base second, the other way round from this method,
// hence the swap through locals. "Boxm.gloss" gives "box" and "gloss".
void MaterialManagerMeshMaker::SplitDecoratedName(const PString& name, PString& base, PString& decoration) const {
  PString type, plain;
  // An undecorated name is kept whole and in its own case, since the lower-casing happens only in
  // a successful split.
  if (MaterialManager::SplitDecoratedMaterialName(name, type, plain).Failed()) {
    base = name;
    decoration = PString("");
    return;
  }
  base = plain;
  decoration = type;
}

// The material's check edits a String in place, so it works on a copy and the caller's name stays
// unchanged. An empty name is returned as it is.
PString MaterialManagerMeshMaker::VerifyDecoratedName(const PString& name, const Material::TextureList& textures) const {
  if (!name.Text() || !*name.Text()) return name;
  String text(name.Text());
  Material::VerifyDecoratedName(text, textures.Count(), textures);
  return PString(text.Text());
}

PString MaterialManagerMeshMaker::DefaultDecoration() const { return PString("notex"); }

// Returns 1 for a null material, otherwise the code of the material's own result.
uint32_t MaterialManagerMeshMaker::SetTexture(Material* material, uint32_t slot, const ResourceDatabase* database,
                                              const PString& fileName, float amount) {
  if (!material) return 1;
  return material->SetTexture(static_cast<int>(slot), database, fileName, amount).Code();
}

// This setter and those after it ignore a null material, so the outcome of a failed FindOrCreate
// can be passed on unchecked.
void MaterialManagerMeshMaker::SetCreationType(Material* material, const PString& type) {
  if (material) material->SetCreationType(type);
}

void MaterialManagerMeshMaker::SetRequestName(Material* material, const PString& name) {
  if (material) material->SetRequestName(name);
}

void MaterialManagerMeshMaker::SetResourcePriority(Material* material, float priority) {
  if (material) material->SetResourcePriority(priority);
}

void MaterialManagerMeshMaker::SetTwoSided(Material* material, bool twoSided) {
  if (material) material->SetTwoSided(twoSided);
}

void MaterialManagerMeshMaker::SetOpacity(Material* material, float opacity) {
  if (material) material->SetOpacity(opacity);
}

void MaterialManagerMeshMaker::AddProperty(Material* material, const PString& name, const PString& value) {
  if (material) material->AddProperty(name, value);
}

GeometryChunk* MaterialManagerMeshMaker::CreateGeometryChunk(Material* material, uint32_t vertexCount,
                                                             uint32_t primitiveCount, uint32_t indexCount,
                                                             uint32_t faceNormalCount, uint32_t geometryType,
                                                             const GeometryChunkCreateHint& hint) {
  // The number is checked before the cast, as a value beyond the last geometry type would not be a
  // valid enumerator.
  if (!material || geometryType > Material::GT_POINT_LIST) return nullptr;
  return material->CreateGeometryChunk(vertexCount, primitiveCount, indexCount, faceNormalCount,
                                       static_cast<Material::GeometryType>(geometryType), &hint);
}

}  // namespace Brov
