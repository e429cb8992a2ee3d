#pragma once
// Brov::IndexedMeshLODDefinition: the load-time form of a mesh with levels of detail. It holds
// an ordered set of mesh levels, each drawn inside a band of the level-of-detail measure
// (larger when nearer; level 0 serves the smallest values), plus meshes reached only by name.
//
// Two forms fill it:
//  - the chunked form: one newer-layout mesh file whose geometry blocks belong to several
//    levels, with an "LMSH" chunk after "GEOT" listing the levels, their switch distances and
//    the named meshes (Load, then Prepare and Finish);
//  - the LOD text: a configuration text naming one mesh file per level (a text mesh "imtxt"
//    or a newer-layout mesh file), read whole by LoadText. Each level file is loaded as its
//    own definition, merged into this one and deleted at once; a file named by several
//    distances is loaded once and its level shared (a text repeating a skinned file so often
//    that the copied influence lists would reach eight times what the files hold is refused).
//
// The LOD mesh resource copies the results out (placement, box, switch distances, selection
// settings, the level table, named meshes, skeleton, influence mesh, reference points) and
// deletes the definition. Counts read from the file are checked against the bytes left before
// anything is allocated; level files named by a LOD text never reach above their root.
#include <cstdint>

#include "brov/base/Array.h"
#include "brov/base/AutoReferenceArray.h"
#include "brov/model/IndexedMeshDefinition.h"

namespace Brov {

class ConfigData;

class IndexedMeshLODDefinition : public IndexedMeshDefinition {
 public:
  // A mesh reached by name: the level that holds its chunks.
  struct NamedMesh {
    PString name;
    uint32_t levelIndex = 0;
    bool animated = false;
  };
  // One entry of the level table; the arrays are shared by the resource and its instances.
  struct Level {
    uint32_t chunkCount = 0;
    AutoReferenceArray<AutoReference<GeometryChunk>> chunks;
    AutoReferenceArray<AutoReference<Material>> materials;
  };
  using NamedMeshArray = AutoReferenceArray<NamedMesh>;
  using LevelArray = AutoReferenceArray<Level>;

  // One level as the chunked file lists it. Blocks are counted references.
  struct LevelRecord {
    float distance = -1.0f;
    bool skipped = false;
    Array<LoadGeometryData*, 13> blocks;
    uint32_t maxVertexInfluences = 0;
    uint32_t maxChunkBones = 0;
    bool hardwareSkinning = false;
    Array<NamedMesh, 4> named;

    LevelRecord() = default;
    LevelRecord(const LevelRecord& other);
    LevelRecord& operator=(const LevelRecord& other);
    ~LevelRecord();
  };

  explicit IndexedMeshLODDefinition(Resource* owner = nullptr);
  ~IndexedMeshLODDefinition() override;

  // The newer-layout headers and tables, then the "LMSH" chunk. A base result other than 0 is
  // answered unchanged (9 for a file of the older layout).
  uint32_t Load(const char* path) override;
  // Builds the chunks of every level that is not skipped.
  uint32_t Prepare(RenderKernel* kernel) override;
  uint32_t Prepare(Display* display, MeshMaterialMaker* maker) override;
  // Fills the chunks and builds the level table, the distances, the named meshes and the
  // skinning data.
  uint32_t Finish() override;

  // Reads a parsed LOD text. A null kernel keeps the display and maker of the LoadText that
  // called it.
  virtual uint32_t ReadLODText(RenderKernel* kernel, const ConfigData& root, const char* fileName);
  // Loads one level file completely; null when it does not load.
  virtual IndexedMeshDefinition* LoadLevelMesh(RenderKernel* kernel, const char* fileName);

  // Parses the LOD text and reads it: 2 when it cannot be opened, 3 or 4 as the parser
  // answers, 1 for other parser failures, 4 for a version other than 1.00.
  uint32_t LoadText(RenderKernel* kernel, const char* fileName);
  uint32_t LoadText(Display* display, MeshMaterialMaker* maker, const char* fileName);
  // Has every chunk of every level build its static buffers for the display.
  void PrepareForDisplay(Display* display);

  // ---- What was read
  const Array<LevelRecord*, 5>& GetLevelRecords() const { return levelRecords_; }
  const Array<float, 128>& GetDistances() const { return distances_; }
  uint32_t GetCalcPoint() const { return calcPoint_; }
  float GetOffset() const { return offset_; }
  float GetMultiplier() const { return multiplier_; }
  float GetAnimationCutOff() const { return animationCutOff_; }
  const NamedMeshArray& GetNamedMeshes() const { return namedMeshes_; }
  const LevelArray& GetLevels() const { return levels_; }

 protected:
  // Loads one level or named-mesh file and appends its level entry.
  uint32_t LoadLevel(RenderKernel* kernel, const char* name, bool level);
  // Appends a level entry sharing level's chunks, materials and influences: a file named by
  // several distances is loaded once.
  void RepeatLevel(uint32_t level);
  // The bytes the records' influence levels of that level hold in memory.
  uint64_t InfluenceLevelBytes(uint32_t level) const;
  // Joins the sub-definition's skeleton in as level levelIndex; false when they differ.
  bool MergeSkeleton(uint32_t levelIndex, IndexedMeshDefinition& sub);
  // Replaces the influence mesh by one of `levels` levels keeping the records and their
  // existing level entries; the new last level is hardware.
  void GrowInfluenceLevels(uint32_t levels);
  // The path of a level file named by the LOD text: under the owner's database when there is
  // one, else joined under the LOD text's folder. False when the name leaves its root.
  bool ResolveLevelName(const char* name, String& path) const;

  Array<LevelRecord*, 5> levelRecords_;
  Array<float, 128> distances_;
  uint32_t calcPoint_ = 0;
  float offset_ = 0.0f;
  float multiplier_ = 1.0f;
  float animationCutOff_ = 0.0f;
  NamedMeshArray namedMeshes_;
  LevelArray levels_;

 private:
  uint32_t ReadLevelTable();
  uint32_t LoadTextWith(RenderKernel* kernel, const char* fileName);
  void ClearLevelRecords();
  void UseKernel(RenderKernel* kernel);

  String textPath_;
};

}  // namespace Brov
