/*
 * Draws, copies and collision-tests a mesh made of chunks, each paired by index with a material.
 * The chunk and material arrays are shared with the resource and with copies, so an edit first
 * gives the instance its own array and then replaces the one chunk. Cull queues a visible
 * instance; Render then applies scale and lighting and passes each chunk to its material. Face
 * queries read positions through one range-checked lookup, and collision builds on it too. The
 * helpers at the end take a skinned instance's influence data and add or merge chunks while
 * keeping weight indices and bones in step.
 */
#include "brov/model/IndexedMeshInstance.h"

#include <new>
#include <vector>

#include "brov/base/Bitmap.h"
#include "brov/base/Profiler.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/DisplayFormat.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/gfx/Texture.h"
#include "brov/gfx/VertexElement.h"
#include "brov/model/GeometryBaseResource.h"
#include "brov/model/InfluenceMesh.h"
#include "brov/model/ParticleBone.h"
#include "brov/scene/AttachmentPoint.h"
#include "brov/scene/Camera.h"
#include "brov/scene/Light.h"
#include "brov/scene/LineSegment.h"
#include "brov/scene/ParticleBoundingVolume.h"
#include "brov/scene/Plane.h"
#include "brov/scene/Ray.h"
#include "brov/scene/ViewPoint.h"
#include "brov/scene/ViewPort.h"

namespace Brov {

namespace {

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Cross(const Vector3& a, const Vector3& b) {
  return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
Vector3 Times(const Vector3& a, const Vector3& b) { return Vector3(a.x * b.x, a.y * b.y, a.z * b.z); }
Vector3 Over(const Vector3& a, const Vector3& b) { return Vector3(a.x / b.x, a.y / b.y, a.z / b.z); }

// Compared with squared lengths and with the edge products in FaceHit, not with plain distances.
constexpr float kTolerance = 1e-9f;

// The normal of a face: the stored one, else the unit cross product of two edges, else +x for
// a face too small to have one.
Vector3 FaceNormalOf(const GeometryChunk* chunk, uint32_t face, const Vector3& a, const Vector3& b,
                     const Vector3& c) {
  // A stored normal is returned as it is, without normalizing. For the computed one the limit
  // applies to the squared cross product: right-angled edges of 0.01 give 1e-8 and pass, while
  // edges of 0.005 give about 6e-10 and fall back to +x.
  const Vector3* stored = chunk->GetFaceNormalArray();
  if (stored && face < chunk->GetNumFaceNormals()) return stored[face];
  Vector3 n = Cross(b - a, c - a);
  if (!(Dot(n, n) > kTolerance)) return Vector3(1.0f, 0.0f, 0.0f);
  n.Normalize();
  return n;
}

// The probe in unscaled mesh space.
Ray Unscaled(const Ray& ray, const Vector3& scale) {
  // No component of scale may be zero; TestCollisionProbe checks that first. Dividing by an uneven
  // scale changes the length of the direction, hence the renormalizing, so distances along this
  // probe are not those along the original.
  Ray out(Over(ray.origin, scale), Over(ray.direction, scale));
  out.direction.Normalize();
  return out;
}
LineSegment Unscaled(const LineSegment& segment, const Vector3& scale) {
  LineSegment out = segment;
  out.start = Over(segment.start, scale);
  out.end = Over(segment.end, scale);
  out.direction = Over(segment.direction, scale);
  out.direction.Normalize();
  return out;
}
// These overloads let the collision template read the starting point of either kind of probe.
const Vector3& Origin(const Ray& ray) { return ray.origin; }
const Vector3& Origin(const LineSegment& segment) { return segment.start; }

bool IndexedProcessorSkinned(const GeometryChunk* chunk) { return (chunk->GetFlags() & GeometryChunk::kNoInfluenceMatrices) != 0; }
bool HasMatrices(const GeometryChunk* chunk) { return chunk->GetNumInfluenceMatrices() != 0; }

// The bone of each slot of the chunk's influence-matrix table, in table order.
std::vector<int> TableBones(const GeometryChunk* chunk) {
  std::vector<int> bones;
  for (uint32_t slot = 0; slot < chunk->GetNumInfluenceMatrices(); ++slot) {
    const InfluenceMatrix* entry = chunk->GetInfluenceMatrix(slot);
    // An empty slot still gets an entry, -1, so that positions in the list stay equal to slot
    // numbers in the table.
    bones.push_back(entry ? entry->bone : -1);
  }
  return bones;
}

// The weight indices live in the first stream.
bool HasWeightIndices(const GeometryChunk* chunk) {
  return chunk->GetItemOffset(VIT_WEIGHTINDEX, 0) >= 0 && chunk->GetItemStream(VIT_WEIGHTINDEX, 0) == 0;
}

}  // namespace

IndexedMeshInstance::IndexedMeshInstance(RenderKernel* kernel) : kernel_(kernel) {}

IndexedMeshInstance::~IndexedMeshInstance() {
  chunks_.Release();
  materials_.Release();
  // Gives back the Lock taken by SetResource or InitInstanceShared.
  if (resource_) resource_->Unlock();
  resource_ = nullptr;
  chunkBones_.clear();
  ClearLights();
}

Display* IndexedMeshInstance::KernelDisplay() const { return kernel_ ? kernel_->GetDisplay() : nullptr; }

GeometryChunk* IndexedMeshInstance::GetChunk(uint32_t index) const {
  // Null covers an index past the end as well as an empty slot, so callers need one test only. The
  // chunk returned may be shared with the resource or other instances; before changing its
  // geometry, call MakeChunksUnique and then DuplicateChunk, and fetch the pointer again.
  if (index >= chunkCount_ || index >= chunks_.Count() || chunks_[index].IsNull()) return nullptr;
  return const_cast<GeometryChunk*>(&*chunks_[index]);
}

Material* IndexedMeshInstance::GetMaterial(uint32_t index) const {
  if (index >= materials_.Count() || materials_[index].IsNull()) return nullptr;
  return const_cast<Material*>(&*materials_[index]);
}

// ---- Set-up

bool IndexedMeshInstance::InitFromResource(GeometryBaseResource* resource) {
  // The cast also turns a null resource into a refusal. If InitGeometry fails later, the resource
  // stays locked until it is replaced or this instance is destroyed.
  auto* source = dynamic_cast<IndexedMeshSource*>(resource);
  if (!source) return false;
  SetResource(resource);
  if (!InitGeometry(resource->GetName(), source->GetChunks(), source->GetMaterials(), source->GetBounds()))
    return false;
  TakeSourcePlacement(*source);
  return true;
}

void IndexedMeshInstance::TakeSourcePlacement(const MeshInstanceSource& source) {
  if (ParticleBone* root = source.GetRootBone())
    if (Particle* copy = root->CreateInstance()) Add(copy);
  CreateReferencePoints(source);
  SetPosition(source.GetMeshPosition());
  SetOrientation(source.GetMeshOrientation());
}

bool IndexedMeshInstance::InitGeometry(const PString& name, const ChunkArray& chunks, const MaterialArray& materials,
                                       const OrientedBox& box) {
  // Chunks and materials are paired by index, so unequal counts are refused before anything is
  // changed. The box has to be stored before UpdateBoundingVolume reads it, and the arrays before
  // MakePrivateChunksOwn walks them.
  if (chunks.Count() != materials.Count()) return false;
  chunkCount_ = chunks.Count();
  chunks_ = chunks;
  materials_ = materials;
  localBox_ = box;
  SetName(name);
  UpdateBoundingVolume();
  MakePrivateChunksOwn();
  return true;
}

// Gives this instance its own version of the chunks flagged for private vertices. The array is
// made unique at the first flagged chunk and at most once, so a mesh without such chunks goes on
// sharing the whole array.
void IndexedMeshInstance::MakePrivateChunksOwn() {
  Display* display = KernelDisplay();
  bool unique = false;
  for (uint32_t i = 0; i < chunkCount_; ++i) {
    GeometryChunk* chunk = GetChunk(i);
    if (!chunk || !(chunk->GetFlags() & GeometryChunk::kVertexPrivateCopy)) continue;
    if (!unique) {
      MakeChunksUnique();
      unique = true;
    }
    DuplicateChunk(i);
    if (GeometryChunk* own = GetChunk(i)) own->DuplicateUnsharedArrays(display);
  }
}

void IndexedMeshInstance::CreateReferencePoints(const MeshInstanceSource& source) {
  const FastDynamicArray<ReferencePoint, 3>& points = source.GetReferencePoints();
  for (auto it = points.Begin(); it != points.End(); ++it) {
    const char* text = it->name.Text();
    // Points whose name starts with a or A also become child attachment points: "arm" does, "hand"
    // and an empty name do not. If the allocation fails, the child is left out and the rest go on.
    if (!text || (text[0] != 'a' && text[0] != 'A')) continue;
    auto* point = new (std::nothrow) AttachmentPoint(it->name, PString());
    if (!point) continue;
    point->SetReferenceFrame(it->position, it->orientation);
    Add(point);
  }
  // Clearing first keeps a second call from doubling the list. Here all points are stored,
  // including those that became children.
  ClearReferencePoints();
  for (auto it = points.Begin(); it != points.End(); ++it) AddReferencePoint(*it);
}

void IndexedMeshInstance::SetResource(GeometryBaseResource* resource) {
  if (resource_) resource_->Unlock();
  resource_ = resource;
  if (resource_) resource_->Lock();
}

// ---- Copy on write

void IndexedMeshInstance::MakeChunksUnique() {
  // Only the array becomes this instance's own; its entries still refer to the same chunks as
  // before. DuplicateChunk is the second half of the step.
  if (!chunks_.Items()) return;
  ChunkArray fresh;
  fresh.Reallocate(chunks_.Count());
  for (uint32_t i = 0; i < chunks_.Count(); ++i) fresh.Append() = chunks_[i];
  chunks_ = fresh;
}

void IndexedMeshInstance::MakeMaterialsUnique() {
  if (!materials_.Items()) return;
  MaterialArray fresh;
  fresh.Reallocate(materials_.Count());
  for (uint32_t i = 0; i < materials_.Count(); ++i) fresh.Append() = materials_[i];
  materials_ = fresh;
}

// Writes into chunks_ in place, so the array must already be unshared, or the other holders would
// see the new chunk too. If no copy can be made, the old chunk stays in the slot.
void IndexedMeshInstance::DuplicateChunk(uint32_t index) {
  GeometryChunk* chunk = GetChunk(index);
  if (!chunk) return;
  GeometryChunk* copy = chunk->CreateInstance();
  if (copy) chunks_[index].Attach(copy);
}

void IndexedMeshInstance::DuplicateMaterial(uint32_t index) {
  if (index >= chunkCount_) return;
  Material* material = GetMaterial(index);
  if (!material) return;
  Material* copy = material->Clone();
  if (copy) materials_[index].Attach(copy);
}

// ---- Chunk editing

void IndexedMeshInstance::AppendEntry(GeometryChunk* chunk, Material* material) {
  // Builds new arrays instead of growing the old ones, which may be shared. A missing material
  // becomes an empty reference, so the new pair lands on the same index in both: with 3 chunks and
  // 2 materials, slot 2 has no material and the new pair takes slot 3.
  ChunkArray chunks;
  MaterialArray materials;
  chunks.Reallocate(chunkCount_ + 1);
  materials.Reallocate(chunkCount_ + 1);
  for (uint32_t i = 0; i < chunkCount_; ++i) {
    chunks.Append() = chunks_[i];
    materials.Append() = i < materials_.Count() ? materials_[i] : AutoReference<Material>();
  }
  chunks.Append().Assign(chunk);
  materials.Append().Assign(material);
  chunks_ = chunks;
  materials_ = materials;
  ++chunkCount_;
}

bool IndexedMeshInstance::AddChunk(GeometryChunk* chunk, Material* material, const InfluenceMesh*, uint32_t) {
  if (!chunk || !chunks_.Items()) return false;
  // Skinned chunks of either kind are refused, since this version ignores the influence source and
  // could not connect them to bones.
  if ((chunk->GetFlags() & GeometryChunk::kNoInfluenceMatrices) || chunk->GetNumInfluenceMatrices()) return false;
  AutoReference<GeometryChunk> held;
  held.Assign(chunk);
  // PrivateCopy puts the duplicate into held, so AppendEntry stores that one and the caller's
  // chunk stays untouched.
  if ((chunk->GetFlags() & GeometryChunk::kVertexPrivateCopy) && !PrivateCopy(*chunk, held)) return false;
  AppendEntry(&*held, material);
  return true;
}

bool IndexedMeshInstance::PrivateCopy(GeometryChunk& chunk, AutoReference<GeometryChunk>& held) const {
  GeometryChunk* copy = chunk.CreateInstance();
  if (!copy) return false;
  held.Attach(copy);
  copy->DuplicateUnsharedArrays(KernelDisplay());
  return true;
}

// Joining needs plain triangle lists, because strips and fans take their faces from neighbouring
// indices and cannot simply be put end to end. Both chunks must also have a single pass and the
// same vertex type.
bool IndexedMeshInstance::CanAppend(const GeometryChunk& chunk, const GeometryChunk& target) {
  if (!(chunk.GetFlags() & GeometryChunk::kTriangleList) || !(target.GetFlags() & GeometryChunk::kTriangleList))
    return false;
  if (chunk.GetNumPasses() != 1 || target.GetNumPasses() != 1) return false;
  return chunk.GetVertexTypeID(0) == target.GetVertexTypeID(0);
}

bool IndexedMeshInstance::AppendToChunk(GeometryChunk* chunk, uint32_t index, const InfluenceMesh*, uint32_t) {
  if (!chunk || (chunk->GetFlags() & GeometryChunk::kNoInfluenceMatrices) || chunk->GetNumInfluenceMatrices())
    return false;
  GeometryChunk* target = GetChunk(index);
  if (!target || !CanAppend(*chunk, *target)) return false;
  MakeChunksUnique();
  DuplicateChunk(index);
  GeometryChunk* own = GetChunk(index);
  // The count is taken after the duplication and shows below whether the append took place. A
  // target of 10 vertices that gets 4 more ends at 14 and succeeds; if it is still at 10, the
  // append was refused. An empty chunk succeeds without any growth.
  const uint32_t before = own->GetNumVertices();
  own->AppendChunk(KernelDisplay(), *chunk);
  // The chunk refuses geometry its 16-bit indices cannot address; that is no success.
  return chunk->GetNumVertices() == 0 || own->GetNumVertices() != before;
}

// ---- Identity and copies

Particle* IndexedMeshInstance::CreateInstance() const {
  auto* copy = new (std::nothrow) IndexedMeshInstance(kernel_);
  if (copy) InitInstance(copy);
  return copy;
}

void IndexedMeshInstance::InitInstance(IndexedMeshInstance* dest) const {
  InitInstanceShared(dest);
  dest->MakePrivateChunksOwn();
}

// Expects a newly made dest, because a resource already held there would be overwritten without
// its Unlock. The copy shares both arrays and takes its own Lock on the resource, which its
// destructor gives back. InitInstance adds the private chunks afterwards.
void IndexedMeshInstance::InitInstanceShared(IndexedMeshInstance* dest) const {
  ParticleStructure::InitInstance(dest);
  Geometry::InitInstance(*dest);
  LightTarget::InitInstance(*dest);
  dest->chunks_ = chunks_;
  dest->chunkCount_ = chunkCount_;
  dest->localBox_ = localBox_;
  dest->materials_ = materials_;
  dest->resource_ = resource_;
  dest->opacity_ = opacity_;
  dest->kernel_ = kernel_;
  dest->scale_ = scale_;
  if (resource_) resource_->Lock();
}

int IndexedMeshInstance::GetID() const { return kTypeId; }

bool IndexedMeshInstance::IsOfType(int id) const {
  return id == kTypeId || id == kParticleStructureTypeId || id == Particle::kTypeId;
}

// ---- Appearance

float IndexedMeshInstance::GetOpacity() const { return opacity_; }

void IndexedMeshInstance::SetOpacity(float opacity) {
  opacity_ = opacity;
  Display* display = KernelDisplay();
  for (uint32_t i = 0; i < chunkCount_; ++i)
    if (GeometryChunk* chunk = GetChunk(i)) chunk->SetOpacity(display, opacity);
  ParticleStructure::SetOpacity(opacity);
}

void IndexedMeshInstance::SetScale(const Vector3& scale) {
  scale_ = scale;
  UpdateBoundingVolume();
}

const Vector3& IndexedMeshInstance::GetScale() const { return scale_; }

// The scaled volume is worked out from localBox_, which stays unscaled, so repeated SetScale calls
// do not build up. With a scale of (2, 1, 1) the corner (1, 1, 1) moves to (2, 1, 1), and a new
// box is fitted around the eight moved corners.
void IndexedMeshInstance::UpdateBoundingVolume() {
  ParticleBoundingVolume* volume = GetBoundingVolume();
  if (!volume) return;
  if (IsUnitScale()) {
    volume->SetLocalVolume(localBox_);
    return;
  }
  Vector3 corners[8];
  localBox_.GetCorners(corners);
  for (Vector3& corner : corners) corner = Times(corner, scale_);
  volume->SetLocalVolume(OrientedBox::FromPoints(8, sizeof(Vector3), corners));
}

uint32_t IndexedMeshInstance::GetNumFaces() const {
  uint32_t faces = 0;
  for (uint32_t i = 0; i < chunkCount_; ++i)
    if (const GeometryChunk* chunk = GetChunk(i)) faces += chunk->GetNumPrimitives();
  return faces;
}

bool IndexedMeshInstance::SetTextureImage(int32_t x, int32_t y, uint32_t material, int texture,
                                          const Bitmap& bitmap) {
  // A missing material, an empty texture slot or a bitmap format outside the cases below returns
  // false before any texture is touched.
  Material* m = GetMaterial(material);
  Texture* target = m ? m->GetTexture(texture) : nullptr;
  if (!target) return false;
  int format = 0;
  switch (bitmap.GetFormat()) {
    case Bitmap::Format24:
      format = 5;
      break;
    case Bitmap::Format32Alpha:
      format = 1;
      break;
    case Bitmap::Format32:
      format = 3;
      break;
    case Bitmap::Format16:
      format = 8;
      break;
    default:
      return false;
  }
  return target->Update(x, y, bitmap, DisplayFormat(format));
}

bool IndexedMeshInstance::LoadTextureImage(int32_t x, int32_t y, uint32_t material, int texture,
                                           const char* fileName) {
  if (!fileName) return false;
  Bitmap bitmap;
  if (!bitmap.Load(PString(fileName), PString(), false)) return false;
  return SetTextureImage(x, y, material, texture, bitmap);
}

// ---- Per frame

void IndexedMeshInstance::Cull(ViewPoint& viewPoint, const Matrix4& matrix) {
  ParticleStructure::Cull(viewPoint, matrix);
  // The base class has already run, so this test holds back only the mesh's own chunks. Writing it
  // as a negated comparison also stops an opacity that is not a number.
  if (!(opacity_ > 0.0f)) return;
  const Camera* camera = viewPoint.viewPort ? viewPoint.viewPort->GetCamera() : nullptr;
  if (!camera) camera = dynamic_cast<const Camera*>(viewPoint.camera);
  // Nearer meshes ask for their textures first; a view without a camera counts as near.
  float nearness = 1.0f;
  if (camera) {
    const Vector3& p = camera->GetGlobalPosition();
    const float squared = Dot(p, p);
    if (squared > 0.0f) nearness = 1.0f / squared;
  }
  for (uint32_t i = 0; i < chunkCount_; ++i) {
    Material* material = GetMaterial(i);
    const GeometryChunk* chunk = GetChunk(i);
    if (material && chunk) material->Activate(nearness * chunk->GetSizeScalar());
  }
  viewPoint.Add(this, matrix);
  if (viewPoint.viewPort) StoreMatrix(*viewPoint.viewPort, matrix);
}

const Material::LightArray* IndexedMeshInstance::CollectLights() {
  // The lists change rarely: compare first, so that a frame allocates nothing.
  const LightList& lights = GetLights();
  // Walks both lists side by side, skipping empty lights. A cached A, B matches A, empty, B and is
  // kept; against A alone, B is left over in the cache, so the list is rebuilt. The result points
  // to a member and changes with a later call that finds a difference.
  auto held = displayLights_.Begin();
  bool same = true;
  for (auto it = lights.Begin(); it.item && same; ++it) {
    if (!*it.item) continue;
    same = held.item && *held.item == static_cast<DisplayLight*>(*it.item);
    if (same) ++held;
  }
  if (same && !held.item) return &displayLights_;
  displayLights_.Clear();
  for (auto it = lights.Begin(); it.item; ++it)
    if (*it.item) displayLights_.Add(static_cast<DisplayLight*>(*it.item));
  return &displayLights_;
}

void IndexedMeshInstance::Render(Display* display, ViewPort& viewPort, Matrix4& matrix) {
  // Multiplying the first three rows applies the scale before the rest of the transform and leaves
  // the translation row alone. The caller's matrix is changed in place, and lighting below already
  // uses the scaled one.
  if (!IsUnitScale()) {
    const float s[3] = {scale_.x, scale_.y, scale_.z};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) matrix.m[r * 4 + c] *= s[r];
  }
  UpdateLighting(display, viewPort, matrix, false);
  const Material::LightArray* lights = CollectLights();
  const uint32_t frame = display ? display->GetFrameNumber() : 0;
  for (uint32_t i = 0; i < chunkCount_; ++i) {
    GeometryChunk* chunk = GetChunk(i);
    Material* material = GetMaterial(i);
    if (!chunk || !material || chunk->GetNumPrimitives() == 0) continue;
    const Matrix4* world = &matrix;
    // Once any chunk bones are set, each chunk is drawn with its bone's world matrix instead of
    // the mesh's. A chunk without a bone, or whose bone was not culled in this frame, is left out,
    // since that matrix may be from an earlier frame.
    if (!chunkBones_.empty()) {
      const ParticleBone* bone = i < chunkBones_.size() ? chunkBones_[i] : nullptr;
      if (!bone || bone->GetLastCulledFrame() != frame) continue;
      world = &bone->GetWorldMatrix();
    }
    material->CacheChunk(display, &viewPort, chunk, lights, world);
  }
}

// The request flag is cleared even when nothing was computed; force computes without a request.
void IndexedMeshInstance::UpdateLighting(Display* display, ViewPort& viewPort, const Matrix4& matrix, bool force) {
  if (GetUpdateLighting() || force) CalculateLighting(display, viewPort, matrix, chunkCount_, chunks_, materials_);
  SetUpdateLighting(false);
}

void IndexedMeshInstance::DrawGeometry(Display* display, ViewPort& viewPort, const Matrix4& matrix, bool lit) {
  if (!display) return;
  // Unlike Render, this uses matrix as given, so a scale has to be in it already. Materials matter
  // only when lit: a chunk without one is still drawn, but with no lighting state set.
  const Material::LightArray* lights = lit ? CollectLights() : nullptr;
  for (uint32_t i = 0; i < chunkCount_; ++i) {
    GeometryChunk* chunk = GetChunk(i);
    if (!chunk || chunk->GetNumPrimitives() == 0) continue;
    display->SetWorldMatrix(matrix);
    VertexProgram* program = chunk->GetVertexProgram(0);
    if (lit) {
      const Matrix4* view = nullptr;
      if (Camera* camera = viewPort.GetCamera()) {
        // The cached transform has to be refreshed before its address is taken, or lighting would
        // use the camera's former position.
        if (camera->IsViewTransformStale()) camera->UpdateCachedViewTransform();
        view = &camera->GetViewTransform();
      }
      if (Material* material = GetMaterial(i))
        material->SetLightingState(display, view, chunk, program, lights, &matrix, opacity_, true);
    }
    chunk->RenderGeometry(display, &viewPort, program, true, 0);
  }
}

// Without a display there is no frame to compare with, so the instance counts as stale.
bool IndexedMeshInstance::IsStale(const Display* display) const {
  return !display || GetLastCulledFrame() != display->GetFrameNumber();
}

// The result points into one buffer that the next call overwrites, so use it at once and do not
// hold two results together. Empty slots stay as null, which keeps positions equal to chunk
// indices. The count is cut to the size of the array.
GeometryChunk* const* IndexedMeshInstance::ChunkPointers(const ChunkArray& chunks, uint32_t count) {
  if (count > chunks.Count()) count = chunks.Count();
  chunkPointers_.assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i)
    if (chunks[i].IsValid()) chunkPointers_[i] = const_cast<GeometryChunk*>(&*chunks[i]);
  return chunkPointers_.data();
}

// ---- Faces

bool IndexedMeshInstance::GetFaceVertexPositions(const GeometryChunk* chunk, uint32_t face, const Vector3*& a,
                                                 const Vector3*& b, const Vector3*& c) const {
  // The primitive type decides which three index entries make up a face. Face 3 reads entries 9,
  // 10, 11 in a list, 3, 5, 4 in a strip and 0, 4, 5 in a fan. Odd strip faces swap their last two
  // corners to keep the same winding as even ones. The results point into the chunk's vertex data,
  // so they last only as long as that does; on failure they are not set.
  BROV_PROFILE_ZONE("IndexedMeshInstance::GetFaceVertexPositions", 0);
  if (!chunk) return false;
  uint64_t at[3];
  // The sums use 64 bits so that a huge face number cannot wrap round. In 32 bits, 3 * 0x55555556
  // would come out as 2 and pass the range check below.
  const uint64_t f = face;
  switch (chunk->GetFlags() & GeometryChunk::kPrimitiveMask) {
    case GeometryChunk::kTriangleList:
      at[0] = 3 * f, at[1] = 3 * f + 1, at[2] = 3 * f + 2;
      break;
    case GeometryChunk::kTriangleStrip:
      if (f & 1)
        at[0] = f, at[1] = f + 2, at[2] = f + 1;
      else
        at[0] = f, at[1] = f + 1, at[2] = f + 2;
      break;
    case GeometryChunk::kTriangleFan:
      at[0] = 0, at[1] = f + 1, at[2] = f + 2;
      break;
    default:
      return false;
  }
  const uint16_t* indices = chunk->GetIndexArray();
  const ConstVertexItemPtr<Vector3> positions = chunk->GetVector3Ptr(VIT_POSITION, 0);
  if (!indices || positions.IsNull()) return false;
  const Vector3* corner[3];
  for (int k = 0; k < 3; ++k) {
    // Index positions and indices come from mesh files: out of range is no face.
    if (at[k] >= chunk->GetMaxIndices()) return false;
    const uint16_t index = indices[at[k]];
    if (index >= chunk->GetNumVertices()) return false;
    corner[k] = &positions[index];
  }
  a = corner[0], b = corner[1], c = corner[2];
  return true;
}

void IndexedMeshInstance::GetFaceVertex(const ConstFaceDescriptor& face, uint32_t corner, Vector3& position) const {
  const Vector3 *a, *b, *c;
  // A bad corner or face leaves position as it was. The version that returns a value starts from
  // zero, so there a failure looks the same as a vertex at the origin.
  if (corner > 2 || !GetFaceVertexPositions(GetChunk(face.chunkIndex), face.faceIndex, a, b, c)) return;
  position = corner == 0 ? *a : corner == 1 ? *b : *c;
}

Vector3 IndexedMeshInstance::GetFaceVertex(const ConstFaceDescriptor& face, uint32_t corner) const {
  Vector3 position(0.0f, 0.0f, 0.0f);
  GetFaceVertex(face, corner, position);
  return position;
}

void IndexedMeshInstance::GetFaceCenter(const ConstFaceDescriptor& face, Vector3& center) const {
  const Vector3 *a, *b, *c;
  if (!GetFaceVertexPositions(GetChunk(face.chunkIndex), face.faceIndex, a, b, c)) return;
  // The average of the corners: (0, 0, 0), (3, 0, 0) and (0, 3, 0) give about (1, 1, 0).
  center = (*a + *b + *c) * 0.33333334f;
}

Vector3 IndexedMeshInstance::GetFaceCenter(const ConstFaceDescriptor& face) const {
  Vector3 center(0.0f, 0.0f, 0.0f);
  GetFaceCenter(face, center);
  return center;
}

void IndexedMeshInstance::GetFaceNormal(const ConstFaceDescriptor& face, Vector3& normal) const {
  const GeometryChunk* chunk = GetChunk(face.chunkIndex);
  if (!chunk) return;
  const Vector3* stored = chunk->GetFaceNormalArray();
  // A stored normal is returned before the positions are looked up, so it is found even for a face
  // whose indices cannot be read. If neither way works, normal keeps the caller's value, which is
  // +x in the version below.
  if (stored && face.faceIndex < chunk->GetNumFaceNormals()) {
    normal = stored[face.faceIndex];
    return;
  }
  const Vector3 *a, *b, *c;
  if (!GetFaceVertexPositions(chunk, face.faceIndex, a, b, c)) return;
  normal = FaceNormalOf(chunk, face.faceIndex, *a, *b, *c);
}

Vector3 IndexedMeshInstance::GetFaceNormal(const ConstFaceDescriptor& face) const {
  Vector3 normal(1.0f, 0.0f, 0.0f);
  GetFaceNormal(face, normal);
  return normal;
}

bool IndexedMeshInstance::GetNeighborFace(const ConstFaceDescriptor& face, uint32_t edge,
                                          ConstFaceDescriptor& neighbor) const {
  const GeometryChunk* chunk = GetChunk(face.chunkIndex);
  if (!chunk || edge > 2) return false;
  const GeometryChunk::FaceNeighbors* table = chunk->GetFaceNeighborArray();
  if (!table || face.faceIndex >= chunk->GetNumFaceNeighbors()) return false;
  // An entry packs the chunk index into the high 16 bits and the face into the low 16: 0x00020005
  // means face 5 of chunk 2. All bits set means that the edge has no neighbour. The output is
  // written only on success.
  const uint32_t entry = static_cast<uint32_t>(table[face.faceIndex].neighbor[edge]);
  if (entry == 0xFFFFFFFFu) return false;
  const uint32_t otherChunk = entry >> 16, otherFace = entry & 0xFFFFu;
  // The table comes from a mesh file: a chunk or face that does not exist is no neighbour.
  const GeometryChunk* other = GetChunk(otherChunk);
  if (!other || otherFace >= other->GetNumPrimitives()) return false;
  neighbor.geometry = static_cast<const TriangleGeometry*>(this);
  neighbor.chunkIndex = otherChunk;
  neighbor.faceIndex = otherFace;
  return true;
}

Material* IndexedMeshInstance::GetFaceMaterial(const ConstFaceDescriptor& face) const {
  return GetMaterial(face.chunkIndex);
}

void IndexedMeshInstance::GetFaceMaterial(const ConstFaceDescriptor& face, Material*& material) const {
  material = GetMaterial(face.chunkIndex);
}

// ---- Collision

namespace {

// Finds where the probe meets the face's plane, then checks that the point lies on the inner side
// of all three edges. In the triangle (0, 0, 0), (1, 0, 0), (0, 1, 0) with normal +z, the point
// (0.25, 0.25, 0) gives 0.25 for the edge along x and passes, while (0.25, -0.5, 0) gives -0.5 and
// fails. The sign works only if the normal agrees with the winding. The output is written only on
// a hit.
template <class Probe>
bool FaceHit(const IndexedMeshInstance& instance, uint32_t chunkIndex, uint32_t face, const Probe& probe,
             Vector3& hit) {
  const GeometryChunk* chunk = instance.GetChunk(chunkIndex);
  const Vector3 *pa, *pb, *pc;
  if (!instance.GetFaceVertexPositions(chunk, face, pa, pb, pc)) return false;
  const Vector3 v[3] = {*pa, *pb, *pc};
  const Vector3 n = FaceNormalOf(chunk, face, v[0], v[1], v[2]);
  const Material* material = instance.GetMaterial(chunkIndex);
  const bool twoSided = material && material->IsTwoSided();
  Vector3 at;
  if (!Plane(n, v[0]).Intersect(twoSided, probe, at)) return false;
  for (int k = 0; k < 3; ++k) {
    const Vector3 edge = v[k] - v[(k + 2) % 3];
    // An edge with almost no length would give a product near zero for any point and so let it
    // pass; such a face is refused instead.
    if (!(Dot(edge, edge) > kTolerance)) return false;
    // The small margin keeps points on an edge, which rounding may push slightly outside, so a
    // probe does not slip between two adjoining faces.
    if (Dot(Cross(edge, at - v[k]), n) < -kTolerance) return false;
  }
  hit = at;
  return true;
}

}  // namespace

bool IndexedMeshInstance::TestFaceCollision(uint32_t chunk, uint32_t face, const Ray& ray, Vector3& hit) const {
  BROV_PROFILE_ZONE("IndexedMeshInstance::TestFaceCollision:2", 0);
  return FaceHit(*this, chunk, face, ray, hit);
}

bool IndexedMeshInstance::TestFaceCollision(uint32_t chunk, uint32_t face, const LineSegment& segment,
                                            Vector3& hit) const {
  BROV_PROFILE_ZONE("IndexedMeshInstance::TestFaceCollision:4", 0);
  return FaceHit(*this, chunk, face, segment, hit);
}

template <class Probe>
bool IndexedMeshInstance::TestCollisionProbe(const Probe& probe, float maxDistance, Vector3& hit,
                                             ConstFaceDescriptor& face) const {
  // The faces are stored unscaled, so the probe is moved into their space once instead of scaling
  // each vertex. With a scale of (2, 1, 1) a start at (4, 0, 0) becomes (2, 0, 0), and a hit at
  // (3, 0, 0) is turned back into (6, 0, 0). A scale with a zero component cannot be undone and
  // gives no hit.
  const bool scaled = !IsUnitScale();
  if (scaled && (scale_.x == 0.0f || scale_.y == 0.0f || scale_.z == 0.0f)) return false;
  const Probe local = scaled ? Unscaled(probe, scale_) : probe;
  float best = maxDistance;
  bool found = false;
  for (uint32_t c = 0; c < chunkCount_; ++c) {
    const GeometryChunk* chunk = GetChunk(c);
    if (!chunk) continue;
    for (uint32_t f = 0; f < chunk->GetNumPrimitives(); ++f) {
      Vector3 at;
      if (!TestFaceCollision(c, f, local, at)) continue;
      if (scaled) at = Times(at, scale_);
      // Measured after scaling back and along the original probe, so that it can be compared with
      // maxDistance. It is a true distance only if probe.direction has unit length; in the example
      // above it is 2 along +x.
      const float d = Dot(at - Origin(probe), probe.direction);
      // The comparison is strict: with a maxDistance of 10, a hit at exactly 10 does not count,
      // and of two equal hits the first one found stays. Without a hit, the output arguments keep
      // their values.
      if (!(d < best)) continue;
      best = d;
      found = true;
      hit = at;
      face.geometry = static_cast<const TriangleGeometry*>(this);
      face.chunkIndex = c;
      face.faceIndex = f;
    }
  }
  return found;
}

bool IndexedMeshInstance::TestCollisionGeometry(const Ray& ray, float maxDistance, Vector3& hit,
                                                ConstFaceDescriptor& face) const {
  return TestCollisionProbe(ray, maxDistance, hit, face);
}

bool IndexedMeshInstance::TestCollisionGeometry(const LineSegment& segment, float maxDistance, Vector3& hit,
                                                ConstFaceDescriptor& face) const {
  return TestCollisionProbe(segment, maxDistance, hit, face);
}

// ---- Chunk editing of the skinned instances

bool IndexedMeshInstance::AddSkinnedChunk(InfluenceMesh& skin, GeometryChunk* chunk, Material* material,
                                          const InfluenceMesh* source, uint32_t sourceChunk) {
  if (!source || !chunk || !chunks_.Items() || chunkCount_ == 0) return false;
  const GeometryChunk* first = GetChunk(0);
  if (!first) return false;
  const bool processor = IndexedProcessorSkinned(chunk), matrices = HasMatrices(chunk);
  // Skinned one way or the other, and the way this instance's chunks are.
  if (processor == matrices || matrices != !IndexedProcessorSkinned(first)) return false;
  AutoReference<GeometryChunk> held;
  if (!PrivateCopy(*chunk, held)) return false;
  GeometryChunk* copy = &*held;
  Display* display = KernelDisplay();
  if (matrices) {
    if (!HasWeightIndices(copy)) return false;
    // The remapping below writes weight indices into this stream, so data still shared with the
    // caller's chunk has to be duplicated first.
    if (copy->GetVertexDataShared(0, 0)) copy->DuplicateVertexArray(display, 0, 0);
    // The list starts with the bones as the source numbers them. MapChunkBones relates them to
    // this instance's skin, and only then can the weight indices be rewritten.
    std::vector<int> bones = TableBones(copy);
    if (!skin.MapChunkBones(copy, *source, bones, true)) return false;
    if (!InfluenceMesh::RemapWeightIndices(copy, 0, bones)) return false;
    copy->SetVertexDataDirty(true, 0, 0);
  } else {
    // Bones missing here end the copy; the chunk is added all the same.
    skin.CopyChunkInfluences(sourceChunk, 0, chunkCount_, 0, *source);
  }
  // The influences above were stored under chunkCount_, which is the new chunk's index only until
  // this call raises it: with 3 chunks they go to 3, and the chunk lands there as well. The
  // matrices come last, once the chunk is in place.
  AppendEntry(copy, material);
  if (matrices) skin.AssignMatrices(1, &copy);
  return true;
}

bool IndexedMeshInstance::AppendSkinnedChunk(InfluenceMesh& skin, GeometryChunk* chunk, uint32_t index,
                                             const InfluenceMesh* source, uint32_t sourceChunk) {
  if (!source || !chunk) return false;
  GeometryChunk* target = GetChunk(index);
  if (!target || !CanAppend(*chunk, *target)) return false;
  const bool processor = IndexedProcessorSkinned(chunk), matrices = HasMatrices(chunk);
  // Both tests have to agree, because one chunk cannot hold vertices skinned in two ways.
  if (processor != IndexedProcessorSkinned(target) || matrices != HasMatrices(target)) return false;
  if (matrices && !HasWeightIndices(chunk)) return false;

  AutoReference<GeometryChunk> held;
  if (!PrivateCopy(*chunk, held)) return false;
  GeometryChunk* copy = &*held;
  Display* display = KernelDisplay();

  // The target becomes this instance's own before it changes.
  MakeChunksUnique();
  IndexedMeshInstance::DuplicateChunk(index);
  GeometryChunk* own = GetChunk(index);
  // Marks where the appended vertices begin, so it has to be read before AppendChunk.
  const uint32_t before = own->GetNumVertices();
  std::vector<int> bones;
  if (matrices) {
    bones = TableBones(copy);
    // The bones are mapped onto the target's table before the append, so a failure here ends the
    // call before any vertices are added.
    if (!skin.MapChunkBones(own, *source, bones, false)) return false;
  }
  own->AppendChunk(display, *copy);
  if (copy->GetNumVertices() && own->GetNumVertices() == before) return false;
  if (matrices) {
    // Only the new vertices are rewritten, since the earlier ones already use the target's table.
    // With 100 vertices before and 20 appended, the work starts at 100; starting at 0 would remap
    // the old ones by the wrong list.
    if (!InfluenceMesh::RemapWeightIndices(own, before, bones)) return false;
    own->SetVertexDataDirty(true, 0, 0);
    // The target's bone table may have changed, so the matrices are assigned again, here for the
    // whole instance.
    skin.AssignMatrices(chunkCount_, ChunkPointers(chunks_, chunkCount_));
  } else if (!skin.MergeChunkInfluences(sourceChunk, 0, index, 0, *source, before)) {
    return false;
  }
  return true;
}

}  // namespace Brov
