/*
 * Skins mesh chunks from a skeleton. Records, one per bone, form a tree linked by parent names;
 * BindSkeleton ties them to live bones and stores the inverse bind matrices, and Update then walks
 * the tree from root_. With hardware skinning that walk only refreshes the skinning matrices that
 * AssignMatrices hands to the chunks; otherwise the positions are cleared and built up again from
 * weighted vertices. The remaining methods carry bones and influences from one mesh to another,
 * matching records by name.
 */
#include "brov/model/InfluenceMesh.h"

#include <algorithm>
#include <unordered_set>

#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/VertexElement.h"
#include "brov/model/ParticleBone.h"
#include "brov/scene/Particle.h"

namespace Brov {

namespace {

Matrix4 Identity() {
  Matrix4 m;
  m.SetIdentity();
  return m;
}

// Rotation, then translation, as one row-vector matrix.
Matrix4 Local(const Quaternion& q, const Vector3& t) {
  Matrix4 m;
  q.ToMatrix4(m, false);
  m.m[12] = t.x;
  m.m[13] = t.y;
  m.m[14] = t.z;
  return m;
}

// The bone's scale when it is a bone whose scale is not the unit.
const ParticleBone* ScaledBone(const Particle* p) {
  // The id test is what makes the cast below valid. Null for a unit scale lets the walk leave out
  // a multiplication.
  if (!p || p->GetID() != ParticleBone::kTypeId) return nullptr;
  const auto* bone = static_cast<const ParticleBone*>(p);
  return bone->IsUnitScale() ? nullptr : bone;
}

Matrix4 Scale(const Vector3& s) {
  Matrix4 m = Identity();
  m.m[0] = s.x;
  m.m[5] = s.y;
  m.m[10] = s.z;
  return m;
}

}  // namespace

InfluenceMesh::InfluenceMesh() = default;

InfluenceMesh::~InfluenceMesh() = default;

InfluenceMesh::InfluenceBone* InfluenceMesh::GetRootRecord() const { return root_; }

// Starts over with count blank records, the first serving as root until LinkHierarchy or SetRoot
// picks another. Each record is allocated on its own, so root_ and the child links do not depend
// on where the vector keeps its elements.
void InfluenceMesh::Allocate(uint32_t count, uint32_t levels) {
  records_.clear();
  stamps_.clear();
  root_ = nullptr;
  if (count == 0) return;
  records_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    records_.push_back(std::make_unique<InfluenceBone>());
    records_.back()->levels.resize(levels);
  }
  root_ = records_[0].get();
  stamps_.assign(levels, 0);
}

void InfluenceMesh::InitFromDefinitions(uint32_t count, const InfluenceDefinition* definitions, bool hardware) {
  Allocate(count, 1);
  for (uint32_t i = 0; i < count; ++i) {
    const InfluenceDefinition& d = definitions[i];
    InfluenceBone& r = *records_[i];
    r.name = d.name.Text();
    r.parentName = d.parentName.Text();
    r.restPosition = d.position;
    r.restOrientation.Set(d.rotation);
    r.levels[0].hardware = hardware;
    // With hardware skinning Update computes matrices only, so the vertex lists are not kept.
    if (hardware) continue;
    for (uint32_t e = 0; e < d.EntryCount(); ++e) {
      const InfluenceDefinition::Entry& entry = d.GetEntry(e);
      ChunkInfluence ci;
      ci.chunk = entry.chunk;
      if (!entry.influences.empty()) ci.influences = std::make_shared<const InfluenceArray>(entry.influences);
      r.levels[0].chunks.push_back(std::move(ci));
    }
  }
  LinkHierarchy();
}

InfluenceMesh::InfluenceBone* InfluenceMesh::FindRecord(const PString& name) const {
  for (const auto& r : records_)
    if (r->name == name) return r.get();
  return nullptr;
}

// Rebuilds the child links from the names. A record without a parent name becomes the root, the
// last such one winning; if there is none, root_ keeps its earlier value. Of several possible
// parents with the same name the first is used. A record naming an unknown parent is nobody's
// child, so a walk from the root does not reach it.
void InfluenceMesh::LinkHierarchy() {
  for (auto& r : records_) r->children.clear();
  for (auto& r : records_) {
    if (r->parentName.Length() == 0) {
      root_ = r.get();
      continue;
    }
    for (auto& p : records_)
      if (p != r && p->name == r->parentName) {
        p->children.push_back(r.get());
        break;
      }
  }
}

// Later walks cover this record and its descendants only. An index past the end changes nothing,
// and LinkHierarchy may replace the choice.
void InfluenceMesh::SetRoot(uint32_t index) {
  if (index < records_.size()) root_ = records_[index].get();
}

// The pose the skeleton has at this call becomes the bind pose, so call it before the bones are
// moved. Records without a matching bone, and all of them when root is null, follow their rest
// pose instead.
void InfluenceMesh::BindSkeleton(Particle* root) {
  skeleton_ = root;
  for (auto& r : records_) {
    if (!root)
      r->bone = nullptr;
    else
      r->bone = root->GetName() == r->name ? root : root->FindByName(r->name);
  }
  WalkRecords(Walk::kBindPose, 0, nullptr, 0);
}

// Appends without looking for an earlier entry of the same chunk; false means that the record or
// level is out of range.
bool InfluenceMesh::AddInfluence(uint32_t record, uint32_t level, const ChunkInfluence& influence) {
  if (record >= records_.size() || level >= records_[record]->levels.size()) return false;
  records_[record]->levels[level].chunks.push_back(influence);
  return true;
}

// Copies out of this mesh into dest. The copied child pointers would lead back to this mesh's
// records, so they are cleared and LinkHierarchy builds new ones within dest. Zeroed stamps keep
// dest from taking its first update as already done.
void InfluenceMesh::CopyFrom(InfluenceMesh& dest) const {
  dest.records_.clear();
  dest.root_ = nullptr;
  dest.records_.reserve(records_.size());
  for (const auto& r : records_) {
    auto copy = std::make_unique<InfluenceBone>(*r);
    copy->children.clear();
    dest.records_.push_back(std::move(copy));
  }
  if (!dest.records_.empty()) dest.root_ = dest.records_[0].get();
  dest.LinkHierarchy();
  dest.stamps_.assign(stamps_.size(), 0);
}

// A chunk knows each matrix by the record's place in records_, the same numbering that
// MapChunkBones passes to AddInfluenceMatrix.
void InfluenceMesh::AssignMatrices(uint32_t chunkCount, GeometryChunk* const* chunks) {
  for (uint32_t c = 0; c < chunkCount; ++c) {
    GeometryChunk* chunk = chunks[c];
    if (!chunk || (chunk->GetFlags() & GeometryChunk::kNoInfluenceMatrices)) continue;
    for (uint32_t i = 0; i < records_.size(); ++i) chunk->AssignInfluenceMatrix(int(i), &records_[i]->skinning);
  }
}

// Goes depth first with a stack, each parent's matrix travelling beside its child. The kind of
// walk decides what becomes of a record's matrix: kBindPose stores it and its inverse, kMatrices
// writes the skinning matrix, and kVertices adds to the chunk positions.
void InfluenceMesh::WalkRecords(Walk walk, uint32_t chunkCount, GeometryChunk* const* chunks, uint32_t level) {
  if (!root_) return;
  // Each record once, even when a chosen root lies on a loop of parent names.
  std::unordered_set<const InfluenceBone*> seen;
  std::vector<std::pair<InfluenceBone*, Matrix4>> stack;
  stack.push_back({root_, Identity()});
  while (!stack.empty()) {
    auto [r, parent] = stack.back();
    stack.pop_back();
    if (!seen.insert(r).second) continue;
    Matrix4 m = parent;
    if (r->bone)
      m *= Local(r->bone->GetOrientation(), r->bone->GetPosition());
    else
      m *= Local(r->restOrientation, r->restPosition);
    // Children see neither the scale nor the inverse bind matrix of their parent.
    for (auto it = r->children.rbegin(); it != r->children.rend(); ++it) stack.push_back({*it, m});
    switch (walk) {
      case Walk::kBindPose:
        r->skinning = m;
        if (r->bone) {
          r->inverseBind = m;
          r->inverseBind.Invert();
        }
        break;
      case Walk::kMatrices:
        if (r->bone) {
          if (const ParticleBone* b = ScaledBone(r->bone)) m *= Scale(b->GetScale());
          m *= r->inverseBind;
        }
        r->skinning = m;
        break;
      case Walk::kVertices: {
        if (const ParticleBone* b = ScaledBone(r->bone)) m *= Scale(b->GetScale());
        if (level >= r->levels.size()) break;
        for (const ChunkInfluence& ci : r->levels[level].chunks) {
          if (ci.chunk >= chunkCount || !chunks[ci.chunk] || !ci.influences) continue;
          GeometryChunk* chunk = chunks[ci.chunk];
          WritableVertexItemPtr<Vector3> positions = chunk->GetVector3Ptr(VIT_POSITION, 0);
          if (!positions.GetAddress()) continue;
          const uint32_t vertices = chunk->GetNumVertices();
          // Influences add up: starting from zero, weight 0.75 on a point at x = 4 and weight 0.25
          // on one at x = 8 give 3 + 2 = 5. The offsets are relative to the bone already, so no
          // inverse bind matrix comes in here.
          for (const InfluenceRecord& inf : *ci.influences) {
            if (inf.vertex >= vertices) continue;
            Vector3& p = positions[inf.vertex];
            p = p + (inf.offset * m) * inf.weight;
          }
          chunk->SetVertexDataDirty(true, 0, chunk->GetItemStream(VIT_POSITION, 0));
        }
        break;
      }
    }
  }
}

// Has to run before a kVertices walk, which only adds to the positions it finds.
void InfluenceMesh::ClearPositions(uint32_t chunkCount, GeometryChunk* const* chunks, uint32_t level) {
  if (records_.empty()) return;
  const InfluenceBone& first = *records_[0];
  // The first record's flag speaks for the whole level, and under hardware skinning the stored
  // positions must stay as they are.
  if (level < first.levels.size() && first.levels[level].hardware) return;
  // Only chunks some record skins at this level: a rigid chunk keeps its vertices.
  std::vector<uint8_t> listed(chunkCount, 0);
  for (const auto& r : records_)
    if (level < r->levels.size())
      for (const ChunkInfluence& ci : r->levels[level].chunks)
        if (ci.chunk < chunkCount) listed[ci.chunk] = 1;
  for (uint32_t c = 0; c < chunkCount; ++c) {
    if (!listed[c] || !chunks[c]) continue;
    WritableVertexItemPtr<Vector3> positions = chunks[c]->GetVector3Ptr(VIT_POSITION, 0);
    if (!positions.GetAddress()) continue;
    for (uint32_t v = 0; v < chunks[c]->GetNumVertices(); ++v) positions[v] = Vector3(0, 0, 0);
  }
}

// Does the work once per level and stamp: a second call with stamp 7 at level 1 returns at once,
// while level 2 with stamp 7 still runs. Stamp 0 is never taken as already done.
void InfluenceMesh::Update(uint32_t chunkCount, GeometryChunk* const* chunks, uint32_t stamp, uint32_t level) {
  if (records_.empty()) return;
  if (level >= stamps_.size()) stamps_.resize(size_t(level) + 1, 0);
  if (stamp != 0 && stamps_[level] == stamp) return;
  stamps_[level] = stamp;
  const InfluenceBone& first = *records_[0];
  if (level < first.levels.size() && first.levels[level].hardware) {
    WalkRecords(Walk::kMatrices, chunkCount, chunks, level);
    return;
  }
  ClearPositions(chunkCount, chunks, level);
  WalkRecords(Walk::kVertices, chunkCount, chunks, level);
}

// Replaces each record index of source in bones by what AddInfluenceMatrix returns for the record
// of the same name in this mesh. On false, the entries before the failing one are already
// replaced, so the list mixes both kinds.
bool InfluenceMesh::MapChunkBones(GeometryChunk* chunk, const InfluenceMesh& source, std::vector<int>& bones, bool reset) {
  if (reset) chunk->ResetMatrixArray();
  for (int& b : bones) {
    if (b < 0 || size_t(b) >= source.records_.size()) return false;
    const PString& name = source.records_[size_t(b)]->name;
    int index = -1;
    for (size_t i = 0; i < records_.size(); ++i)
      if (records_[i]->name == name) {
        index = int(i);
        break;
      }
    if (index < 0) return false;
    b = chunk->AddInfluenceMatrix(index);
  }
  return true;
}

// Rewrites the weight indices from firstVertex on; earlier vertices keep theirs. Each of the four
// bytes holds a slot times 3: byte 6 is slot 2, and with remap[2] = 5 it becomes 15. Slot 85 gives
// 255, the largest value a byte can hold.
bool InfluenceMesh::RemapWeightIndices(GeometryChunk* chunk, uint32_t firstVertex, const std::vector<int>& remap) {
  WritableVertexItemPtr<uint32_t> indices = chunk->GetDWordPtr(VIT_WEIGHTINDEX, 0);
  if (!indices.GetAddress() || firstVertex >= chunk->GetNumVertices()) return false;
  const uint32_t slots = chunk->GetNumInfluenceMatrices();
  for (uint32_t v = firstVertex; v < chunk->GetNumVertices(); ++v) {
    uint32_t word = indices[v];
    for (int k = 0; k < 4; ++k) {
      const uint32_t slot = ((word >> (8 * k)) & 0xFF) / 3;
      // A slot out of range ends the work on this vertex: bytes already changed are stored, the
      // rest stay as they were.
      if (slot >= slots || slot >= remap.size()) break;
      const uint32_t value = (static_cast<uint32_t>(remap[slot]) * 3) & 0xFF;
      word = (word & ~(0xFFu << (8 * k))) | (value << (8 * k));
    }
    indices[v] = word;
  }
  return true;
}

bool InfluenceMesh::CopyChunkInfluences(uint32_t sourceChunk, uint32_t sourceLevel, uint32_t chunk, uint32_t level,
                                        const InfluenceMesh& source) {
  return MergeChunkInfluences(sourceChunk, sourceLevel, chunk, level, source, 0xFFFFFFFFu);
}

// Brings the influences of one source chunk under a chunk of this mesh. When merging, the offset
// moves the vertex numbers: with offset 100, source vertex 3 becomes 103. A source record with no
// namesake here ends it with false, and what was added before that stays.
bool InfluenceMesh::MergeChunkInfluences(uint32_t sourceChunk, uint32_t sourceLevel, uint32_t chunk, uint32_t level,
                                         const InfluenceMesh& source, uint32_t vertexOffset) {
  // The offset 0xFFFFFFFF stands for a copy sharing the source's arrays.
  const bool share = vertexOffset == 0xFFFFFFFFu;
  for (const auto& r : source.records_) {
    if (sourceLevel >= r->levels.size()) continue;
    for (const ChunkInfluence& ci : r->levels[sourceLevel].chunks) {
      if (ci.chunk != sourceChunk) continue;
      InfluenceBone* mine = FindRecord(r->name);
      if (!mine) return false;
      const uint32_t index = static_cast<uint32_t>(
          std::find_if(records_.begin(), records_.end(), [&](const auto& p) { return p.get() == mine; }) -
          records_.begin());
      if (share) {
        ChunkInfluence copy = ci;
        copy.chunk = chunk;
        if (!AddInfluence(index, level, copy)) return false;
        continue;
      }
      if (level >= mine->levels.size()) return false;
      auto merged = std::make_shared<InfluenceArray>();
      ChunkInfluence* existing = nullptr;
      for (ChunkInfluence& own : mine->levels[level].chunks)
        if (own.chunk == chunk) {
          existing = &own;
          break;
        }
      // The arrays are const and may be shared with another mesh, so a new one is filled from the
      // old and put in its place, and the old one is left unchanged.
      if (existing && existing->influences) *merged = *existing->influences;
      if (ci.influences)
        for (InfluenceRecord inf : *ci.influences) {
          inf.vertex += vertexOffset;
          merged->push_back(inf);
        }
      if (existing) {
        existing->influences = std::move(merged);
      } else {
        ChunkInfluence added;
        added.chunk = chunk;
        added.influences = std::move(merged);
        if (!AddInfluence(index, level, added)) return false;
      }
    }
  }
  return true;
}

}  // namespace Brov
