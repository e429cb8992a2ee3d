/*
 * Builds a drawable mesh particle from a loaded definition and makes copies of such particles.
 * Bind takes bounds, geometry and reference points through InitFromDefinition, then hangs a
 * private copy of the bone tree under the instance and ties the chunks to bones of that copy.
 * CreateInstance repeats the tie by bone name for the new particle. The unscaled corners in
 * boxMin_ and boxMax_ feed both the geometry set-up and the later bounding volume updates.
 */
#include "FerroxIndexedMeshInstance.h"

#include <new>

#include "brov/base/Quaternion.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/model/ParticleBone.h"
#include "brov/scene/AxisAlignedBox.h"
#include "brov/scene/OrientedBox.h"
#include "brov/scene/ParticleBoundingVolume.h"
#include "brov/scene/ReferencePoint.h"

#include "FerroxChunkBones.h"
#include "FerroxIndexedMeshDefinition.h"
#include "FerroxTransformedPositions.h"

FerroxIndexedMeshInstance::FerroxIndexedMeshInstance(Brov::RenderKernel* kernel) : Brov::IndexedMeshInstance(kernel) {}

FerroxIndexedMeshInstance::~FerroxIndexedMeshInstance() = default;

bool FerroxIndexedMeshInstance::IsOfType(int id) const { return Brov::ParticleStructure::IsOfType(id); }

// ---- Set-up

bool FerroxIndexedMeshInstance::InitFromDefinition(const FerroxIndexedMeshDefinition& definition) {
  // The old corners are kept so that a failed InitGeometry leaves the instance with the box it had
  // before the call.
  const Brov::Vector3 savedMax = boxMax_, savedMin = boxMin_;
  boxMax_ = definition.GetBoundsMax();
  boxMin_ = definition.GetBoundsMin();
  const Brov::OrientedBox box = Brov::OrientedBox::FromAxisAlignedBox(Brov::AxisAlignedBox(boxMin_, boxMax_));
  if (!InitGeometry(definition.GetName(), definition.GetChunks(), definition.GetMaterials(), box)) {
    boxMax_ = savedMax, boxMin_ = savedMin;
    return false;
  }
  for (const auto& record : definition.GetAttachments()) {
    const char* text = record.name.Text();
    // Attachments whose name starts with p or P become reference points; other names, and null
    // ones, are passed over here.
    if (!text || (text[0] != 'p' && text[0] != 'P')) continue;
    Brov::PString point, bone;
    Brov::ReferencePoint::GetSubNames(record.name, point, bone);
    Brov::Quaternion orientation;
    orientation.Set(record.rotation);
    AddReferencePoint(Brov::ReferencePoint(point, record.position, orientation));
  }
  return true;
}

// Returns null when the definition has no root bone or the copy could not be made. The
// definition's own tree is not attached, so each instance has bones of its own.
Brov::Particle* FerroxIndexedMeshInstance::AddSkeleton(const FerroxIndexedMeshDefinition& definition) {
  Brov::ParticleBone* root = definition.GetRootBone();
  Brov::Particle* copy = root ? root->CreateInstance() : nullptr;
  if (copy) Add(copy);
  return copy;
}

bool FerroxIndexedMeshInstance::Bind(Brov::Resource* resource, const FerroxIndexedMeshDefinition& definition) {
  meshResource_.Set(resource);
  if (!InitFromDefinition(definition)) return false;
  if (definition.GetRootBone()) {
    Brov::Particle* skeleton = AddSkeleton(definition);
    std::vector<Brov::ParticleBone*> bones(chunkCount_, nullptr);
    // One slot per chunk, in chunk order, because SetChunkBones receives the bones by position.
    for (uint32_t i = 0; i < chunkCount_; ++i) bones[i] = FerroxChunkBone(skeleton, definition.GetChunkName(i));
    SetChunkBones(bones);
  }
  definition.AddAttachmentPoints(*this);
  return true;
}

// ---- Copies

Brov::Particle* FerroxIndexedMeshInstance::CreateInstance() const {
  auto* copy = new (std::nothrow) FerroxIndexedMeshInstance(kernel_);
  if (copy) InitFerroxInstance(copy);
  return copy;
}

void FerroxIndexedMeshInstance::InitFerroxInstance(FerroxIndexedMeshInstance* dest) const {
  dest->boxMax_ = boxMax_;
  dest->boxMin_ = boxMin_;
  // This must run before the bone lookup below, which searches the particles under dest.
  InitInstance(dest);
  dest->meshResource_.Set(meshResource_.Get());
  // The copy's chunks follow the bones of its own skeleton copy, found by name.
  if (!chunkBones_.empty()) {
    std::vector<Brov::ParticleBone*> bones(chunkBones_.size(), nullptr);
    // A slot stays null when the source chunk had no bone, or when the particle found by that name
    // is not a ParticleBone.
    for (size_t i = 0; i < bones.size(); ++i)
      if (chunkBones_[i]) bones[i] = dynamic_cast<Brov::ParticleBone*>(dest->FindByName(chunkBones_[i]->GetName()));
    dest->SetChunkBones(bones);
  }
}

// ---- Appearance

void FerroxIndexedMeshInstance::UpdateBoundingVolume() {
  Brov::ParticleBoundingVolume* volume = GetBoundingVolume();
  if (!volume) return;
  if (IsUnitScale()) {
    volume->SetLocalVolume(Brov::AxisAlignedBox(boxMin_, boxMax_));
    return;
  }
  // Each corner is scaled by axis: x from -1 to 3 with a scale of 2 gives -2 to 6. The stored
  // corners stay unscaled, so repeated updates do not pile up.
  const Brov::Vector3 a(boxMax_.x * scale_.x, boxMax_.y * scale_.y, boxMax_.z * scale_.z);
  const Brov::Vector3 b(boxMin_.x * scale_.x, boxMin_.y * scale_.y, boxMin_.z * scale_.z);
  volume->SetLocalVolume(Brov::AxisAlignedBox(a, b));
}

void FerroxIndexedMeshInstance::CollectTransformedPositions(std::vector<Brov::Vector3>& points,
                                                           const Brov::Vector3& translation,
                                                           const Brov::Matrix3& rotation) const {
  FerroxCollectTransformedPositions(*this, points, translation, rotation);
}
