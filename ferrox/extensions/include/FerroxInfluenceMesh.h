#pragma once
// FerroxInfluenceMesh: the influence part of the simulator's skinned mesh instances. It binds
// the vertices of a mesh to the bones of the instance's skeleton and deforms them as the bones
// move, as Brov::InfluenceMesh does, and differs from it in three points:
//  - it is built either from a plain mesh's bone records (one level) or from a LOD mesh's bone
//    records, one level per level of detail, each level skinned in hardware or in software;
//  - AssignMatrices points every chunk it is given at the records' skinning matrices: callers
//    hand over only the chunks the display skins;
//  - every record owns its influence arrays: a copy (CopyFrom, AddChunkInfluence) copies them,
//    so no two instances share one.
#include <cstdint>

#include "brov/model/InfluenceMesh.h"

#include "FerroxBoneRecord.h"

namespace Brov {
class GeometryChunk;
}

class FerroxInfluenceMesh : public Brov::InfluenceMesh {
 public:
  // One level of detail as the LOD mesh hands it over: how it is skinned and its chunks.
  struct Level {
    bool hardware = false;
    uint32_t chunkCount = 0;
    Brov::GeometryChunk* const* chunks = nullptr;
  };

  FerroxInfluenceMesh() = default;
  ~FerroxInfluenceMesh() override = default;

  using Brov::InfluenceMesh::InitFromDefinitions;
  // One record per bone, one level. A software level takes copies of the bones' influences; a
  // hardware level points the given chunks at the records' skinning matrices.
  virtual void InitFromDefinitions(uint32_t count, const Brov::InfluenceDefinition* records, bool hardware,
                                   uint32_t chunkCount, Brov::GeometryChunk* const* chunks);
  // One record per bone and one level per entry of levels: level k is skinned as levels[k]
  // says, in software from the records' tables k (a record without table k leaves level k
  // empty), in hardware through levels[k]'s chunks.
  virtual void InitFromLevels(uint32_t count, const FerroxBoneRecord* records, uint32_t levelCount,
                              const Level* levels);

  // For every chunk and record i, the chunk's matrix of bone i becomes record i's skinning.
  void AssignMatrices(uint32_t chunkCount, Brov::GeometryChunk* const* chunks);
  // Copies every record into dest with influence arrays of its own.
  void CopyFrom(FerroxInfluenceMesh& dest) const;
  // Appends a copy of the chunk influence to that level of that record; false when either
  // index is out of range.
  bool AddChunkInfluence(uint32_t record, uint32_t level, const ChunkInfluence& influence);

 private:
  static ChunkInfluence OwnCopy(const ChunkInfluence& influence);
};
