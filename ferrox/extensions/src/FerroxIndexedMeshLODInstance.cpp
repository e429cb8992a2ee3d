/*
 * Builds, copies, culls and draws a mesh instance that holds several levels of detail. Bind turns
 * a loaded definition into the level arrays, a private skeleton, attachment points and a list of
 * points that switch off at small LOD values. Each frame Cull works out the LOD value, stores the
 * level in rendered_ and queues the instance; Render then draws the chunks of that stored level.
 * levelBones_ runs parallel to the levels and their chunks, so a chunk can follow one bone instead
 * of the instance's own matrix. Copies look their bones and points up again by name in their own
 * tree.
 */
#include "FerroxIndexedMeshLODInstance.h"

#include <new>

#include "brov/base/ArrayReserve.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/model/ParticleBone.h"
#include "brov/scene/AxisAlignedBox.h"
#include "brov/scene/Camera.h"
#include "brov/scene/OrientedBox.h"
#include "brov/scene/ViewPoint.h"
#include "brov/scene/ViewPort.h"

#include "FerroxChunkBones.h"
#include "FerroxIndexedMeshLODDefinition.h"
#include "FerroxTransformedPositions.h"

namespace {

// The view port's camera wins over the view point's own. The cast gives null when the latter is
// null or not a Brov::Camera, so callers must cope with having no camera.
const Brov::Camera* CameraOf(const Brov::ViewPoint& viewPoint) {
  if (viewPoint.viewPort && viewPoint.viewPort->GetCamera()) return viewPoint.viewPort->GetCamera();
  return dynamic_cast<const Brov::Camera*>(viewPoint.camera);
}

}  // namespace

FerroxIndexedMeshLODInstance::FerroxIndexedMeshLODInstance(Brov::RenderKernel* kernel)
    : Brov::IndexedMeshLODInstance(kernel) {}

FerroxIndexedMeshLODInstance::~FerroxIndexedMeshLODInstance() = default;

// Asks ParticleStructure directly and passes over the immediate base class, so an id that only
// IndexedMeshLODInstance would add is not reported here.
bool FerroxIndexedMeshLODInstance::IsOfType(int id) const { return Brov::ParticleStructure::IsOfType(id); }

// ---- Set-up

bool FerroxIndexedMeshLODInstance::InitLevels(const FerroxIndexedMeshLODDefinition& definition) {
  const std::vector<FerroxIndexedMeshLODDefinition::LevelRecord>& records = definition.GetLevels();
  const std::vector<float>& switches = definition.GetSwitchDistances();
  // At least one switch distance is needed, and never more distances than levels. Fewer is fine:
  // with 3 levels and 2 distances, the third level has no distance of its own.
  if (switches.empty() || switches.size() > records.size()) return false;
  Brov::Array<float, 128> distances;
  Brov::ReserveMore(distances, uint32_t(switches.size()));
  for (float d : switches) distances.Add(d);
  NamedMeshArray named;
  named.Reallocate(uint32_t(definition.GetNamedLevels().size()));
  for (const FerroxIndexedMeshLODDefinition::NamedLevel& n : definition.GetNamedLevels()) {
    Brov::IndexedMeshLODDefinition::NamedMesh& entry = named.Append();
    entry.name = n.name;
    entry.levelIndex = n.level;
    entry.animated = n.animated;
  }
  LevelArray levels;
  levels.Reallocate(uint32_t(records.size()));
  for (const FerroxIndexedMeshLODDefinition::LevelRecord& r : records) {
    Level& entry = levels.Append();
    entry.chunkCount = r.chunkCount;
    entry.chunks = r.chunks;
    entry.materials = r.materials;
  }
  const Brov::OrientedBox box = Brov::OrientedBox::FromAxisAlignedBox(
      Brov::AxisAlignedBox(definition.GetBoundsMin(), definition.GetBoundsMax()));
  if (!Brov::IndexedMeshLODInstance::InitLevels(definition.GetName(), box, distances, definition.GetCalcPoint(),
                                                definition.GetOffset(), definition.GetMultiplier(), named, levels))
    return false;
  // The cut-offs are taken over only once the base class has accepted the levels, so a refused
  // set-up leaves them as they were.
  renderCutOff_ = definition.GetRenderCutOff();
  attachmentCutOff_ = definition.GetAttachmentCutOff();
  return true;
}

// Order matters here: the levels come first, then the skeleton and the attachment points, and last
// the cull points, which are searched by name among the particles added before. On false the
// instance is only partly set up, and the resource's CreateMeshInstance deletes it.
bool FerroxIndexedMeshLODInstance::Bind(Brov::Resource* resource, const FerroxIndexedMeshLODDefinition& definition) {
  meshResource_.Set(resource);
  if (!InitLevels(definition)) return false;
  if (Brov::ParticleBone* root = definition.GetRootBone()) {
    Brov::Particle* skeleton = root->CreateInstance();
    if (skeleton) Add(skeleton);
    const std::vector<FerroxIndexedMeshLODDefinition::LevelRecord>& records = definition.GetLevels();
    levelBones_.assign(records.size(), {});
    for (size_t l = 0; l < records.size(); ++l) {
      const FerroxIndexedMeshLODDefinition::LevelRecord& r = records[l];
      // One entry is pushed per chunk even when the chunk has no name, because Render uses the
      // chunk's index to find its bone. Skipping one would shift the bones of all chunks after it.
      for (uint32_t i = 0; i < r.chunkCount; ++i)
        levelBones_[l].push_back(FerroxChunkBone(skeleton, i < r.chunkNames.Count() ? r.chunkNames[i] : Brov::PString()));
    }
  }
  definition.AddAttachmentPoints(*this);
  cullPointNames_ = definition.GetCullPointNames();
  CollectCullPoints(cullPointNames_);
  return true;
}

// Starts from an empty list, so it may be called again. Names without a matching particle are
// passed over, and the list can be shorter than the names. The pointers are plain and belong to
// the tree.
void FerroxIndexedMeshLODInstance::CollectCullPoints(const std::vector<Brov::PString>& names) {
  cullPoints_.clear();
  for (const Brov::PString& name : names)
    if (Brov::Particle* point = FindByName(name)) cullPoints_.push_back(point);
}

void FerroxIndexedMeshLODInstance::CollectTransformedPositions(std::vector<Brov::Vector3>& points,
                                                              const Brov::Vector3& translation,
                                                              const Brov::Matrix3& rotation) const {
  FerroxCollectTransformedPositions(*this, points, translation, rotation);
}

// ---- Copies

Brov::Particle* FerroxIndexedMeshLODInstance::CreateInstance() const {
  auto* copy = new (std::nothrow) FerroxIndexedMeshLODInstance(kernel_);
  if (copy) InitFerroxLODInstance(copy);
  return copy;
}

void FerroxIndexedMeshLODInstance::InitFerroxLODInstance(FerroxIndexedMeshLODInstance* dest) const {
  // Has to come first: the lookups by name below search dest's own tree, which must be filled by
  // then. Pointers taken from this instance's tree would tie the copy to the original's bones.
  InitInstance(dest);
  dest->meshResource_.Set(meshResource_.Get());
  dest->renderCutOff_ = renderCutOff_;
  dest->attachmentCutOff_ = attachmentCutOff_;
  dest->cullPointNames_ = cullPointNames_;
  // The copy's chunks follow the bones of its own skeleton copy, found by name.
  dest->levelBones_.assign(levelBones_.size(), {});
  for (size_t l = 0; l < levelBones_.size(); ++l)
    for (const Brov::ParticleBone* bone : levelBones_[l])
      dest->levelBones_[l].push_back(bone ? dynamic_cast<Brov::ParticleBone*>(dest->FindByName(bone->GetName())) : nullptr);
  // A skinned instance collects no cull points; neither does its copy.
  if (!cullPoints_.empty()) dest->CollectCullPoints(cullPointNames_);
}

// ---- Per frame

void FerroxIndexedMeshLODInstance::Cull(Brov::ViewPoint& viewPoint, const Brov::Matrix4& matrix) {
  const Brov::Camera* camera = CameraOf(viewPoint);
  // Without a camera the value of the last frame stands.
  const float value = camera ? FindLOD(GetGlobalBoundingSphere(true), camera) : GetLastValue();
  // The points are switched before the base class culls the tree. A value exactly at
  // attachmentCutOff_ switches them off, since the comparison is strict.
  for (Brov::Particle* point : cullPoints_) point->SetEnabled(value > attachmentCutOff_);
  Brov::ParticleStructure::Cull(viewPoint, matrix);
  // Written as a negated test so that an opacity that is not a number counts as invisible too.
  // Clearing the frame mark makes the next line leave before anything is queued.
  if (!(opacity_ > 0.0f)) SetLastCulledFrame(0);
  if (GetLastCulledFrame() != viewPoint.GetFrameNumber()) return;
  const uint32_t index = FindLODIndex(value);
  // An index past the last level leaves rendered_ at its former level. The level is stored before
  // the cut-off test, so it stays current even in frames where nothing is queued.
  if (index < levels_.Count()) rendered_ = int32_t(index);
  if (value < renderCutOff_) return;
  if (const Level* level = Rendered()) {
    float nearness = 1.0f;
    if (camera) {
      const Brov::Vector3& p = camera->GetGlobalPosition();
      const float squared = p.x * p.x + p.y * p.y + p.z * p.z;
      if (squared > 0.0f) nearness = 1.0f / squared;
    }
    for (uint32_t i = 0; i < level->chunkCount && i < level->chunks.Count(); ++i) {
      if (level->chunks[i].IsNull() || i >= level->materials.Count() || level->materials[i].IsNull()) continue;
      const_cast<Brov::Material*>(&*level->materials[i])->Activate(nearness * level->chunks[i]->GetSizeScalar());
    }
  }
  viewPoint.Add(this, matrix);
  if (viewPoint.viewPort) StoreMatrix(*viewPoint.viewPort, matrix);
}

void FerroxIndexedMeshLODInstance::Render(Brov::Display* display, Brov::ViewPort& viewPort, Brov::Matrix4& matrix) {
  // Multiplies the first three rows of the caller's matrix in place and leaves the fourth alone. A
  // scale of (2, 1, 1) doubles m[0] to m[3] and changes nothing else.
  if (!IsUnitScale()) {
    const float s[3] = {scale_.x, scale_.y, scale_.z};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) matrix.m[r * 4 + c] *= s[r];
  }
  LightLevel(display, viewPort, matrix, GetCurrentLevel(), false);
  const Level* level = Rendered();
  if (!level) return;
  const std::vector<Brov::ParticleBone*>* bones =
      uint32_t(rendered_) < levelBones_.size() ? &levelBones_[uint32_t(rendered_)] : nullptr;
  // A null list means that the chunks use the instance's matrix. Without this line an empty list
  // would make the loop treat each chunk as lacking its bone and skip it.
  if (bones && bones->empty()) bones = nullptr;
  const Brov::Material::LightArray* lights = CollectLights();
  const uint32_t frame = display ? display->GetFrameNumber() : 0;
  for (uint32_t i = 0; i < level->chunkCount && i < level->chunks.Count(); ++i) {
    if (level->chunks[i].IsNull() || i >= level->materials.Count() || level->materials[i].IsNull()) continue;
    auto* chunk = const_cast<Brov::GeometryChunk*>(&*level->chunks[i]);
    if (chunk->GetNumPrimitives() == 0) continue;
    const Brov::Matrix4* world = &matrix;
    if (bones) {
      const Brov::ParticleBone* bone = i < bones->size() ? (*bones)[i] : nullptr;
      // A bone whose last culled frame is not the display's current one did not pass this frame's
      // culling, so its chunk is left out. A chunk whose bone was not found is left out as well.
      if (!bone || bone->GetLastCulledFrame() != frame) continue;
      world = &bone->GetWorldMatrix();
    }
    level->materials[i]->CacheChunk(display, &viewPort, chunk, lights, world);
  }
}
