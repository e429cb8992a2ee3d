/*
 * Makes a mesh instance's chunks follow a skeleton. Set-up shares the resource's chunks, takes
 * over its bone influences, clones its skeleton and binds the influences to that clone before the
 * chunks get their matrices. A copy repeats the binding against its own skeleton and gets its own
 * version of the chunks that use influence matrices. Both drawing paths first update the skin for
 * the current frame and then leave the drawing to the base class.
 */
#include "brov/model/DynamicIndexedMeshInstance.h"

#include <new>
#include <vector>

#include "brov/gfx/Display.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/VertexElement.h"
#include "brov/gfx/VertexProgram.h"
#include "brov/model/GeometryBaseResource.h"
#include "brov/model/ParticleBone.h"

namespace Brov {

namespace {

bool ProcessorSkinned(const GeometryChunk* chunk) { return (chunk->GetFlags() & GeometryChunk::kNoInfluenceMatrices) != 0; }
}  // namespace

DynamicIndexedMeshInstance::DynamicIndexedMeshInstance(RenderKernel* kernel) : IndexedMeshInstance(kernel) {}

DynamicIndexedMeshInstance::~DynamicIndexedMeshInstance() = default;

int DynamicIndexedMeshInstance::GetID() const { return kTypeId; }

bool DynamicIndexedMeshInstance::IsOfType(int id) const { return id == kTypeId || IndexedMeshInstance::IsOfType(id); }

bool DynamicIndexedMeshInstance::InitFromResource(GeometryBaseResource* resource) {
  auto* source = dynamic_cast<IndexedMeshSource*>(resource);
  if (!source || !source->GetRootBone() || !source->GetInfluenceMesh()) return false;
  SetResource(resource);
  if (!InitGeometry(resource->GetName(), source->GetChunks(), source->GetMaterials(), source->GetBounds()))
    return false;
  // CopyFrom fills its argument, here this instance, from the source. The influences must be in
  // place before BindSkeleton ties them to the cloned bones, and the matrices assigned at the end
  // need that binding.
  source->GetInfluenceMesh()->CopyFrom(*this);
  Particle* skeleton = source->GetRootBone()->CreateInstance();
  if (skeleton) Add(skeleton);
  BindSkeleton(skeleton);
  CreateReferencePoints(*source);
  SetPosition(source->GetMeshPosition());
  SetOrientation(source->GetMeshOrientation());
  AssignMatrices(chunkCount_, ChunkPointers(chunks_, chunkCount_));
  return true;
}

Particle* DynamicIndexedMeshInstance::CreateInstance() const {
  auto* copy = new (std::nothrow) DynamicIndexedMeshInstance(kernel_);
  if (copy) InitInstance(copy);
  return copy;
}

void DynamicIndexedMeshInstance::InitInstance(DynamicIndexedMeshInstance* dest) const {
  IndexedMeshInstance::InitInstance(dest);
  CopyFrom(*dest);
  Particle* skeleton = nullptr;
  // The copy must follow its own particles, so the root is looked up by name inside dest instead
  // of passing on this instance's skeleton.
  if (const InfluenceBone* root = GetRootRecord()) skeleton = dest->FindByName(root->name);
  dest->BindSkeleton(skeleton);
  // Replacing an entry in an array still shared with this instance would change the original too.
  dest->MakeChunksUnique();
  for (uint32_t i = 0; i < dest->chunkCount_; ++i) {
    GeometryChunk* chunk = dest->GetChunk(i);
    if (!chunk || ProcessorSkinned(chunk)) continue;
    // Naming the base version skips the override below, which assigns the matrices itself and
    // would make the next step a repeat.
    dest->IndexedMeshInstance::DuplicateChunk(i);
    GeometryChunk* own = dest->GetChunk(i);
    dest->AssignMatrices(1, &own);
  }
}

void DynamicIndexedMeshInstance::DuplicateChunk(uint32_t index) {
  IndexedMeshInstance::DuplicateChunk(index);
  GeometryChunk* own = GetChunk(index);
  if (own) AssignMatrices(1, &own);
}

// Has to run before the base class draws, or the chunks would show an earlier pose. Without a
// display the update gets frame 0.
void DynamicIndexedMeshInstance::UpdateSkin(Display* display) {
  const uint32_t frame = display ? display->GetFrameNumber() : 0;
  Update(chunkCount_, ChunkPointers(chunks_, chunkCount_), frame, 0);
}

void DynamicIndexedMeshInstance::Render(Display* display, ViewPort& viewPort, Matrix4& matrix) {
  UpdateSkin(display);
  IndexedMeshInstance::Render(display, viewPort, matrix);
}

void DynamicIndexedMeshInstance::DrawGeometry(Display* display, ViewPort& viewPort, const Matrix4& matrix, bool lit) {
  UpdateSkin(display);
  IndexedMeshInstance::DrawGeometry(display, viewPort, matrix, lit);
}

bool DynamicIndexedMeshInstance::AddChunk(GeometryChunk* chunk, Material* material, const InfluenceMesh* source,
                                          uint32_t sourceChunk) {
  return AddSkinnedChunk(*this, chunk, material, source, sourceChunk);
}

bool DynamicIndexedMeshInstance::AppendToChunk(GeometryChunk* chunk, uint32_t index, const InfluenceMesh* source,
                                               uint32_t sourceChunk) {
  return AppendSkinnedChunk(*this, chunk, index, source, sourceChunk);
}

}  // namespace Brov
