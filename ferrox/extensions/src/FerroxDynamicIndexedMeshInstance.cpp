/*
 * Draws a mesh whose vertices follow a skeleton. Bind sets an instance up from a shared
 * definition: it takes the chunks, makes its own copies of those that carry influence matrices,
 * sets up the bones and links them to a skeleton. Both drawing entry points update the skin before
 * passing on to the base class. CreateInstance repeats the linking for a copy, so that its chunks
 * refer to its own matrices and not to those of the source.
 */
#include "FerroxDynamicIndexedMeshInstance.h"

#include <new>
#include <vector>

#include "brov/gfx/Display.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/VertexProgram.h"
#include "brov/model/ParticleBone.h"

#include "FerroxIndexedMeshDefinition.h"

namespace {

bool DisplaySkinned(const Brov::GeometryChunk* chunk) {
  // True for chunks that hold at least one influence matrix. The flag is tested first, so chunks
  // marked as having none are not asked for a count, and a null chunk gives false.
  return chunk && !(chunk->GetFlags() & Brov::GeometryChunk::kNoInfluenceMatrices) &&
         chunk->GetNumInfluenceMatrices() != 0;
}

}  // namespace

FerroxDynamicIndexedMeshInstance::FerroxDynamicIndexedMeshInstance(Brov::RenderKernel* kernel)
    : FerroxIndexedMeshInstance(kernel) {}

FerroxDynamicIndexedMeshInstance::~FerroxDynamicIndexedMeshInstance() = default;

int FerroxDynamicIndexedMeshInstance::GetID() const { return kTypeId; }

void FerroxDynamicIndexedMeshInstance::OwnDisplaySkinnedChunks() {
  bool unique = false;
  for (uint32_t i = 0; i < chunkCount_; ++i) {
    if (!DisplaySkinned(GetChunk(i))) continue;
    // The chunk list is made unique once, just before the first replacement. With chunks plain,
    // skinned, skinned it happens at index 1, followed by two duplicates; a mesh with no such
    // chunk keeps sharing everything.
    if (!unique) {
      MakeChunksUnique();
      unique = true;
    }
    // The qualified call goes past this class's DuplicateChunk, which would carry the old
    // influence matrices over. Bind assigns this instance's own right afterwards.
    Brov::IndexedMeshInstance::DuplicateChunk(i);
  }
}

bool FerroxDynamicIndexedMeshInstance::Bind(Brov::Resource* resource, const FerroxIndexedMeshDefinition& definition) {
  // A definition without a root bone is refused before anything changes. A failure in
  // InitFromDefinition comes later, when the resource has already been set.
  if (!definition.GetRootBone()) return false;
  meshResource_.Set(resource);
  if (!InitFromDefinition(definition)) return false;
  // The definition's chunks are shared by every instance: pointing them at this instance's
  // matrices would leave them pointing into whichever instance went last, or into freed ones.
  OwnDisplaySkinnedChunks();
  const std::vector<Brov::InfluenceDefinition>& bones = definition.GetBones();
  // The chunk pointers are gathered only now, after the duplicates are in place; an earlier list
  // would still name the definition's chunks.
  InitFromDefinitions(uint32_t(bones.size()), bones.data(), definition.GetHardwareSkinning(), chunkCount_,
                      ChunkPointers(chunks_, chunkCount_));
  Brov::Particle* skeleton = AddSkeleton(definition);
  BindSkeleton(skeleton);
  definition.AddAttachmentPoints(*this);
  return true;
}

void FerroxDynamicIndexedMeshInstance::UpdateSkin(Brov::Display* display) {
  // Without a display the frame number is 0. The last argument of Update is the level, and this
  // mesh has just level 0.
  const uint32_t frame = display ? display->GetFrameNumber() : 0;
  Update(chunkCount_, ChunkPointers(chunks_, chunkCount_), frame, 0);
}

void FerroxDynamicIndexedMeshInstance::Render(Brov::Display* display, Brov::ViewPort& viewPort, Brov::Matrix4& matrix) {
  // The skin is updated before the base class draws, here and in DrawGeometry, since either call
  // may be the one that draws the mesh.
  UpdateSkin(display);
  FerroxIndexedMeshInstance::Render(display, viewPort, matrix);
}

void FerroxDynamicIndexedMeshInstance::DrawGeometry(Brov::Display* display, Brov::ViewPort& viewPort,
                                                    const Brov::Matrix4& matrix, bool lit) {
  UpdateSkin(display);
  FerroxIndexedMeshInstance::DrawGeometry(display, viewPort, matrix, lit);
}

void FerroxDynamicIndexedMeshInstance::DuplicateChunk(uint32_t index) {
  Brov::AutoReference<Brov::GeometryChunk> old;
  // Holds the old chunk through the duplication, which drops it from the mesh; without this
  // reference it could be freed before its matrices are read below.
  old.Assign(GetChunk(index));
  Brov::IndexedMeshInstance::DuplicateChunk(index);
  Brov::GeometryChunk* own = GetChunk(index);
  // Nothing is copied if there was no chunk, or if the base call left the same one in place.
  if (!own || old.IsNull() || own == &*old) return;
  for (uint32_t slot = 0; slot < old->GetNumInfluenceMatrices(); ++slot)
    if (const Brov::InfluenceMatrix* entry = old->GetInfluenceMatrix(slot))
      own->AssignInfluenceMatrix(entry->bone, entry->matrix);
}

bool FerroxDynamicIndexedMeshInstance::AddChunk(Brov::GeometryChunk* chunk, Brov::Material* material,
                                                const Brov::InfluenceMesh* source, uint32_t sourceChunk) {
  // A null source means an unskinned chunk, which the base class handles; sourceChunk has no
  // meaning then and 0 is passed on.
  if (!source) return FerroxIndexedMeshInstance::AddChunk(chunk, material, nullptr, 0);
  return AddSkinnedChunk(*this, chunk, material, source, sourceChunk);
}

bool FerroxDynamicIndexedMeshInstance::AppendToChunk(Brov::GeometryChunk* chunk, uint32_t index,
                                                     const Brov::InfluenceMesh* source, uint32_t sourceChunk) {
  if (!source) return FerroxIndexedMeshInstance::AppendToChunk(chunk, index, nullptr, 0);
  return AppendSkinnedChunk(*this, chunk, index, source, sourceChunk);
}

Brov::Particle* FerroxDynamicIndexedMeshInstance::CreateInstance() const {
  auto* copy = new (std::nothrow) FerroxDynamicIndexedMeshInstance(kernel_);
  if (copy) InitDynamicInstance(copy);
  return copy;
}

void FerroxDynamicIndexedMeshInstance::InitDynamicInstance(FerroxDynamicIndexedMeshInstance* dest) const {
  InitFerroxInstance(dest);
  CopyFrom(*dest);
  Brov::Particle* skeleton = nullptr;
  // The search runs in dest, not in this, so the copy is bound to its own bones. It comes after
  // the copying steps because dest must already have its children and bone records. If no root is
  // found, BindSkeleton receives null.
  if (const InfluenceBone* root = GetRootRecord()) skeleton = dest->FindByName(root->name);
  dest->BindSkeleton(skeleton);
  dest->MakeChunksUnique();
  for (uint32_t i = 0; i < dest->chunkCount_; ++i) {
    Brov::GeometryChunk* chunk = dest->GetChunk(i);
    // Tests the flag alone, so a chunk whose matrix count is still 0 is duplicated as well, unlike
    // in OwnDisplaySkinnedChunks.
    if (!chunk || (chunk->GetFlags() & Brov::GeometryChunk::kNoInfluenceMatrices)) continue;
    dest->Brov::IndexedMeshInstance::DuplicateChunk(i);
    Brov::GeometryChunk* own = dest->GetChunk(i);
    // Points the new chunk at the matrices of dest. Without this step, drawing the copy would not
    // follow the copy's own skeleton.
    dest->FerroxInfluenceMesh::AssignMatrices(1, &own);
  }
}
