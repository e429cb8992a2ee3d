/*
 * Draws a mesh held at several levels of detail, each with a list of chunks and materials.
 * InitLevels or InitInstance fills the level table, and SelectLevel loads one entry into the
 * working set chunks_, materials_ and chunkCount_, on which the inherited mesh code operates. In a
 * frame, Cull chooses the level from the view and records it in rendered_, which Render and
 * DrawGeometry then read. Lighting is worked out level by level when needed, with a flag for each
 * level in pending_ and the number still waiting in pendingCount_.
 */
#include "brov/model/IndexedMeshLODInstance.h"

#include <new>

#include "brov/base/ArrayReserve.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/model/GeometryBaseResource.h"
#include "brov/model/ParticleBone.h"
#include "brov/scene/Camera.h"
#include "brov/scene/ViewPoint.h"
#include "brov/scene/ViewPort.h"

namespace Brov {

namespace {

// Checks both the level's stated chunk count and the array's real length, so a stated count that
// is too high yields null rather than a read past the end. Callers skip null.
GeometryChunk* ChunkOf(const IndexedMeshLODInstance::Level& level, uint32_t i) {
  if (i >= level.chunkCount || i >= level.chunks.Count() || level.chunks[i].IsNull()) return nullptr;
  return const_cast<GeometryChunk*>(&*level.chunks[i]);
}

// The material list may be shorter than the chunk list or have empty slots; both give null.
Material* MaterialOf(const IndexedMeshLODInstance::Level& level, uint32_t i) {
  if (i >= level.materials.Count() || level.materials[i].IsNull()) return nullptr;
  return const_cast<Material*>(&*level.materials[i]);
}

// The camera of the view port wins. Without one, the view point's own camera is used if it really
// is a Camera; otherwise the result is null and Cull leaves the level as it was.
const Camera* CameraOf(const ViewPoint& viewPoint) {
  if (viewPoint.viewPort && viewPoint.viewPort->GetCamera()) return viewPoint.viewPort->GetCamera();
  return dynamic_cast<const Camera*>(viewPoint.camera);
}

}  // namespace

IndexedMeshLODInstance::IndexedMeshLODInstance(RenderKernel* kernel) : IndexedMeshInstance(kernel) {}

IndexedMeshLODInstance::~IndexedMeshLODInstance() {
  pending_.Clear();
  levels_.Release();
  namedMeshes_.Release();
}

int IndexedMeshLODInstance::GetID() const { return kTypeId; }

bool IndexedMeshLODInstance::IsOfType(int id) const { return id == kTypeId || IndexedMeshInstance::IsOfType(id); }

// Levels beyond the switch values take no part in the choice by distance: with 3 switch values and
// 4 levels the result is 3, and level 3 stays outside.
uint32_t IndexedMeshLODInstance::LodLevelCount() const {
  const uint32_t lod = GetSwitchValues().Count();
  return lod < levels_.Count() ? lod : levels_.Count();
}

// Gives null when rendered_ is -1, as it is for an empty table, or lies past the table; Render and
// DrawGeometry then draw nothing.
const IndexedMeshLODInstance::Level* IndexedMeshLODInstance::Rendered() const {
  if (rendered_ < 0 || uint32_t(rendered_) >= levels_.Count()) return nullptr;
  return &levels_[uint32_t(rendered_)];
}

// ---- Levels

void IndexedMeshLODInstance::SelectLevel(uint32_t index) {
  // An index past the table leaves the working set and currentLevel_ as they were.
  if (index >= levels_.Count()) return;
  const Level& level = levels_[index];
  chunkCount_ = level.chunkCount;
  chunks_ = level.chunks;
  materials_ = level.materials;
  currentLevel_ = index;
}

// The first entry with the name wins, and -1 means that there is none.
int32_t IndexedMeshLODInstance::FindNamedMesh(const PString& name) const {
  for (uint32_t i = 0; i < namedMeshes_.Count(); ++i)
    if (namedMeshes_[i].name == name) return int32_t(namedMeshes_[i].levelIndex);
  return -1;
}

// MakePrivateChunksOwn takes no level, so each one has to be selected first. The working set is
// left at the last level, which is why both callers select the level they want afterwards.
void IndexedMeshLODInstance::MakeEveryLevelsPrivateChunksOwn() {
  for (uint32_t i = 0; i < levels_.Count(); ++i) {
    SelectLevel(i);
    MakePrivateChunksOwn();
  }
}

// Gives each level a new array holding the same chunk references, so the list can change without
// touching an array shared with others. The chunks themselves are not cloned.
void IndexedMeshLODInstance::MakeLevelChunksOwn(bool lodLevelsOnly) {
  const uint32_t n = lodLevelsOnly ? LodLevelCount() : levels_.Count();
  for (uint32_t i = 0; i < n; ++i) {
    Level& level = levels_[i];
    ChunkArray fresh;
    fresh.Reallocate(level.chunks.Count());
    for (uint32_t c = 0; c < level.chunks.Count(); ++c) fresh.Append() = level.chunks[c];
    level.chunks = fresh;
  }
  // The level's array has just been replaced, so the working set has to be pointed at the new one.
  if (currentLevel_ < levels_.Count()) chunks_ = levels_[currentLevel_].chunks;
}

void IndexedMeshLODInstance::MakeChunksUnique() {
  IndexedMeshInstance::MakeChunksUnique();
  // The base class changes only the working set. Without this write-back, the next SelectLevel
  // would bring back the former chunks.
  if (currentLevel_ < levels_.Count()) levels_[currentLevel_].chunks = chunks_;
}

void IndexedMeshLODInstance::MakeMaterialsUnique() {
  IndexedMeshInstance::MakeMaterialsUnique();
  if (currentLevel_ < levels_.Count()) levels_[currentLevel_].materials = materials_;
}

// Single chunks are refused, here and in AppendToChunk, because the geometry comes from the level
// table as a whole.
bool IndexedMeshLODInstance::AddChunk(GeometryChunk*, Material*, const InfluenceMesh*, uint32_t) { return false; }

bool IndexedMeshLODInstance::AppendToChunk(GeometryChunk*, uint32_t, const InfluenceMesh*, uint32_t) {
  return false;
}

// ---- Set-up

bool IndexedMeshLODInstance::InitLevels(const PString& name, const OrientedBox& bounds,
                                        const Array<float, 128>& distances, uint32_t calcPoint, float offset,
                                        float multiplier, const NamedMeshArray& namedMeshes,
                                        const LevelArray& levels) {
  // Without switch distances there is no level of detail to choose (nor a last one).
  if (distances.Count() == 0) return false;
  Init(distances, CalcPoint(calcPoint));
  localBox_ = bounds;
  namedMeshes_ = namedMeshes;
  SetOffset(offset);
  SetMultiplier(multiplier);

  levels_.Reallocate(levels.Count());
  for (uint32_t i = 0; i < levels.Count(); ++i) levels_.Append() = levels[i];
  pending_.Clear();
  ReserveMore(pending_, levels_.Count());
  for (uint32_t i = 0; i < levels_.Count(); ++i) pending_.Add(uint8_t(1));
  // This needs the filled table and moves the working set through all levels, so the final
  // SelectLevel has to come after it.
  MakeEveryLevelsPrivateChunksOwn();
  // Matches the flags set above, one for each level; LightLevel counts this down to zero.
  pendingCount_ = levels_.Count();
  SetName(name);
  UpdateBoundingVolume();

  const int32_t collision = FindNamedMesh(PString("collision"));
  // The working set becomes the mesh named "collision" if there is one, otherwise the level of the
  // last switch distance: with 3 distances, level 2. Drawing does not depend on this choice, as it
  // goes by rendered_.
  SelectLevel(collision >= 0 ? uint32_t(collision) : distances.Count() - 1);
  rendered_ = levels_.Count() ? 0 : -1;
  return true;
}

// A null resource, or one that is no LOD source, fails the cast and is refused before anything
// changes. The placement is taken only once the levels are in place.
bool IndexedMeshLODInstance::Bind(GeometryBaseResource* resource) {
  auto* source = dynamic_cast<IndexedMeshLODSource*>(resource);
  if (!source) return false;
  SetResource(resource);
  if (!InitLevels(resource->GetName(), source->GetBounds(), source->GetDistances(), source->GetCalcPoint(),
                  source->GetOffset(), source->GetMultiplier(), source->GetNamedMeshes(), source->GetLevels()))
    return false;
  TakeSourcePlacement(*source);
  return true;
}

// ---- Copies

Particle* IndexedMeshLODInstance::CreateInstance() const {
  // Running out of memory gives null instead of an exception, and the caller receives that null.
  auto* copy = new (std::nothrow) IndexedMeshLODInstance(kernel_);
  if (copy) InitInstance(copy);
  return copy;
}

// The flags in pending_ are copied along with pendingCount_, since the two must agree for the
// countdown in LightLevel to end at zero.
void IndexedMeshLODInstance::InitInstance(IndexedMeshLODInstance* dest) const {
  InitInstanceShared(dest);
  ObjectLOD::InitInstance(*dest);
  dest->namedMeshes_ = namedMeshes_;
  dest->currentLevel_ = currentLevel_;
  dest->pendingCount_ = pendingCount_;
  dest->rendered_ = -1;
  dest->levels_.Reallocate(levels_.Count());
  for (uint32_t i = 0; i < levels_.Count(); ++i) dest->levels_.Append() = levels_[i];
  dest->pending_.Clear();
  ReserveMore(dest->pending_, pending_.Count());
  for (uint32_t i = 0; i < pending_.Count(); ++i) dest->pending_.Add(pending_[i]);
  dest->MakeEveryLevelsPrivateChunksOwn();
  // The loop over the levels left the last one selected, so the source's level is selected again.
  dest->SelectLevel(currentLevel_);
  // The copy starts by drawing level 0, whatever the source was drawing, until its own Cull
  // chooses.
  dest->rendered_ = dest->levels_.Count() ? 0 : -1;
}

// ---- Appearance

void IndexedMeshLODInstance::SetOpacity(float opacity) {
  opacity_ = opacity;
  Display* display = KernelDisplay();
  // All levels that distance can choose are changed, not just the visible one, so that the opacity
  // does not jump when the level switches.
  const uint32_t n = LodLevelCount();
  for (uint32_t l = 0; l < n; ++l)
    for (uint32_t i = 0; i < levels_[l].chunkCount; ++i)
      if (GeometryChunk* chunk = ChunkOf(levels_[l], i)) chunk->SetOpacity(display, opacity);
  ParticleStructure::SetOpacity(opacity);
}

// The scale is only stored; Render multiplies it into the matrix.
void IndexedMeshLODInstance::SetScale(const Vector3& scale) { scale_ = scale; }

// ---- Lighting

void IndexedMeshLODInstance::SetUpdateLighting(bool update) {
  for (uint32_t i = 0; i < pending_.Count(); ++i) pending_[i] = update ? 1 : 0;
  pendingCount_ = update ? levels_.Count() : 0;
  LightTarget::SetUpdateLighting(update);
}

// Lights a level only if its flag is still up, or if forced. With two levels waiting, lighting the
// first takes pendingCount_ from 2 to 1, and lighting the second takes it to 0 and ends the
// update. A forced pass over a level already lit leaves the count alone.
void IndexedMeshLODInstance::LightLevel(Display* display, ViewPort& viewPort, const Matrix4& matrix, uint32_t level,
                                        bool force) {
  if (level >= levels_.Count()) return;
  Level& entry = levels_[level];
  if (level < pending_.Count() && pending_[level]) {
    CalculateLighting(display, viewPort, matrix, entry.chunkCount, entry.chunks, entry.materials);
    pending_[level] = 0;
    if (pendingCount_) --pendingCount_;
    // The call names LightTarget because this class's own SetUpdateLighting would also rewrite the
    // flags of all levels.
    if (pendingCount_ == 0) LightTarget::SetUpdateLighting(false);
  } else if (force) {
    CalculateLighting(display, viewPort, matrix, entry.chunkCount, entry.chunks, entry.materials);
  }
}

void IndexedMeshLODInstance::LightAllLevels(Display* display, ViewPort& viewPort, const Matrix4& matrix,
                                            bool lodLevelsOnly, bool force) {
  const uint32_t n = lodLevelsOnly ? LodLevelCount() : levels_.Count();
  for (uint32_t i = 0; i < n; ++i) LightLevel(display, viewPort, matrix, i, force);
}

void IndexedMeshLODInstance::UpdateLighting(Display* display, ViewPort& viewPort, const Matrix4& matrix, bool force) {
  LightLevel(display, viewPort, matrix, currentLevel_, force);
}

// ---- Per frame

void IndexedMeshLODInstance::Cull(ViewPoint& viewPoint, const Matrix4& matrix) {
  ParticleStructure::Cull(viewPoint, matrix);
  // Written as a negated test so that a NaN opacity counts as invisible too. Clearing the frame
  // stamp makes the comparison below end the cull for any frame not numbered 0.
  if (!(opacity_ > 0.0f)) SetLastCulledFrame(0);
  if (GetLastCulledFrame() != viewPoint.GetFrameNumber()) return;
  const Camera* camera = CameraOf(viewPoint);
  if (camera) {
    const float value = FindLOD(GetGlobalBoundingSphere(true), camera);
    const uint32_t index = FindLODIndex(value);
    // There may be more switch values than levels; an index without a level keeps the earlier
    // choice.
    if (index < levels_.Count()) rendered_ = int32_t(index);
  }
  if (const Level* level = Rendered()) {
    float nearness = 1.0f;
    if (camera) {
      const Vector3& p = camera->GetGlobalPosition();
      const float squared = p.x * p.x + p.y * p.y + p.z * p.z;
      if (squared > 0.0f) nearness = 1.0f / squared;
    }
    for (uint32_t i = 0; i < level->chunkCount; ++i) {
      const GeometryChunk* chunk = ChunkOf(*level, i);
      Material* material = MaterialOf(*level, i);
      if (chunk && material) material->Activate(nearness * chunk->GetSizeScalar());
    }
  }
  viewPoint.Add(this, matrix);
  if (viewPoint.viewPort) StoreMatrix(*viewPoint.viewPort, matrix);
}

void IndexedMeshLODInstance::Render(Display* display, ViewPort& viewPort, Matrix4& matrix) {
  // Scales the first three rows of the caller's matrix in place and leaves the fourth alone: for r
  // = 1 and c = 2, m[6] is multiplied by scale_.y. This precedes the lighting so that lighting and
  // drawing use the same matrix.
  if (!IsUnitScale()) {
    const float s[3] = {scale_.x, scale_.y, scale_.z};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) matrix.m[r * 4 + c] *= s[r];
  }
  LightLevel(display, viewPort, matrix, GetCurrentLevel(), false);
  const Level* level = Rendered();
  if (!level) return;
  const Material::LightArray* lights = CollectLights();
  for (uint32_t i = 0; i < level->chunkCount; ++i) {
    GeometryChunk* chunk = ChunkOf(*level, i);
    Material* material = MaterialOf(*level, i);
    // Nothing is drawn directly here; each chunk is handed to its material, so a chunk without a
    // material is left out.
    if (chunk && material && chunk->GetNumPrimitives()) material->CacheChunk(display, &viewPort, chunk, lights, &matrix);
  }
}

// Draws at once instead of going through the materials' caches. When unlit, no material is
// consulted, so chunks without one are drawn as well.
void IndexedMeshLODInstance::DrawGeometry(Display* display, ViewPort& viewPort, const Matrix4& matrix, bool lit) {
  const Level* level = Rendered();
  if (!display || !level) return;
  const Material::LightArray* lights = lit ? CollectLights() : nullptr;
  for (uint32_t i = 0; i < level->chunkCount; ++i) {
    GeometryChunk* chunk = ChunkOf(*level, i);
    if (!chunk || chunk->GetNumPrimitives() == 0) continue;
    display->SetWorldMatrix(matrix);
    VertexProgram* program = chunk->GetVertexProgram(0);
    if (lit) {
      const Matrix4* view = nullptr;
      if (Camera* camera = viewPort.GetCamera()) {
        // The cached view transform has to be brought up to date before its address is taken for
        // the material.
        if (camera->IsViewTransformStale()) camera->UpdateCachedViewTransform();
        view = &camera->GetViewTransform();
      }
      if (Material* material = MaterialOf(*level, i))
        material->SetLightingState(display, view, chunk, program, lights, &matrix, opacity_, true);
    }
    chunk->RenderGeometry(display, &viewPort, program, true, 0);
  }
}

}  // namespace Brov
