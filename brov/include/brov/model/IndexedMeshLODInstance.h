#pragma once
// Brov::IndexedMeshLODInstance: an instance of a mesh with levels of detail. It shares the
// level table of its LOD mesh resource (each level's chunks and materials) and every frame
// chooses, by how large the mesh appears, which level to draw. The instance's base chunk
// arrays are those of its current level (a level named "collision" when there is one, else
// the last level of detail): collision tests and chunk copies work on that level, while
// culling, drawing and lighting work on the level drawn this frame. Lighting is kept per
// level: a level is lit again only when it is drawn after the lights changed.
#include <cstdint>

#include "brov/base/Array.h"
#include "brov/model/IndexedMeshInstance.h"
#include "brov/model/IndexedMeshLODSource.h"
#include "brov/model/ObjectLOD.h"

namespace Brov {

class IndexedMeshLODInstance : public IndexedMeshInstance, public ObjectLOD {
 public:
  static constexpr int kTypeId = 21;
  using NamedMeshArray = IndexedMeshLODDefinition::NamedMeshArray;
  using LevelArray = IndexedMeshLODDefinition::LevelArray;
  using Level = IndexedMeshLODDefinition::Level;

  explicit IndexedMeshLODInstance(RenderKernel* kernel);
  ~IndexedMeshLODInstance() override;

  // ---- Particle
  // Culls the children; an instance culled this frame with an opacity above 0 chooses the
  // level to draw, raises its materials' texture priority and queues itself.
  void Cull(ViewPoint& viewPoint, const Matrix4& matrix) override;
  // Scales the matrix in place, lights the drawn level when it is pending and hands its chunks
  // to their materials' caches.
  void Render(Display* display, ViewPort& viewPort, Matrix4& matrix) override;
  Particle* CreateInstance() const override;
  int GetID() const override;
  // 21, 17, 2 and 1.
  bool IsOfType(int id) const override;
  // Every chunk of every level of detail.
  void SetOpacity(float opacity) override;

  // ---- Mesh instance: the unique arrays become the current level's; no chunk is added or
  // merged; the scale is stored only.
  void MakeChunksUnique() override;
  void MakeMaterialsUnique() override;
  bool AddChunk(GeometryChunk* chunk, Material* material, const InfluenceMesh* source, uint32_t sourceChunk) override;
  bool AppendToChunk(GeometryChunk* chunk, uint32_t index, const InfluenceMesh* source, uint32_t sourceChunk) override;
  void SetScale(const Vector3& scale) override;
  void DrawGeometry(Display* display, ViewPort& viewPort, const Matrix4& matrix, bool lit) override;

  // ---- Lighting: per level
  void SetUpdateLighting(bool update) override;
  // Lights the current level.
  void UpdateLighting(Display* display, ViewPort& viewPort, const Matrix4& matrix, bool force) override;

  // ---- LOD
  // Locks the resource and takes its levels, skeleton copy, points and placement. False when
  // the resource offers no LOD data or has no switch distances.
  virtual bool Bind(GeometryBaseResource* resource);
  // Shares the named meshes and a copy of the level table; false, changing nothing, without
  // switch distances.
  virtual bool InitLevels(const PString& name, const OrientedBox& bounds, const Array<float, 128>& distances,
                          uint32_t calcPoint, float offset, float multiplier, const NamedMeshArray& namedMeshes,
                          const LevelArray& levels);
  // Lights the level when its lighting is pending, or when forced.
  virtual void LightLevel(Display* display, ViewPort& viewPort, const Matrix4& matrix, uint32_t level, bool force);
  // The levels of detail (lodLevelsOnly) or every level entry.
  virtual void LightAllLevels(Display* display, ViewPort& viewPort, const Matrix4& matrix, bool lodLevelsOnly,
                              bool force);

  // The base chunk arrays become the level's; an index past the table changes nothing.
  void SelectLevel(uint32_t index);
  // The level of the named mesh, or -1.
  int32_t FindNamedMesh(const PString& name) const;
  // Gives the levels (of detail only, or all) arrays of their own holding the same chunks.
  void MakeLevelChunksOwn(bool lodLevelsOnly);

  uint32_t GetSelectedLevel() const { return currentLevel_; }
  // The entry drawn this frame, -1 before the first.
  int32_t GetRenderedLevel() const { return rendered_; }
  uint32_t GetLevelCount() const { return levels_.Count(); }
  const LevelArray& GetLevels() const { return levels_; }
  const NamedMeshArray& GetNamedMeshes() const { return namedMeshes_; }
  uint32_t GetPendingCount() const { return pendingCount_; }
  bool IsLightingPending(uint32_t level) const { return level < pending_.Count() && pending_[level] != 0; }

 protected:
  // The plain instance's copy without its private chunks, then the LOD part; every level's
  // private chunks are made the copy's own.
  void InitInstance(IndexedMeshLODInstance* dest) const;
  // Each level selected in turn and its chunks flagged for a private copy made its own; the
  // last level stays selected.
  void MakeEveryLevelsPrivateChunksOwn();
  // The rendered level's entry, or null.
  const Level* Rendered() const;
  uint32_t LodLevelCount() const;

  uint32_t currentLevel_ = 0;
  NamedMeshArray namedMeshes_;
  LevelArray levels_;
  int32_t rendered_ = -1;
  Array<uint8_t, 128> pending_;
  uint32_t pendingCount_ = 0;
};

}  // namespace Brov
