/*
 * Loads a LOD mesh in two stages and makes instances of it. In the first stage Load reads the file
 * into a definition, while LoadTxt just notes the name. LoadComplete needs the render kernel: it
 * finishes the definition, takes its results into the resource and then deletes it. The levels
 * taken over serve the texture loading, the load state and the data size, and CreateMeshInstance
 * binds new instances to the finished resource.
 */
#include "brov/model/IndexedMeshLODResource.h"

#include <new>

#include "DefinitionParts.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/load/ResourceType.h"
#include "brov/model/DynamicIndexedMeshLODInstance.h"
#include "brov/model/IndexedMeshLODInstance.h"
#include "brov/model/InfluenceMesh.h"
#include "brov/model/MeshResults.h"
#include "brov/model/ParticleBone.h"

namespace Brov {

IndexedMeshLODResource::IndexedMeshLODResource(const PString& name, const ResourceDatabase* db)
    : GeometryBaseResource(name, db) {}

IndexedMeshLODResource::~IndexedMeshLODResource() {
  delete definition_;
  definition_ = nullptr;
  delete rootBone_;
  rootBone_ = nullptr;
  delete influence_;
  influence_ = nullptr;
  referencePoints_.Clear();
  levels_.Release();
  namedMeshes_.Release();
  distances_.Clear();
  fileName_ = String("");
  missingMaterials.Clear();
}

int IndexedMeshLODResource::Load(const char* fileName) {
  ClearList();
  fileName_ = String(fileName ? fileName : "");
  text_ = false;
  // A repeated load drops the earlier definition first; on a first load this deletes null, which
  // does nothing.
  delete definition_;
  definition_ = new (std::nothrow) IndexedMeshLODDefinition(this);
  if (!definition_) return RES_FAILED_TO_LOAD;
  // No older-layout fallback here: 9 fails like every other answer.
  if (definition_->Load(fileName) == RES_MESH_OK) return RES_OK;
  delete definition_;
  definition_ = nullptr;
  return RES_FAILED_TO_LOAD;
}

// Reads nothing yet, so a bad text shows up only in LoadComplete, where text_ leads to LoadText
// with the name kept here, in place of Prepare and Finish.
int IndexedMeshLODResource::LoadTxt(const char* fileName) {
  ClearList();
  delete definition_;
  definition_ = new (std::nothrow) IndexedMeshLODDefinition(this);
  if (!definition_) return RES_FAILED_TO_LOAD;
  fileName_ = String(fileName ? fileName : "");
  text_ = true;
  return RES_OK;
}

int IndexedMeshLODResource::LoadComplete() {
  if (!renderKernel || !definition_) return RES_FAILED_TO_LOAD;
  definition_->SetBuildFlags(buildFlags, false);
  uint32_t result = RES_MESH_OK;
  if (text_) {
    result = definition_->LoadText(renderKernel, fileName_.Text());
  } else {
    result = definition_->Prepare(renderKernel);
    if (result == RES_MESH_OK) result = definition_->Finish();
  }
  if (result != RES_MESH_OK) {
    // With the definition gone, another LoadComplete fails at its first test until Load or LoadTxt
    // has run again.
    delete definition_;
    definition_ = nullptr;
    return RES_FAILED_TO_LOAD;
  }
  definition_->PrepareForDisplay(renderKernel->GetDisplay());

  // TakeFrom fills the six members listed and the lines after it fetch the rest; all of it has to
  // happen before the definition is deleted.
  DefinitionParts{position_, orientation_, bounds_, rootBone_, influence_, referencePoints_}.TakeFrom(*definition_);
  distances_ = definition_->GetDistances();
  calcPoint_ = definition_->GetCalcPoint();
  offset_ = definition_->GetOffset();
  multiplier_ = definition_->GetMultiplier();
  animationCutOff_ = definition_->GetAnimationCutOff();
  namedMeshes_ = definition_->GetNamedMeshes();
  levels_ = definition_->GetLevels();

  delete definition_;
  definition_ = nullptr;
  return Resource::LoadComplete();
}

bool IndexedMeshLODResource::LoadAll() {
  if (!Resource::LoadAll()) return false;
  for (uint32_t l = 0; l < levels_.Count(); ++l)
    if (!LoadMaterialTextures(levels_[l].materials)) return false;
  return true;
}

int IndexedMeshLODResource::IsAllLoaded() {
  const int state = Resource::IsAllLoaded();
  if (state != RES_OK) return state;
  // The first level whose materials are not ready gives the answer, so RES_OK stands for all
  // levels.
  for (uint32_t l = 0; l < levels_.Count(); ++l) {
    const int level = GetMaterialsLoadState(levels_[l].materials);
    if (level != RES_OK) return level;
  }
  return RES_OK;
}

int32_t IndexedMeshLODResource::CalculateDataSize() {
  uint64_t size = sizeof(Resource);
  for (uint32_t l = 0; l < levels_.Count(); ++l) size += ChunkDataSize(levels_[l].chunks);
  size += 12ull * namedMeshes_.Count();
  size += InfluenceDataSize(influence_);
  // The sum is kept in 64 bits and held at 0x7FFFFFFF, so a huge mesh reports the top of int32_t
  // and not a negative size.
  return size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(size);
}

Particle* IndexedMeshLODResource::CreateMeshInstance() {
  if (!renderKernel) return nullptr;
  // The dynamic kind needs both bones and influences; a mesh lacking either gets the plain
  // instance.
  IndexedMeshLODInstance* instance = rootBone_ && influence_ ? new DynamicIndexedMeshLODInstance(renderKernel)
                                                             : new IndexedMeshLODInstance(renderKernel);
  if (!instance->Bind(this)) {
    delete instance;
    return nullptr;
  }
  return instance;
}

void MakeIndexedMeshLODResourceType(const PString& name, const UId& classId, const UId& groupId) {
  new ResourceType<IndexedMeshLODResource>(name, classId, groupId);
}

}  // namespace Brov
