/*
 * Animates a skinned mesh that holds several levels of detail. Binding sets up the level table,
 * the list of levels to keep animated, the influences and the skeleton, and then gives each
 * level's chunks their matrices. Before drawing, the level on show and the listed ones are
 * skinned, unless the cut-off test lets the pass be skipped. A copy gets its own level arrays,
 * skeleton binding and matrix-skinned chunks, so that its pose does not disturb the original's.
 */
#include "brov/model/DynamicIndexedMeshLODInstance.h"

#include <new>

#include "brov/base/ArrayReserve.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/model/GeometryBaseResource.h"
#include "brov/model/ParticleBone.h"

namespace Brov {

DynamicIndexedMeshLODInstance::DynamicIndexedMeshLODInstance(RenderKernel* kernel) : IndexedMeshLODInstance(kernel) {}

DynamicIndexedMeshLODInstance::~DynamicIndexedMeshLODInstance() { animatedLevels_.Clear(); }

int DynamicIndexedMeshLODInstance::GetID() const { return kTypeId; }

bool DynamicIndexedMeshLODInstance::IsOfType(int id) const {
  return id == kTypeId || IndexedMeshLODInstance::IsOfType(id);
}

// A level already listed counts as success without a second entry, which would skin it twice in
// one pass. With three levels, adding 1 twice leaves one entry and returns true both times, while
// adding 3 returns false. The level table must therefore be filled first.
bool DynamicIndexedMeshLODInstance::AddAnimatedLevel(uint32_t index) {
  if (index >= levels_.Count()) return false;
  for (uint32_t i = 0; i < animatedLevels_.Count(); ++i)
    if (animatedLevels_[i] == index) return true;
  animatedLevels_.Add(index);
  return true;
}

bool DynamicIndexedMeshLODInstance::Bind(GeometryBaseResource* resource) {
  auto* source = dynamic_cast<IndexedMeshLODSource*>(resource);
  if (!source || !source->GetRootBone() || !source->GetInfluenceMesh()) return false;
  SetResource(resource);
  cutOff_ = source->GetAnimationCutOff();
  if (!InitLevels(resource->GetName(), source->GetBounds(), source->GetDistances(), source->GetCalcPoint(),
                  source->GetOffset(), source->GetMultiplier(), source->GetNamedMeshes(), source->GetLevels()))
    return false;
  // An index past the level table is left out.
  for (uint32_t i = 0; i < namedMeshes_.Count(); ++i)
    if (namedMeshes_[i].animated) AddAnimatedLevel(namedMeshes_[i].levelIndex);
  // Fills this instance from the source. The influences come before the skeleton they are bound
  // to, and the matrices at the end need both.
  source->GetInfluenceMesh()->CopyFrom(*this);
  Particle* skeleton = source->GetRootBone()->CreateInstance();
  BindSkeleton(skeleton);
  if (skeleton) Add(skeleton);
  CreateReferencePoints(*source);
  SetPosition(source->GetMeshPosition());
  SetOrientation(source->GetMeshOrientation());
  for (uint32_t l = 0; l < levels_.Count(); ++l)
    AssignMatrices(levels_[l].chunkCount, ChunkPointers(levels_[l].chunks, levels_[l].chunkCount));
  return true;
}

// Skips the pass when the cut-off is not below the last value and nothing is pending. A cut-off of
// 0.5 with a last value of 0.4 returns here, while 0.6 goes on. A pending pass runs once whatever
// the values are.
void DynamicIndexedMeshLODInstance::UpdateSkinning(uint32_t frame) {
  if (!(cutOff_ < GetLastValue()) && !skinningPending_) return;
  skinningPending_ = false;
  const uint32_t drawn = GetCurrentLevel();
  if (const Level* level = Rendered()) Update(level->chunkCount, ChunkPointers(level->chunks, level->chunkCount), frame, drawn);
  for (uint32_t i = 0; i < animatedLevels_.Count(); ++i) {
    const uint32_t l = animatedLevels_[i];
    // The drawn level was handled above. With level 0 drawn and levels 0 and 2 listed, only 2 is
    // left to update here.
    if (l == drawn || l >= levels_.Count()) continue;
    Update(levels_[l].chunkCount, ChunkPointers(levels_[l].chunks, levels_[l].chunkCount), frame, l);
  }
}

void DynamicIndexedMeshLODInstance::Render(Display* display, ViewPort& viewPort, Matrix4& matrix) {
  UpdateSkinning(display ? display->GetFrameNumber() : 0);
  IndexedMeshLODInstance::Render(display, viewPort, matrix);
}

void DynamicIndexedMeshLODInstance::DrawGeometry(Display* display, ViewPort& viewPort, const Matrix4& matrix,
                                                 bool lit) {
  UpdateSkinning(display ? display->GetFrameNumber() : 0);
  IndexedMeshLODInstance::DrawGeometry(display, viewPort, matrix, lit);
}

Particle* DynamicIndexedMeshLODInstance::CreateInstance() const {
  auto* copy = new (std::nothrow) DynamicIndexedMeshLODInstance(kernel_);
  if (copy) InitInstance(copy);
  return copy;
}

void DynamicIndexedMeshLODInstance::InitInstance(DynamicIndexedMeshLODInstance* dest) const {
  IndexedMeshLODInstance::InitInstance(dest);
  CopyFrom(*dest);
  dest->cutOff_ = cutOff_;
  dest->skinningPending_ = skinningPending_;
  dest->animatedLevels_.Clear();
  ReserveMore(dest->animatedLevels_, animatedLevels_.Count());
  for (uint32_t i = 0; i < animatedLevels_.Count(); ++i) dest->animatedLevels_.Add(animatedLevels_[i]);
  Particle* skeleton = nullptr;
  if (const InfluenceBone* root = GetRootRecord()) skeleton = dest->FindByName(root->name);
  dest->BindSkeleton(skeleton);
  // Every level's array becomes the copy's own before its matrix-skinned chunks are
  // replaced: an array still shared with the resource must not change under it.
  dest->MakeLevelChunksOwn(false);
  for (uint32_t l = 0; l < dest->levels_.Count(); ++l) {
    // SelectLevel makes GetChunk and chunkCount_ refer to level l, so the inner loop reaches that
    // level's chunks.
    dest->SelectLevel(l);
    for (uint32_t i = 0; i < dest->chunkCount_; ++i) {
      GeometryChunk* chunk = dest->GetChunk(i);
      if (!chunk || (chunk->GetFlags() & GeometryChunk::kNoInfluenceMatrices)) continue;
      dest->DuplicateChunk(i);
      GeometryChunk* own = dest->GetChunk(i);
      dest->AssignMatrices(1, &own);
    }
  }
  // Collision tests keep the level they had.
  dest->SelectLevel(currentLevel_);
}

}  // namespace Brov
