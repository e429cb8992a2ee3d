#pragma once
// Brov::InfluenceMesh: binds the vertices of a mesh to the bones of a skeleton and deforms
// them as the bones move. One record per bone, each with per-level lists of the chunks it
// influences. A level is skinned either in hardware (each record keeps a skinning matrix that
// the chunks' influence-matrix tables point at) or in software (every frame the positions of
// the chunks the level lists are rebuilt as weighted sums of each bone's transform applied to
// the vertex's offset in that bone's frame).
//
// Influence arrays are shared between the resource's mesh and every instance's copy. The
// record tree is walked without recursion, so a deep skeleton costs no stack.
#include <cstdint>
#include <memory>
#include <vector>

#include "brov/base/Matrix4.h"
#include "brov/base/PString.h"
#include "brov/base/Quaternion.h"
#include "brov/base/Vector3.h"
#include "brov/model/InfluenceDefinition.h"

namespace Brov {

class GeometryChunk;
class Particle;

class InfluenceMesh {
 public:
  using InfluenceArray = std::vector<InfluenceRecord>;

  struct ChunkInfluence {
    uint32_t chunk = 0;
    std::shared_ptr<const InfluenceArray> influences;  // shared by every copy; may be null
    uint32_t Count() const { return influences ? static_cast<uint32_t>(influences->size()) : 0; }
  };

  struct InfluenceLevel {
    bool hardware = false;
    std::vector<ChunkInfluence> chunks;
  };

  struct InfluenceBone {
    PString name;
    PString parentName;
    Matrix4 skinning;
    Matrix4 inverseBind;
    Particle* bone = nullptr;  // not owned; null when unbound
    std::vector<InfluenceLevel> levels;
    Quaternion restOrientation{0, 0, 0, 1};
    Vector3 restPosition{0, 0, 0};
    std::vector<InfluenceBone*> children;

    InfluenceBone() {
      skinning.SetIdentity();
      inverseBind.SetIdentity();
    }
  };

  InfluenceMesh();
  InfluenceMesh(const InfluenceMesh&) = delete;
  InfluenceMesh& operator=(const InfluenceMesh&) = delete;

  // --- virtual operations, in slot order ---
  virtual ~InfluenceMesh();
  // Binds every record to the particle of its name in the skeleton and takes the bind pose.
  virtual void BindSkeleton(Particle* root);
  // Software levels: the positions of the chunks some record lists at that level become 0.
  virtual void ClearPositions(uint32_t chunkCount, GeometryChunk* const* chunks, uint32_t level);
  // Once per non-zero stamp and level: hardware matrices or software positions.
  virtual void Update(uint32_t chunkCount, GeometryChunk* const* chunks, uint32_t stamp, uint32_t level);
  virtual void InitFromDefinitions(uint32_t count, const InfluenceDefinition* definitions, bool hardware);
  virtual InfluenceBone* GetRootRecord() const;

  // n records of `levels` empty levels; the first is the root.
  void Allocate(uint32_t count, uint32_t levels);
  // Children by parent names; a record without parent name is the root (the last one wins).
  void LinkHierarchy();
  void SetRoot(uint32_t index);
  bool AddInfluence(uint32_t record, uint32_t level, const ChunkInfluence& influence);
  // Copies every record (bones, poses, matrices, levels sharing their arrays) into dest.
  void CopyFrom(InfluenceMesh& dest) const;
  // Points the hardware-skinned chunks' matrix tables at the records' skinning matrices.
  void AssignMatrices(uint32_t chunkCount, GeometryChunk* const* chunks);
  // Replaces each listed source record index by the chunk's matrix slot of this mesh's
  // record of the same name; false when a name is missing here.
  bool MapChunkBones(GeometryChunk* chunk, const InfluenceMesh& source, std::vector<int>& bones, bool reset);
  // Remaps the weight-index bytes (slot x 3) of the vertices from firstVertex on.
  static bool RemapWeightIndices(GeometryChunk* chunk, uint32_t firstVertex, const std::vector<int>& remap);
  bool CopyChunkInfluences(uint32_t sourceChunk, uint32_t sourceLevel, uint32_t chunk, uint32_t level,
                           const InfluenceMesh& source);
  bool MergeChunkInfluences(uint32_t sourceChunk, uint32_t sourceLevel, uint32_t chunk, uint32_t level,
                            const InfluenceMesh& source, uint32_t vertexOffset);

  uint32_t GetRecordCount() const { return static_cast<uint32_t>(records_.size()); }
  InfluenceBone& GetRecord(uint32_t i) { return *records_[i]; }
  const InfluenceBone& GetRecord(uint32_t i) const { return *records_[i]; }
  Particle* GetSkeleton() const { return skeleton_; }

 private:
  enum class Walk { kBindPose, kMatrices, kVertices };
  void WalkRecords(Walk walk, uint32_t chunkCount, GeometryChunk* const* chunks, uint32_t level);
  InfluenceBone* FindRecord(const PString& name) const;

  std::vector<std::unique_ptr<InfluenceBone>> records_;
  InfluenceBone* root_ = nullptr;
  Particle* skeleton_ = nullptr;
  std::vector<uint32_t> stamps_;
};

}  // namespace Brov
