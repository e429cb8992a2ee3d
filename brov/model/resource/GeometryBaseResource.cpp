/*
 * Supplies what mesh resources have in common: default answers for loading and instancing, checks
 * on the textures of their materials, and estimates of memory use.
 */
#include "brov/model/GeometryBaseResource.h"

#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/Material.h"
#include "brov/gfx/Texture.h"
#include "brov/gfx/TextureResource.h"
#include "brov/model/InfluenceMesh.h"

namespace Brov {

GeometryBaseResource::GeometryBaseResource(const PString& name, const ResourceDatabase* db) : Resource(name, db) {}

GeometryBaseResource::~GeometryBaseResource() { missingMaterials.Clear(); }

int GeometryBaseResource::Load(const char*) { return RES_NO_LOAD_METHOD; }

int GeometryBaseResource::LoadTxt(const char*) { return RES_NO_LOAD_METHOD; }

bool GeometryBaseResource::Unload() { return false; }

// All bits set, which reads as -1 in the signed result.
int32_t GeometryBaseResource::CalculateSize() { return static_cast<int32_t>(0xFFFFFFFFu); }

int32_t GeometryBaseResource::CalculateDataSize() { return 0; }

Resource* GeometryBaseResource::GetRedirection() const { return nullptr; }

Particle* GeometryBaseResource::CreateMeshInstance() { return nullptr; }

void GeometryBaseResource::ClearList() { missingMaterials.Clear(); }

// Skips materials that are already loaded and stops at the first missing texture, so later ones
// are then not requested.
bool GeometryBaseResource::LoadMaterialTextures(const MaterialArray& materials) {
  for (uint32_t i = 0; i < materials.Count(); ++i) {
    if (!materials[i].IsValid()) continue;
    auto* material = const_cast<Material*>(&*materials[i]);
    if (material->IsLoaded().Code() == 0) continue;
    const Material::TextureList& list = material->GetTextureList();
    const uint32_t count = list.Count();
    for (uint32_t t = 0; t < count; ++t) {
      Texture* texture = material->GetTexture(list[t].type);
      if (!texture) continue;
      // The handle itself is dropped; the call is made for its effect on the texture, whose
      // missing state is read next.
      if (!texture->IsValid()) texture->GetBitmapHandle();
      if (texture->IsMissing()) return false;
    }
  }
  return true;
}

// Only reports and requests nothing. The first material not yet loaded decides the answer, so a
// failure in a later one shows only once those before it are loaded.
int GeometryBaseResource::GetMaterialsLoadState(const MaterialArray& materials) {
  for (uint32_t i = 0; i < materials.Count(); ++i) {
    if (!materials[i].IsValid()) continue;
    auto* material = const_cast<Material*>(&*materials[i]);
    if (material->IsLoaded().Code() == 0) continue;
    const Material::TextureList& list = material->GetTextureList();
    const uint32_t count = list.Count();
    for (uint32_t t = 0; t < count; ++t) {
      Texture* texture = material->GetTexture(list[t].type);
      if (!texture || texture->IsValid()) continue;
      if (texture->IsMissing()) return RES_FAILED_TO_LOAD;
      TextureResource* resource = texture->GetResource();
      if (resource && resource->IsAllLoaded() == RES_FAILED_TO_LOAD) return RES_FAILED_TO_LOAD;
      return RES_PARTIAL_LOAD;
    }
    // All its textures are ready or absent, yet the material does not report itself loaded.
    return RES_PARTIAL_LOAD;
  }
  return RES_OK;
}

// For 100 vertices of 32 bytes, 300 indices and 100 primitives, a chunk counts 3200 + 600 + 1200 =
// 5000 bytes plus kChunkAllowance.
uint32_t GeometryBaseResource::ChunkDataSize(const ChunkArray& chunks) {
  uint64_t size = 0;
  for (uint32_t i = 0; i < chunks.Count(); ++i) {
    if (!chunks[i].IsValid()) continue;
    const GeometryChunk& chunk = *chunks[i];
    size += uint64_t(chunk.GetNumVertices()) * chunk.GetVertexSize(0) + 2ull * chunk.GetMaxIndices() +
            12ull * chunk.GetNumPrimitives() + kChunkAllowance;
  }
  // The sum is kept in 64 bits and capped at the largest signed 32-bit value, so it cannot wrap or
  // turn negative.
  return size > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<uint32_t>(size);
}

uint32_t GeometryBaseResource::InfluenceDataSize(const InfluenceMesh* influence) {
  if (!influence) return 0;
  uint64_t size = sizeof(InfluenceMesh);
  for (uint32_t r = 0; r < influence->GetRecordCount(); ++r) {
    const InfluenceMesh::InfluenceBone& record = influence->GetRecord(r);
    // A record with one level and one chunk of 10 items adds 12 + 8 + 200 = 220 bytes to the size
    // of the record itself.
    size += sizeof(InfluenceMesh::InfluenceBone) + 12ull * record.levels.size();
    for (const InfluenceMesh::InfluenceLevel& level : record.levels) {
      size += 8ull * level.chunks.size();
      for (const InfluenceMesh::ChunkInfluence& item : level.chunks) size += 20ull * item.Count();
    }
  }
  return size > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<uint32_t>(size);
}

}  // namespace Brov
