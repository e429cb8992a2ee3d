#include "brov/model/IndexedMeshDefinition.h"

#include "brov/model/GenericMeshAppData.h"
#include "brov/model/InfluenceMesh.h"
#include "brov/model/ParticleBone.h"

namespace Brov {

IndexedMeshDefinition::IndexedMeshDefinition(Resource* owner) : owner_(owner), path_("") {}

IndexedMeshDefinition::~IndexedMeshDefinition() {
  for (uint32_t i = 0; i < materials_.Count(); ++i) delete materials_[i];
  materials_.Clear();
  // Deleting the root deletes the whole tree below it, attachment points included; bones the
  // tree never took in are deleted on their own.
  for (uint32_t i = 0; i < bones_.Count(); ++i) {
    ParticleBone* bone = bones_[i];
    if (bone != rootBone_ && !bone->GetParent()) delete bone;
  }
  delete rootBone_;
  rootBone_ = nullptr;
  delete influence_;
  influence_ = nullptr;
  referencePoints_.Clear();
  for (uint32_t i = 0; i < appData_.Count(); ++i) appData_[i]->Release();
  appData_.Clear();
  chunkMaterials_.Release();
  chunks_.Release();
  for (uint32_t i = 0; i < geometry_.Count(); ++i) geometry_[i]->Release();
  geometry_.Clear();
  boneParents_.Clear();
  bones_.Clear();
  vertexTypes_.Clear();
  CloseFile();
}

void IndexedMeshDefinition::SetBuildFlags(const GeometryFlags& flags, bool replace) {
  if (replace)
    buildFlags_ = flags;
  else
    buildFlags_.Merge(flags);
}

ParticleBone* IndexedMeshDefinition::TakeRootBone() {
  ParticleBone* root = rootBone_;
  rootBone_ = nullptr;
  // The bone list of the file points into the tree that leaves with the root.
  bones_.Clear();
  boneParents_.Clear();
  return root;
}

InfluenceMesh* IndexedMeshDefinition::TakeInfluence() {
  InfluenceMesh* influence = influence_;
  influence_ = nullptr;
  return influence;
}

void IndexedMeshDefinition::CloseFile() {
  if (file_.IsOpen()) file_.Close();
}

}  // namespace Brov
