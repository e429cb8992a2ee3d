/*
 * Draws a skinned mesh that has several levels of detail and can stop animating at a cut-off. Bind
 * gives each level its own skinned chunks, hands all levels to the influence mesh and links a new
 * skeleton. Each draw first decides whether the mesh is animated, then updates the rendered level
 * and any further levels listed as animated. Two bits in skinState_ steer this: one for animation
 * and one that asks for a single update. Several steps work through the selected level, so code
 * that walks the levels changes the selection as it goes.
 */
#include "FerroxDynamicIndexedMeshLODInstance.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "brov/gfx/Display.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/model/ParticleBone.h"

#include "FerroxIndexedMeshLODDefinition.h"

namespace {

bool LODDisplaySkinned(const Brov::GeometryChunk* chunk) {
  return chunk && !(chunk->GetFlags() & Brov::GeometryChunk::kNoInfluenceMatrices) &&
         chunk->GetNumInfluenceMatrices() != 0;
}

// The chunks of a level as plain pointers.
std::vector<Brov::GeometryChunk*> Pointers(const Brov::IndexedMeshLODInstance::Level& level) {
  // Null chunks keep their place as null pointers, so an index here matches the index in the
  // level. The loop stops at the smaller of the recorded count and the array size.
  std::vector<Brov::GeometryChunk*> out;
  for (uint32_t i = 0; i < level.chunkCount && i < level.chunks.Count(); ++i)
    out.push_back(level.chunks[i].IsNull() ? nullptr : const_cast<Brov::GeometryChunk*>(&*level.chunks[i]));
  return out;
}

}  // namespace

FerroxDynamicIndexedMeshLODInstance::FerroxDynamicIndexedMeshLODInstance(Brov::RenderKernel* kernel)
    : FerroxIndexedMeshLODInstance(kernel) {}

FerroxDynamicIndexedMeshLODInstance::~FerroxDynamicIndexedMeshLODInstance() = default;

int FerroxDynamicIndexedMeshLODInstance::GetID() const { return kTypeId; }

void FerroxDynamicIndexedMeshLODInstance::SetSkinningPending(bool pending) {
  // Changes the pending bit alone; the animated bit keeps its value in both branches.
  skinState_ = uint8_t(pending ? skinState_ | kSkinPending : skinState_ & ~kSkinPending);
}

// ---- Set-up

void FerroxDynamicIndexedMeshLODInstance::OwnDisplaySkinnedChunks() {
  // GetChunk, chunkCount_ and DuplicateChunk all act on the selected level, so the loop has to
  // select each one in turn and restore the first selection at the end.
  const uint32_t current = GetSelectedLevel();
  MakeLevelChunksOwn(false);
  for (uint32_t l = 0; l < levels_.Count(); ++l) {
    SelectLevel(l);
    for (uint32_t i = 0; i < chunkCount_; ++i)
      if (LODDisplaySkinned(GetChunk(i))) Brov::IndexedMeshInstance::DuplicateChunk(i);
  }
  SelectLevel(current);
}

bool FerroxDynamicIndexedMeshLODInstance::Bind(Brov::Resource* resource,
                                               const FerroxIndexedMeshLODDefinition& definition) {
  Brov::ParticleBone* root = definition.GetRootBone();
  // Refused before any member changes. A failure in InitLevels, by contrast, leaves the resource
  // already set.
  if (!root) return false;
  meshResource_.Set(resource);
  if (!InitLevels(definition)) return false;
  animationCutOff_ = definition.GetAnimationCutOff();
  // The definition's chunks are shared by every instance: pointing them at this instance's
  // matrices would leave them pointing into whichever instance went last, or into freed ones.
  OwnDisplaySkinnedChunks();
  const std::vector<FerroxIndexedMeshLODDefinition::LevelRecord>& records = definition.GetLevels();
  // Owns the pointer arrays that the level entries refer to through data(), so it has to live
  // until InitFromLevels has returned.
  std::vector<std::vector<Brov::GeometryChunk*>> pointers(levels_.Count());
  std::vector<FerroxInfluenceMesh::Level> levels(levels_.Count());
  for (uint32_t l = 0; l < levels_.Count(); ++l) {
    pointers[l] = Pointers(levels_[l]);
    // A level without a matching record is treated as not skinned by the hardware.
    levels[l].hardware = l < records.size() && records[l].hardwareSkinned;
    levels[l].chunkCount = uint32_t(pointers[l].size());
    levels[l].chunks = pointers[l].data();
  }
  const std::vector<FerroxBoneRecord>& bones = definition.GetBoneRecords();
  InitFromLevels(uint32_t(bones.size()), bones.data(), uint32_t(levels.size()), levels.data());
  // Each level is listed once, however many names point to it, so UpdateSkinning does not update
  // it repeatedly in one draw. Names on levels 2, 2 and 3 give the list 2, 3. Level numbers
  // outside the mesh are dropped.
  for (const FerroxIndexedMeshLODDefinition::NamedLevel& n : definition.GetNamedLevels())
    if (n.animated && n.level < levels_.Count() &&
        std::find(animatedLevels_.begin(), animatedLevels_.end(), n.level) == animatedLevels_.end())
      animatedLevels_.push_back(n.level);
  Brov::Particle* skeleton = root->CreateInstance();
  BindSkeleton(skeleton);
  if (skeleton) Add(skeleton);
  definition.AddAttachmentPoints(*this);
  return true;
}

// ---- Skinning

void FerroxDynamicIndexedMeshLODInstance::MarkAnimatedBones(bool animated) {
  for (Brov::Particle* child = GetFirstChild(); child; child = child->GetNextSibling()) {
    const char* name = child->GetName().Text();
    // Picks direct children whose name starts with "b." and has something after it: "b.arm"
    // passes, while "b." and "box" do not.
    if (!name || std::strlen(name) <= 2 || name[0] != 'b' || name[1] != '.') continue;
    if (child->IsEnabled() != animated) child->SetEnabled(animated);
  }
}

void FerroxDynamicIndexedMeshLODInstance::UpdateSkinning(Brov::Display* display) {
  const float value = GetLastValue(), offset = GetOffset();
  // The offset leaves a band in which the state does not change, so a value hovering at the
  // cut-off does not switch animation on and off. With a cut-off of 20 and an offset of 2,
  // animation starts above 22 and stops below 18; from 18 to 22 the last decision stands.
  if (value - offset > animationCutOff_) {
    skinState_ |= kAnimated;
    MarkAnimatedBones(true);
  } else if (value + offset < animationCutOff_) {
    skinState_ &= uint8_t(~kAnimated);
    MarkAnimatedBones(false);
  }
  // With both bits clear the chunks keep their last pose. The pending bit forces one update even
  // while animation is off, and is then cleared.
  if (!(skinState_ & (kSkinPending | kAnimated))) return;
  skinState_ &= uint8_t(~kSkinPending);
  const uint32_t frame = display ? display->GetFrameNumber() : 0;
  if (const Brov::IndexedMeshLODInstance::Level* level = Rendered()) {
    std::vector<Brov::GeometryChunk*> chunks = Pointers(*level);
    Update(uint32_t(chunks.size()), chunks.data(), frame, uint32_t(rendered_));
  }
  const uint32_t selected = GetCurrentLevel();
  for (uint32_t l : animatedLevels_) {
    // The current level is left out of this extra round, and a listed number beyond the existing
    // levels is ignored.
    if (l == selected || l >= levels_.Count()) continue;
    std::vector<Brov::GeometryChunk*> chunks = Pointers(levels_[l]);
    Update(uint32_t(chunks.size()), chunks.data(), frame, l);
  }
}

void FerroxDynamicIndexedMeshLODInstance::Render(Brov::Display* display, Brov::ViewPort& viewPort,
                                                 Brov::Matrix4& matrix) {
  // Must come before the base class draws, or the chunks would show the pose of an earlier update.
  // DrawGeometry does the same for its own path.
  UpdateSkinning(display);
  FerroxIndexedMeshLODInstance::Render(display, viewPort, matrix);
}

void FerroxDynamicIndexedMeshLODInstance::DrawGeometry(Brov::Display* display, Brov::ViewPort& viewPort,
                                                       const Brov::Matrix4& matrix, bool lit) {
  UpdateSkinning(display);
  FerroxIndexedMeshLODInstance::DrawGeometry(display, viewPort, matrix, lit);
}

// ---- Copies

Brov::Particle* FerroxDynamicIndexedMeshLODInstance::CreateInstance() const {
  auto* copy = new (std::nothrow) FerroxDynamicIndexedMeshLODInstance(kernel_);
  // The allocation reports failure as null instead of throwing, so it has to be tested before the
  // copy is filled.
  if (!copy) return nullptr;
  InitFerroxLODInstance(copy);
  CopyFrom(*copy);
  copy->animationCutOff_ = animationCutOff_;
  // The animated bit stays set from construction: the copy decides on its first draw.
  copy->SetSkinningPending(IsSkinningPending());
  copy->animatedLevels_ = animatedLevels_;
  Brov::Particle* skeleton = nullptr;
  // Searched for in the copy, so that it follows its own bones. If there is no root record, or no
  // child by that name, null is bound.
  if (const InfluenceBone* rootRecord = GetRootRecord()) skeleton = copy->FindByName(rootRecord->name);
  copy->BindSkeleton(skeleton);
  // Every level gets an array of its own before its chunks are replaced, so that no array the
  // source or the definition still holds changes under them.
  copy->MakeLevelChunksOwn(false);
  for (uint32_t l = 0; l < copy->levels_.Count(); ++l) {
    // Selecting the level makes chunkCount_ and GetChunk refer to it, which the inner loop depends
    // on.
    copy->SelectLevel(l);
    for (uint32_t i = 0; i < copy->chunkCount_; ++i) {
      Brov::GeometryChunk* chunk = copy->GetChunk(i);
      if (!chunk || (chunk->GetFlags() & Brov::GeometryChunk::kNoInfluenceMatrices)) continue;
      // The qualified call goes straight to the plain duplication, and the next lines then assign
      // the copy's own matrices to the new chunk.
      copy->Brov::IndexedMeshInstance::DuplicateChunk(i);
      Brov::GeometryChunk* own = copy->GetChunk(i);
      copy->FerroxInfluenceMesh::AssignMatrices(1, &own);
    }
  }
  // The copy's current level is its last level record.
  return copy;
}
