#include "brov/DynamicIndexedMeshInstance.h"

#include <new>
#include <vector>

#include "brov/Display.h"
#include "brov/GeometryBaseResource.h"
#include "brov/GeometryChunk.h"
#include "brov/ParticleBone.h"
#include "brov/VertexElement.h"
#include "brov/VertexProgram.h"

namespace Brov {

namespace {

bool ProcessorSkinned(const GeometryChunk* chunk) { return (chunk->GetFlags() & GeometryChunk::kNoInfluenceMatrices) != 0; }
bool HasMatrices(const GeometryChunk* chunk) { return chunk->GetNumInfluenceMatrices() != 0; }

// The bone of each slot of the chunk's influence-matrix table, in table order.
std::vector<int> TableBones(const GeometryChunk* chunk) {
  std::vector<int> bones;
  for (uint32_t slot = 0; slot < chunk->GetNumInfluenceMatrices(); ++slot) {
    const InfluenceMatrix* entry = chunk->GetInfluenceMatrix(slot);
    bones.push_back(entry ? entry->bone : -1);
  }
  return bones;
}

// The weight indices live in the first stream.
bool HasWeightIndices(const GeometryChunk* chunk) {
  return chunk->GetItemOffset(VIT_WEIGHTINDEX, 0) >= 0 && chunk->GetItemStream(VIT_WEIGHTINDEX, 0) == 0;
}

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
  if (const InfluenceBone* root = GetRootRecord()) skeleton = dest->FindByName(root->name);
  dest->BindSkeleton(skeleton);
  dest->MakeChunksUnique();
  for (uint32_t i = 0; i < dest->chunkCount_; ++i) {
    GeometryChunk* chunk = dest->GetChunk(i);
    if (!chunk || ProcessorSkinned(chunk)) continue;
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
  if (!source || !chunk || !chunks_.Items() || chunkCount_ == 0) return false;
  const GeometryChunk* first = GetChunk(0);
  if (!first) return false;
  const bool processor = ProcessorSkinned(chunk), matrices = HasMatrices(chunk);
  // Skinned one way or the other, and the way this instance's chunks are.
  if (processor == matrices || matrices != !ProcessorSkinned(first)) return false;
  AutoReference<GeometryChunk> held;
  if (!PrivateCopy(*chunk, held)) return false;
  GeometryChunk* copy = &*held;
  Display* display = KernelDisplay();
  if (matrices) {
    if (!HasWeightIndices(copy)) return false;
    if (copy->GetVertexDataShared(0, 0)) copy->DuplicateVertexArray(display, 0, 0);
    std::vector<int> bones = TableBones(copy);
    if (!MapChunkBones(copy, *source, bones, true)) return false;
    if (!RemapWeightIndices(copy, 0, bones)) return false;
    copy->SetVertexDataDirty(true, 0, 0);
  } else {
    // Bones missing here end the copy; the chunk is added all the same.
    CopyChunkInfluences(sourceChunk, 0, chunkCount_, 0, *source);
  }
  AppendEntry(copy, material);
  if (matrices) AssignMatrices(1, &copy);
  return true;
}

bool DynamicIndexedMeshInstance::AppendToChunk(GeometryChunk* chunk, uint32_t index, const InfluenceMesh* source,
                                               uint32_t sourceChunk) {
  if (!source || !chunk) return false;
  GeometryChunk* target = GetChunk(index);
  if (!target || !CanAppend(*chunk, *target)) return false;
  const bool processor = ProcessorSkinned(chunk), matrices = HasMatrices(chunk);
  if (processor != ProcessorSkinned(target) || matrices != HasMatrices(target)) return false;
  if (matrices && !HasWeightIndices(chunk)) return false;

  AutoReference<GeometryChunk> held;
  if (!PrivateCopy(*chunk, held)) return false;
  GeometryChunk* copy = &*held;
  Display* display = KernelDisplay();

  // The target becomes this instance's own before it changes.
  MakeChunksUnique();
  IndexedMeshInstance::DuplicateChunk(index);
  GeometryChunk* own = GetChunk(index);
  const uint32_t before = own->GetNumVertices();
  std::vector<int> bones;
  if (matrices) {
    bones = TableBones(copy);
    if (!MapChunkBones(own, *source, bones, false)) return false;
  }
  own->AppendChunk(display, *copy);
  if (copy->GetNumVertices() && own->GetNumVertices() == before) return false;
  if (matrices) {
    if (!RemapWeightIndices(own, before, bones)) return false;
    own->SetVertexDataDirty(true, 0, 0);
    AssignMatrices(chunkCount_, ChunkPointers(chunks_, chunkCount_));
  } else if (!MergeChunkInfluences(sourceChunk, 0, index, 0, *source, before)) {
    return false;
  }
  return true;
}

}  // namespace Brov
