/*
 * Loads a mesh with a single level of detail, reports its load state and size, and creates
 * instances of it. It owns one definition_, replaced on each Load and null after a failure, and
 * the other methods treat null as nothing to do. Loading takes two steps, the file and then the
 * definition's set-up with display and materials, and the result is kept only if both succeed.
 * Instances are skinned or plain depending on bones and chunk matrices.
 */
#include "FerroxIndexedMeshResource.h"

#include <new>

#include "FerroxDynamicIndexedMeshInstance.h"
#include "FerroxIndexedMeshDefinition.h"
#include "FerroxIndexedMeshInstance.h"
#include "brov/model/ParticleBone.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/model/MeshResults.h"
#include "brov/hub/PluginSystem.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/load/ResourceType.h"
#include "brov/hub/UId.h"

FerroxIndexedMeshResource::FerroxIndexedMeshResource(const Brov::PString& name, const Brov::ResourceDatabase* db)
    : FerroxGeometryBaseResource(name, db) {}

FerroxIndexedMeshResource::~FerroxIndexedMeshResource() {
  delete definition_;
  definition_ = nullptr;
}

// Drops the old list and definition before trying the new file, so a failed load leaves the
// resource empty. The new definition stays in a local pointer until both steps have succeeded.
int FerroxIndexedMeshResource::Load(const char* fileName) {
  ClearList();
  delete definition_;
  definition_ = nullptr;
  if (!GetRenderKernel()) return RES_FAILED_TO_LOAD;
  auto* definition = new (std::nothrow) FerroxIndexedMeshDefinition(GetLoadFlags());
  if (!definition) return RES_FAILED_TO_LOAD;
  Brov::GeometryBaseResource* owner = GetLoadOwner();
  LoadContext context;
  uint32_t result = definition->LoadFile(owner, fileName);
  // The load context is asked for only after the file has been read without error. If there is
  // none, the result becomes an error and the definition is deleted below.
  if (result == Brov::RES_MESH_OK) {
    result = GetLoadContext(context)
                 ? definition->Load(context.display, context.materials, owner, fileName, context.vertexColour)
                 : uint32_t(Brov::RES_NO_MATERIAL_MANAGER);
  }
  if (result != Brov::RES_MESH_OK) {
    delete definition;
    return RES_FAILED_TO_LOAD;
  }
  definition_ = definition;
  return RES_OK;
}

int FerroxIndexedMeshResource::LoadComplete() {
  if (definition_) {
    Brov::RenderKernel* kernel = GetRenderKernel();
    definition_->LoadComplete(kernel ? kernel->GetDisplay() : nullptr);
  }
  return Brov::Resource::LoadComplete();
}

bool FerroxIndexedMeshResource::LoadAll() {
  if (!Brov::Resource::LoadAll()) return false;
  // Without a definition there are no materials, and the base class's success is the whole answer.
  return !definition_ || LoadMaterialTextures(definition_->GetMaterials());
}

int FerroxIndexedMeshResource::IsAllLoaded() {
  const int state = Brov::Resource::IsAllLoaded();
  if (state != RES_OK) return state;
  return definition_ ? GetMaterialsLoadState(definition_->GetMaterials()) : RES_OK;
}

int32_t FerroxIndexedMeshResource::CalculateSize() { return static_cast<int32_t>(sizeof(*this)); }

int32_t FerroxIndexedMeshResource::CalculateDataSize() {
  if (!definition_) return 0;
  // Ten bones and two attachments give 176 + 840 + 104 = 1120 bytes before the chunks are added.
  // The 64-bit sum is capped at the largest int32_t below.
  const uint64_t size = 176ull + 84ull * definition_->GetBoneCount() + 52ull * definition_->GetAttachmentCount() +
                        ChunkDataSize(definition_->GetChunks());
  return size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(size);
}

Brov::Particle* FerroxIndexedMeshResource::CreateMeshInstance() {
  Brov::RenderKernel* kernel = GetRenderKernel();
  if (!kernel || !definition_) return nullptr;
  FerroxIndexedMeshInstance* instance = nullptr;
  // Bones alone do not make a mesh skinned: some chunk must also use matrices. A mesh with bones
  // but no chunk matrices gets the plain instance and, unlike a skinned one, does not fail here
  // for want of a root bone.
  if (definition_->GetBoneCount() > 0 && definition_->GetMaxChunkMatrices() > 0) {
    // Skinned by matrices: the skin needs the skeleton's root.
    if (!definition_->GetRootBone()) return nullptr;
    instance = new (std::nothrow) FerroxDynamicIndexedMeshInstance(kernel);
  } else {
    instance = new (std::nothrow) FerroxIndexedMeshInstance(kernel);
  }
  // Bind may leave an instance half built, so on failure it is deleted and null is returned.
  if (instance && !instance->Bind(this, *definition_)) {
    delete instance;
    instance = nullptr;
  }
  return instance;
}

void MakeFerroxIndexedMeshResourceType(const Brov::PString& name, const Brov::UId& classId,
                                       const Brov::UId& groupId) {
  const Brov::UId group = groupId.IsZero() ? Brov::kResourceFactoryGroupId : groupId;
  // Leaves an existing registration of this name and group in place, so repeated calls add
  // nothing.
  if (Brov::PluginSystem::IsRegistered(group, name)) return;
  new Brov::ResourceType<FerroxIndexedMeshResource>(
      name, classId.IsZero() ? Brov::UId(FerroxIndexedMeshResource::kClassId) : classId, group);
}
