/*
 * Loads a levelled mesh definition, reports its load state and size, and makes instances from it.
 * The resource owns a single definition_, which is null until a load succeeds, and the other
 * methods test for that. Loading builds the new definition on the side and stores it only when it
 * is complete. CreateMeshInstance then picks the skinned or the plain instance class by the bone
 * count and binds the new instance to this resource. The free function at the end registers the
 * type under a name and group.
 */
#include "FerroxIndexedMeshLODResource.h"

#include <new>

#include "FerroxDynamicIndexedMeshLODInstance.h"
#include "FerroxIndexedMeshLODInstance.h"
#include "brov/model/ParticleBone.h"

#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/hub/PluginSystem.h"
#include "brov/hub/UId.h"
#include "brov/load/ResourceType.h"
#include "brov/model/MeshResults.h"

FerroxIndexedMeshLODResource::FerroxIndexedMeshLODResource(const Brov::PString& name,
                                                           const Brov::ResourceDatabase* db)
    : FerroxGeometryBaseResource(name, db) {}

FerroxIndexedMeshLODResource::~FerroxIndexedMeshLODResource() {
  delete definition_;
  definition_ = nullptr;
}

// The old definition goes first, so after a failed load the resource holds none rather than a
// stale one. Binary and text input share this path and differ only in the definition method
// called.
int FerroxIndexedMeshLODResource::LoadDefinition(const char* fileName, bool text) {
  delete definition_;
  definition_ = nullptr;
  if (!GetRenderKernel()) return RES_FAILED_TO_LOAD;
  auto* definition = new (std::nothrow) FerroxIndexedMeshLODDefinition(GetLoadFlags());
  if (!definition) return RES_FAILED_TO_LOAD;
  Brov::GeometryBaseResource* owner = GetLoadOwner();
  LoadContext c;
  // Preset to a failure, so that a missing load context ends in the same clean-up branch as a
  // definition that would not load.
  uint32_t result = Brov::RES_NO_MATERIAL_MANAGER;
  if (GetLoadContext(c)) {
    result = text ? definition->LoadLODText(c.display, c.materials, owner, fileName, c.vertexColour)
                  : definition->Load(c.display, c.materials, owner, fileName, c.vertexColour);
  }
  if (result != Brov::RES_MESH_OK) {
    delete definition;
    return RES_FAILED_TO_LOAD;
  }
  definition_ = definition;
  return RES_OK;
}

int FerroxIndexedMeshLODResource::Load(const char* fileName) {
  // Only the binary load empties the list; LoadTxt goes straight to LoadDefinition.
  ClearList();
  return LoadDefinition(fileName, false);
}

int FerroxIndexedMeshLODResource::LoadTxt(const char* fileName) { return LoadDefinition(fileName, true); }

int FerroxIndexedMeshLODResource::LoadComplete() {
  if (definition_) {
    Brov::RenderKernel* kernel = GetRenderKernel();
    // A chunk that declines its buffers is drawn without them; the answer is not passed on.
    definition_->LoadComplete(kernel ? kernel->GetDisplay() : nullptr);
  }
  return Brov::Resource::LoadComplete();
}

// Goes level by level and stops at the first one whose textures fail. A resource without a
// definition has no textures to wait for and counts as loaded.
bool FerroxIndexedMeshLODResource::LoadAll() {
  if (!Brov::Resource::LoadAll()) return false;
  if (!definition_) return true;
  for (const FerroxIndexedMeshLODDefinition::LevelRecord& level : definition_->GetLevels())
    if (!LoadMaterialTextures(level.materials)) return false;
  return true;
}

// The base class's state comes first, and the first level that is not ready decides the answer.
// RES_OK therefore means that the materials of all levels are ready.
int FerroxIndexedMeshLODResource::IsAllLoaded() {
  const int state = Brov::Resource::IsAllLoaded();
  if (state != RES_OK || !definition_) return state;
  for (const FerroxIndexedMeshLODDefinition::LevelRecord& level : definition_->GetLevels()) {
    const int answer = GetMaterialsLoadState(level.materials);
    if (answer != RES_OK) return answer;
  }
  return RES_OK;
}

int32_t FerroxIndexedMeshLODResource::CalculateDataSize() {
  if (!definition_) return 0;
  const FerroxIndexedMeshLODDefinition& d = *definition_;
  // Adds fixed sizes per record. With 2 bones, 1 attachment, 3 distances, no named levels and 3
  // levels this is 168 + 52 + 12 + 0 + 120 = 352, before the chunks and influence tables. The sum
  // is kept in 64 bits so that it can be clamped at the end.
  uint64_t size = 84ull * d.GetBoneCount() + 52ull * d.GetAttachmentCount() + 4ull * d.GetSwitchDistances().size() +
                  12ull * d.GetNamedLevels().size() + 40ull * d.GetLevelCount();
  for (const FerroxIndexedMeshLODDefinition::LevelRecord& level : d.GetLevels()) size += ChunkDataSize(level.chunks);
  const std::vector<FerroxBoneRecord>& records = d.GetBoneRecords();
  if (!records.empty()) {
    size += 68ull + 4ull * records[0].tables.size();
    for (const FerroxBoneRecord::Table& table : records[0].tables) {
      size += 8ull + 12ull * table.size();
      for (const Brov::InfluenceDefinition::Entry& entry : table) size += 20ull * entry.influences.size();
    }
  }
  // Anything above 0x7FFFFFFF is reported as exactly that, since a plain conversion could turn a
  // large size negative.
  return size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(size);
}

Brov::Particle* FerroxIndexedMeshLODResource::CreateMeshInstance() {
  Brov::RenderKernel* kernel = GetRenderKernel();
  if (!kernel || !definition_) return nullptr;
  FerroxIndexedMeshLODInstance* instance = nullptr;
  if (definition_->GetBoneCount() > 0) {
    // Skinned: the skin needs the skeleton's root.
    if (!definition_->GetRootBone()) return nullptr;
    instance = new (std::nothrow) FerroxDynamicIndexedMeshLODInstance(kernel);
  } else {
    instance = new (std::nothrow) FerroxIndexedMeshLODInstance(kernel);
  }
  // An instance that cannot bind is deleted here, so callers get either a finished instance or
  // null.
  if (instance && !instance->Bind(this, *definition_)) {
    delete instance;
    instance = nullptr;
  }
  return instance;
}

void MakeFerroxIndexedMeshLODResourceType(const Brov::PString& name, const Brov::UId& classId,
                                          const Brov::UId& groupId) {
  const Brov::UId group = groupId.IsZero() ? Brov::kResourceFactoryGroupId : groupId;
  // A second call with the same group and name does nothing, so the first registration stands.
  // Zero ids are replaced by the default group and the class's own id.
  if (Brov::PluginSystem::IsRegistered(group, name)) return;
  new Brov::ResourceType<FerroxIndexedMeshLODResource>(
      name, classId.IsZero() ? Brov::UId(FerroxIndexedMeshLODResource::kClassId) : classId, group);
}
