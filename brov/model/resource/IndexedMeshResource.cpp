/*
 * Loads a mesh and makes plain or dynamic instances of it. Load parses the file into a definition;
 * when that answers RES_LEGACY_MESH, it keeps just the name and still reports success.
 * LoadComplete, which needs the render kernel, then fills the same members on one of two paths: it
 * finishes the definition, or CompleteLegacyLoad reads the named file through the older
 * definition. On both paths the definition is temporary and is deleted once its chunks, materials,
 * bones and influences are taken over.
 */
#include "brov/model/IndexedMeshResource.h"

#include <new>

#include "DefinitionParts.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/Material.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/load/ResourceType.h"
#include "brov/model/DynamicIndexedMeshInstance.h"
#include "brov/model/IndexedMeshDefinition.h"
#include "brov/model/IndexedMeshDefinitionOld.h"
#include "brov/model/IndexedMeshInstance.h"
#include "brov/model/InfluenceMesh.h"
#include "brov/model/MeshResults.h"
#include "brov/model/ParticleBone.h"
#include "brov/scene/AttachmentPoint.h"
#include "brov/scene/AxisAlignedBox.h"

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
  // Cleared on each load, since LoadComplete picks its path by this flag before it looks at
  // definition_.
  legacy_ = false;
  delete definition_;
  definition_ = new (std::nothrow) IndexedMeshDefinition(this);
  if (!definition_) return RES_FAILED_TO_LOAD;
  const uint32_t result = definition_->Load(fileName);
  if (result == RES_MESH_OK) return RES_OK;
  delete definition_;
  definition_ = nullptr;
  // The older definition's Load takes the render kernel, which LoadComplete checks for, so the
  // reading waits until then. An old file that cannot be read is therefore reported there and not
  // here.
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

  DefinitionParts{position_, orientation_, bounds_, rootBone_, influence_, referencePoints_}.TakeFrom(*definition_);
  chunks_ = definition_->GetChunks();
  materials_ = definition_->GetChunkMaterials();

  delete definition_;
  definition_ = nullptr;
  return Resource::LoadComplete();
}

// Does the work of LoadComplete for a legacy file. The bone tree has to come before the
// attachments, which are hung on its bones, and before the influences, which are made only when a
// root exists.
int IndexedMeshResource::CompleteLegacyLoad() {
  // The older definition takes the five named options; the LOD distance limit means nothing
  // to it.
  GeometryFlags flags = buildFlags;
  flags.lodDistanceLimit = 0.0f;
  flags.lodDistanceLimitSet = 0;
  auto* old = new (std::nothrow) IndexedMeshDefinitionOld(flags);
  if (!old) return RES_FAILED_TO_LOAD;
  const char* name = legacyName_.Text();
  if (old->Load(renderKernel, this, name && *name ? name : nullptr) != RES_MESH_OK) {
    delete old;
    return RES_FAILED_TO_LOAD;
  }
  old->PrepareChunks(renderKernel->GetDisplay());

  // No placement is taken from the old definition: the mesh sits at the origin, unturned, and its
  // box is the axis-aligned one between the two bounds.
  position_ = Vector3(0, 0, 0);
  orientation_ = Quaternion(0, 0, 0, 1);
  bounds_ = OrientedBox::FromAxisAlignedBox(AxisAlignedBox(old->GetBoundsMin(), old->GetBoundsMax()));
  chunks_ = old->GetChunks();
  materials_ = old->GetMaterials();
  delete rootBone_;
  // The resource keeps its own instance of the root bone, because old is deleted at the end.
  rootBone_ = old->GetRootBone() ? static_cast<ParticleBone*>(old->GetRootBone()->CreateInstance()) : nullptr;

  referencePoints_.Clear();
  for (uint32_t i = 0; i < old->GetNumAttachments(); ++i) {
    const PString pointName = old->GetAttachmentName(i);
    const char* text = pointName.Text();
    if (!text || !*text) continue;
    const Vector3 position = old->GetAttachmentPosition(i);
    const Quaternion rotation = old->GetAttachmentOrientation(i);
    // The first letter, in either case, picks the kind: p gives a reference point of the mesh, a
    // gives a point attached to the bone in its name, and a name with another first letter is
    // dropped. An a-name whose bone is not found is kept as a reference point.
    if (*text == 'p' || *text == 'P') {
      PString part, target;
      ReferencePoint::GetSubNames(pointName, part, target);
      referencePoints_.Add(ReferencePoint(part, position, rotation));
    } else if (*text == 'a' || *text == 'A') {
      PString part, bone;
      AttachmentPoint::GetSubNames(pointName, part, bone);
      Particle* target = nullptr;
      if (rootBone_) target = rootBone_->GetName() == bone ? rootBone_ : rootBone_->FindByName(bone);
      if (target) {
        auto* point = new AttachmentPoint(part, bone);
        point->SetReferenceFrame(position, rotation);
        target->Add(point);
      } else {
        referencePoints_.Add(ReferencePoint(part, position, rotation));
      }
    }
  }

  delete influence_;
  influence_ = nullptr;
  // Influences need bones, chunk matrices and a skeleton alike; if one is lacking, influence_
  // stays null and CreateMeshInstance makes the plain kind.
  if (old->GetNumBones() > 0 && old->GetMaxChunkMatrices() > 0 && !old->GetBones().empty() && rootBone_) {
    influence_ = new InfluenceMesh;
    influence_->InitFromDefinitions(old->GetNumBones(), old->GetBones().data(), old->GetHardwareSkinning());
  }
  delete old;
  return Resource::LoadComplete();
}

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
  // Held at the int32_t maximum: a sum of 0x80000000 is reported as 0x7FFFFFFF.
  return size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(size);
}

Particle* IndexedMeshResource::CreateMeshInstance() {
  if (!renderKernel) return nullptr;
  IndexedMeshInstance* instance = rootBone_ && influence_ ? new DynamicIndexedMeshInstance(renderKernel)
                                                          : new IndexedMeshInstance(renderKernel);
  // An instance that cannot take this resource is deleted here, so the caller gets an initialised
  // one or null.
  if (!instance->InitFromResource(this)) {
    delete instance;
    return nullptr;
  }
  return instance;
}

void MakeIndexedMeshResourceType(const PString& name, const UId& classId, const UId& groupId) {
  new ResourceType<IndexedMeshResource>(name, classId, groupId);
}

}  // namespace Brov
