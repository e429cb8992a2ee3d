#include "brov/IndexedMeshResource.h"

#include <new>

#include "brov/GeometryChunk.h"
#include "brov/IndexedMeshDefinition.h"
#include "brov/InfluenceMesh.h"
#include "brov/Material.h"
#include "brov/MeshResults.h"
#include "brov/ParticleBone.h"
#include "brov/RenderKernel.h"
#include "brov/ResourceType.h"

namespace Brov {

IndexedMeshResource::IndexedMeshResource(const PString& name, const ResourceDatabase* db)
    : GeometryBaseResource(name, db) {}

IndexedMeshResource::~IndexedMeshResource() {
  delete definition_;
  definition_ = nullptr;
  // Deleting the root deletes the whole bone tree.
  delete rootBone_;
  rootBone_ = nullptr;
  delete influence_;
  influence_ = nullptr;
  legacyName_ = String("");
  referencePoints_.Clear();
  materials_.Release();
  chunks_.Release();
  missingMaterials.Clear();
}

int IndexedMeshResource::Load(const char* fileName) {
  ClearList();
  legacy_ = false;
  delete definition_;
  definition_ = new (std::nothrow) IndexedMeshDefinition(this);
  if (!definition_) return RES_FAILED_TO_LOAD;
  const uint32_t result = definition_->Load(fileName);
  if (result == RES_MESH_OK) return RES_OK;
  delete definition_;
  definition_ = nullptr;
  if (result == RES_LEGACY_MESH) {
    legacy_ = true;
    legacyName_ = String(fileName ? fileName : "");
    return RES_OK;
  }
  return RES_FAILED_TO_LOAD;
}

int IndexedMeshResource::LoadComplete() {
  if (!renderKernel) return RES_FAILED_TO_LOAD;
  if (legacy_) return CompleteLegacyLoad();
  if (!definition_) return RES_FAILED_TO_LOAD;
  // Options set on the resource go in first; the mesh options file, read by Prepare, then
  // overrides the keys it names.
  definition_->SetBuildFlags(buildFlags, false);
  uint32_t result = definition_->Prepare(renderKernel);
  if (result == RES_MESH_OK) result = definition_->Finish();
  if (result != RES_MESH_OK) {
    delete definition_;
    definition_ = nullptr;
    return RES_FAILED_TO_LOAD;
  }
  definition_->PrepareForDisplay(renderKernel->GetDisplay());

  position_ = definition_->GetPosition();
  orientation_ = definition_->GetOrientation();
  bounds_ = definition_->GetBounds();
  chunks_ = definition_->GetChunks();
  materials_ = definition_->GetChunkMaterials();
  delete rootBone_;
  rootBone_ = definition_->TakeRootBone();
  delete influence_;
  influence_ = definition_->TakeInfluence();
  referencePoints_.Clear();
  const Array<ReferencePoint, 8>& points = definition_->GetReferencePoints();
  for (uint32_t i = 0; i < points.Count(); ++i) referencePoints_.Add(points[i]);

  delete definition_;
  definition_ = nullptr;
  return Resource::LoadComplete();
}

int IndexedMeshResource::CompleteLegacyLoad() { return RES_FAILED_TO_LOAD; }

bool IndexedMeshResource::LoadAll() {
  if (!Resource::LoadAll()) return false;
  return LoadMaterialTextures(materials_);
}

int IndexedMeshResource::IsAllLoaded() {
  const int state = Resource::IsAllLoaded();
  if (state != RES_OK) return state;
  return GetMaterialsLoadState(materials_);
}

int32_t IndexedMeshResource::CalculateSize() { return static_cast<int32_t>(sizeof(*this)); }

int32_t IndexedMeshResource::CalculateDataSize() {
  uint64_t size = sizeof(Resource);
  size += ChunkDataSize(chunks_);
  size += InfluenceDataSize(influence_);
  return size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(size);
}

Particle* IndexedMeshResource::CreateMeshInstance() { return nullptr; }

void MakeIndexedMeshResourceType(const PString& name, const UId& classId, const UId& groupId) {
  new ResourceType<IndexedMeshResource>(name, classId, groupId);
}

}  // namespace Brov
