/*
 * Holds, for each bone, the chunks and vertices it influences at each level, and connects bones to
 * chunks that are skinned in hardware. Software levels get influence lists, while hardware levels
 * hand each chunk the address of the bones' skinning matrices. The lists sit behind shared
 * pointers, so copying a mesh or adding an influence goes through OwnCopy to keep meshes apart.
 */
#include "FerroxInfluenceMesh.h"

#include <memory>

#include "brov/gfx/GeometryChunk.h"

// Duplicates the list itself and not just the pointer to it. The chunk reference is carried over,
// and a null list stays null.
FerroxInfluenceMesh::ChunkInfluence FerroxInfluenceMesh::OwnCopy(const ChunkInfluence& influence) {
  ChunkInfluence copy;
  copy.chunk = influence.chunk;
  if (influence.influences) copy.influences = std::make_shared<const InfluenceArray>(*influence.influences);
  return copy;
}

void FerroxInfluenceMesh::InitFromDefinitions(uint32_t count, const Brov::InfluenceDefinition* records,
                                              bool hardware, uint32_t chunkCount,
                                              Brov::GeometryChunk* const* chunks) {
  // The engine's set-up makes fresh arrays for a software level, so nothing is shared yet.
  Brov::InfluenceMesh::InitFromDefinitions(count, records, hardware);
  if (hardware) AssignMatrices(chunkCount, chunks);
}

void FerroxInfluenceMesh::InitFromLevels(uint32_t count, const FerroxBoneRecord* records, uint32_t levelCount,
                                         const Level* levels) {
  Allocate(count, levelCount);
  for (uint32_t i = 0; i < count; ++i) {
    const FerroxBoneRecord& b = records[i];
    InfluenceBone& r = GetRecord(i);
    r.name = b.name;
    r.parentName = b.parentName;
    r.restPosition = b.position;
    r.restOrientation.Set(b.rotation);
    for (uint32_t k = 0; k < levelCount; ++k) {
      r.levels[k].hardware = levels[k].hardware;
      // Hardware levels keep no lists, and a bone with fewer tables than levels simply has no
      // influence on the rest.
      if (levels[k].hardware || k >= b.tables.size()) continue;
      for (const Brov::InfluenceDefinition::Entry& entry : b.tables[k]) {
        ChunkInfluence ci;
        ci.chunk = entry.chunk;
        if (!entry.influences.empty()) ci.influences = std::make_shared<const InfluenceArray>(entry.influences);
        r.levels[k].chunks.push_back(std::move(ci));
      }
    }
  }
  // Done after the records are allocated and filled, because the chunks receive addresses inside
  // them.
  for (uint32_t k = 0; k < levelCount; ++k)
    if (levels[k].hardware) AssignMatrices(levels[k].chunkCount, levels[k].chunks);
  LinkHierarchy();
}

void FerroxInfluenceMesh::AssignMatrices(uint32_t chunkCount, Brov::GeometryChunk* const* chunks) {
  if (!chunks) return;
  for (uint32_t c = 0; c < chunkCount; ++c) {
    if (!chunks[c]) continue;
    // The matrix index is the record's index, so the order of the records must match the bone
    // numbers that the chunks use.
    for (uint32_t i = 0; i < GetRecordCount(); ++i) chunks[c]->AssignInfluenceMatrix(int(i), &GetRecord(i).skinning);
  }
}

void FerroxInfluenceMesh::CopyFrom(FerroxInfluenceMesh& dest) const {
  // The argument is the target and this object the source. The base class's copy may leave both
  // with the same lists, so each one in dest is then replaced by its own.
  Brov::InfluenceMesh::CopyFrom(dest);
  for (uint32_t i = 0; i < dest.GetRecordCount(); ++i)
    for (InfluenceLevel& level : dest.GetRecord(i).levels)
      for (ChunkInfluence& ci : level.chunks) ci = OwnCopy(ci);
}

bool FerroxInfluenceMesh::AddChunkInfluence(uint32_t record, uint32_t level, const ChunkInfluence& influence) {
  return AddInfluence(record, level, OwnCopy(influence));
}
