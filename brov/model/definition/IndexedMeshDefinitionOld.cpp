// The older mesh definition: its read-only view of the loaded chunks, materials, bones and
// attachment points, the front the resource calls, preparing the chunks, the skeleton, the
// weights of hardware-skinned chunks, bounds and saving.
#include "brov/model/ChunkItem.h"
#include "brov/model/IndexedMeshDefinitionOld.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "brov/base/Exception.h"
#include "brov/base/files/File.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/gfx/VertexElement.h"
#include "brov/model/IndexedMeshWriterOld.h"
#include "brov/model/MeshMaterialMaker.h"
#include "brov/model/OldMeshBoneTree.h"
#include "brov/model/OldMeshChunkHint.h"
#include "brov/model/OldMeshWeightPacker.h"
#include "brov/model/ParticleBone.h"

namespace Brov {

namespace {

// Copies count bytes of an item for every vertex of the chunk into out; zeros when absent.
void CopyItem(const GeometryChunk& chunk, int item, uint32_t count, StridedDestination out) {
  const ChunkItem at = ChunkItem::Of(chunk, item);
  // Sixteen zero bytes stand in for a missing item, so count must not go above 16; the callers
  // here ask for 12 or 8.
  static const uint8_t zeros[16] = {};
  for (uint32_t v = 0; v < chunk.GetNumVertices(); ++v) out.Put(v, at.base ? at.At(v) : zeros, count);
}

// The item of the set-th texture-coordinate set the chunk has, or VIT_UNDEFINED.
int TextureItem(const GeometryChunk& chunk, uint32_t set) {
  // The short circuit lets only sets that are present count down. With VIT_TEXTURE0 and
  // VIT_TEXTURE2 present and set 1, the first lowers set to 0, the absent VIT_TEXTURE1 leaves it
  // alone, and VIT_TEXTURE2 is returned.
  for (int item = VIT_TEXTURE0; item <= VIT_TEXTURE7; ++item)
    if (chunk.GetItemOffset(item, 0) >= 0 && set-- == 0) return item;
  return VIT_UNDEFINED;
}

PString Text(const String& text) { return PString(text.Text() ? text.Text() : ""); }

}  // namespace

IndexedMeshDefinitionOld::IndexedMeshDefinitionOld(const GeometryFlags& flags) {
  // The five option pairs; the distance limit of the levels is not the definition's business.
  buildFlags_ = flags;
  buildFlags_.lodDistanceLimit = 0.0f;
  buildFlags_.lodDistanceLimitSet = 0;
}

IndexedMeshDefinitionOld::~IndexedMeshDefinitionOld() {
  // CollectArrays gave the arrays the same chunks and materials as the vectors, so both sets have
  // to let go. The bone tree is a plain pointer owned by the definition and needs its own delete.
  chunkArray_.Release();
  materialArray_.Release();
  chunks_.clear();
  materials_.clear();
  delete rootBone_;
  rootBone_ = nullptr;
}

// ---- The read-only view

uint32_t IndexedMeshDefinitionOld::GetNumChunks() const { return static_cast<uint32_t>(chunks_.size()); }

uint32_t IndexedMeshDefinitionOld::GetNumVertices(uint32_t chunk) const { return chunks_[chunk]->GetNumVertices(); }

// Gives the chunk's index capacity, which is also the number of 16-bit values GetIndices copies,
// so a buffer sized by this call is large enough.
uint32_t IndexedMeshDefinitionOld::GetNumIndices(uint32_t chunk) const { return chunks_[chunk]->GetMaxIndices(); }

uint32_t IndexedMeshDefinitionOld::GetNumFaceNormals(uint32_t chunk) const {
  return chunks_[chunk]->GetNumFaceNormals();
}

// Counts the items present, not the highest one in use, so the sets are numbered from 0 to the
// result minus one in the way TextureItem looks them up, with gaps or without.
uint32_t IndexedMeshDefinitionOld::GetNumTextureSets(uint32_t chunk) const {
  uint32_t sets = 0;
  for (int item = VIT_TEXTURE0; item <= VIT_TEXTURE7; ++item)
    if (chunks_[chunk]->GetItemOffset(item, 0) >= 0) ++sets;
  return sets;
}

// Walks the bones and counts, per vertex, the records that name it in entries of this chunk; the
// highest count is the answer. If two bones name vertex 5 and one names vertex 6, the result is 2.
uint32_t IndexedMeshDefinitionOld::GetMaxInfluences(uint32_t chunk) const {
  const uint32_t vertices = chunks_[chunk]->GetNumVertices();
  std::vector<uint32_t> named;
  uint32_t most = 0;
  for (const InfluenceDefinition& bone : bones_)
    for (uint32_t e = 0; e < bone.EntryCount(); ++e) {
      const InfluenceDefinition::Entry& entry = bone.GetEntry(e);
      if (entry.chunk != chunk) continue;
      if (named.empty()) named.assign(vertices, 0);
      for (const InfluenceRecord& r : entry.influences)
        if (r.vertex < vertices) most = std::max(most, ++named[r.vertex]);
    }
  return most;
}

void IndexedMeshDefinitionOld::GetPositions(uint32_t chunk, StridedDestination out) const {
  CopyItem(*chunks_[chunk], VIT_POSITION, 12, out);
}

void IndexedMeshDefinitionOld::GetTextureCoordinates(uint32_t chunk, uint32_t set, StridedDestination out) const {
  CopyItem(*chunks_[chunk], TextureItem(*chunks_[chunk], set), 8, out);
}

void IndexedMeshDefinitionOld::GetIndices(uint32_t chunk, uint16_t* out) const {
  const GeometryChunk& c = *chunks_[chunk];
  if (c.GetMaxIndices() && c.GetIndexArray()) std::memcpy(out, c.GetIndexArray(), size_t(c.GetMaxIndices()) * 2);
}

int IndexedMeshDefinitionOld::GetGeometryType(uint32_t chunk) const {
  switch (chunks_[chunk]->GetFlags() & GeometryChunk::kPrimitiveMask) {
    case GeometryChunk::kTriangleList: return Material::GT_TRIANGLE_LIST;
    case GeometryChunk::kTriangleStrip: return Material::GT_TRIANGLE_STRIP;
    case GeometryChunk::kTriangleFan: return Material::GT_TRIANGLE_FAN;
    case GeometryChunk::kLineList: return Material::GT_LINE_LIST;
    case GeometryChunk::kLineStrip: return Material::GT_LINE_STRIP;
    default: return Material::GT_POINT_LIST;
  }
}

uint32_t IndexedMeshDefinitionOld::GetNumPrimitives(uint32_t chunk) const { return chunks_[chunk]->GetNumPrimitives(); }

void IndexedMeshDefinitionOld::GetNormals(uint32_t chunk, StridedDestination out) const {
  CopyItem(*chunks_[chunk], VIT_NORMAL, 12, out);
}

void IndexedMeshDefinitionOld::GetColours(uint32_t chunk, StridedDestination out, uint32_t defaultColour,
                                          bool primary) const {
  const GeometryChunk& c = *chunks_[chunk];
  const ChunkItem at = ChunkItem::Of(c, primary ? VIT_COLOR0 : VIT_COLOR1);
  for (uint32_t v = 0; v < c.GetNumVertices(); ++v)
    out.Put(v, at.base ? static_cast<const void*>(at.At(v)) : static_cast<const void*>(&defaultColour), 4);
}

void IndexedMeshDefinitionOld::GetFaceNormals(uint32_t chunk, float* out) const {
  const GeometryChunk& c = *chunks_[chunk];
  if (c.GetNumFaceNormals() && c.GetFaceNormalArray())
    std::memcpy(out, c.GetFaceNormalArray(), size_t(c.GetNumFaceNormals()) * 12);
}

// Materials are looked up by chunk number: the loader keeps materials_ in step with chunks_, also
// when it leaves out an empty chunk.
PString IndexedMeshDefinitionOld::GetMaterialName(uint32_t chunk) const { return materials_[chunk]->GetName(); }

const Material::TextureList& IndexedMeshDefinitionOld::GetMaterialTextures(uint32_t chunk) const {
  return materials_[chunk]->GetTextureList();
}

bool IndexedMeshDefinitionOld::IsTwoSided(uint32_t chunk) const { return materials_[chunk]->IsTwoSided(); }

float IndexedMeshDefinitionOld::GetOpacity(uint32_t chunk) const { return materials_[chunk]->GetOpacity(); }

void IndexedMeshDefinitionOld::GetDisplayMaterial(uint32_t chunk, DisplayMaterial& out) const {
  out = materials_[chunk]->GetDisplayMaterial();
}

uint32_t IndexedMeshDefinitionOld::GetNumMaterialProperties(uint32_t chunk) const {
  return materials_[chunk]->GetNumProperties();
}

// Part 0 is the property's name and every other part its value. The index is not checked, so it
// must be below GetNumMaterialProperties.
PString IndexedMeshDefinitionOld::GetMaterialProperty(uint32_t chunk, uint32_t index, uint32_t part) const {
  const Material::Property& p = materials_[chunk]->GetPropertyList()[index];
  return part == 0 ? p.name : p.value;
}

void IndexedMeshDefinitionOld::GetTextureTiling(const PString&, float&, float&) const {}

PString IndexedMeshDefinitionOld::GetBoneName(uint32_t bone) const { return Text(bones_[bone].name); }

PString IndexedMeshDefinitionOld::GetBoneParentName(uint32_t bone) const { return Text(bones_[bone].parentName); }

Quaternion IndexedMeshDefinitionOld::GetBoneOrientation(uint32_t bone) const {
  Quaternion q;
  q.Set(bones_[bone].rotation);
  return q;
}

uint32_t IndexedMeshDefinitionOld::GetBoneChunk(uint32_t bone, uint32_t entry) const {
  return bones_[bone].GetEntry(entry).chunk;
}

uint32_t IndexedMeshDefinitionOld::GetNumBoneInfluences(uint32_t bone, uint32_t entry) const {
  return static_cast<uint32_t>(bones_[bone].GetEntry(entry).influences.size());
}

void IndexedMeshDefinitionOld::GetBoneInfluences(uint32_t bone, uint32_t entry, BoneInfluence* out) const {
  for (const InfluenceRecord& r : bones_[bone].GetEntry(entry).influences) {
    out->vertex = r.vertex;
    out->weight = r.weight;
    out->offset[0] = r.offset.x;
    out->offset[1] = r.offset.y;
    out->offset[2] = r.offset.z;
    ++out;
  }
}

Quaternion IndexedMeshDefinitionOld::GetAttachmentOrientation(uint32_t point) const {
  Quaternion q;
  q.Set(attachments_[point].rotation);
  return q;
}

// ---- Front, preparing, saving

uint32_t IndexedMeshDefinitionOld::Load(RenderKernel* kernel, GeometryBaseResource* resource, const char* name) {
  Display* display = kernel ? kernel->GetDisplay() : nullptr;
  displayHasVertexPrograms_ = display && display->HasCapability(Display::D_HW_VERTEX_PROCESSING);
  // Without a display the fallback is all bits set, opaque white; the loader writes this colour to
  // vertices for which the file stores none.
  const uint32_t colour = display ? display->GetVertexColor() : 0xFFFFFFFFu;
  return Load(display, MeshMaterialMaker::Get(), resource, name, colour);
}

// One chunk's failure does not end the loop: the rest still get their buffers, and the error is
// reported at the end. Without a display there is nothing to create and the call succeeds.
uint32_t IndexedMeshDefinitionOld::PrepareChunks(Display* display) {
  if (!display) return RES_MESH_OK;
  uint32_t result = RES_MESH_OK;
  for (AutoReference<GeometryChunk>& chunk : chunks_)
    if (chunk.IsValid() && !chunk->CreateStaticBuffers(display, true)) result = RES_FAIL_CHUNK_CREATE;
  return result;
}

uint32_t IndexedMeshDefinitionOld::Save(File& file) {
  IndexedMeshWriterOld writer;
  try {
    if (!writer.WriteFile(*this, file)) return RES_UNKNOWN;
  } catch (const FileEx&) {
    return RES_UNKNOWN;
  }
  return RES_MESH_OK;
}

uint32_t IndexedMeshDefinitionOld::SaveBody(File& file) {
  IndexedMeshWriterOld writer;
  try {
    if (!writer.WriteBody(*this, file)) return RES_UNKNOWN;
  } catch (const FileEx&) {
    return RES_UNKNOWN;
  }
  return RES_MESH_OK;
}

// ---- After loading

uint32_t IndexedMeshDefinitionOld::BuildBoneTree() {
  // A file with a stored skeleton has its tree made by ReadBone and adds nothing to bones_, so
  // that tree is left alone here.
  if (bones_.empty()) return RES_MESH_OK;
  std::vector<OldMeshBoneTree::Record> records(bones_.size());
  for (size_t i = 0; i < bones_.size(); ++i) {
    records[i].name = Text(bones_[i].name);
    records[i].parentName = Text(bones_[i].parentName);
    records[i].position = bones_[i].position;
    records[i].orientation.Set(bones_[i].rotation);
  }
  ParticleBone* root = nullptr;
  if (OldMeshBoneTree::Build(records, root) != OldMeshBoneTree::RES_OK) return RES_FILE_FORMAT_ERROR;
  if (!root) return RES_MESH_OK;  // no parentless record: the skeleton stays as it was
  // The old tree goes only once a new root is in hand, so a failed build leaves rootBone_ as it
  // was.
  delete rootBone_;
  rootBone_ = root;
  return RES_MESH_OK;
}

// Turns the per-bone influence records into weights and indices held in the vertices, asking the
// chunk for a matrix slot for each bone entry that passes the checks. It needs both the chunks and
// bones_, so FinishLoad runs it after all reading is done.
void IndexedMeshDefinitionOld::AssignHardwareWeights() {
  for (uint32_t b = 0; b < bones_.size(); ++b) {
    const InfluenceDefinition& bone = bones_[b];
    for (uint32_t e = 0; e < bone.EntryCount(); ++e) {
      const InfluenceDefinition::Entry& entry = bone.GetEntry(e);
      const uint32_t count = static_cast<uint32_t>(entry.influences.size());
      // Chunk numbers are copied from the file as they are, so the range is tested here before
      // chunks_ is indexed.
      if (count == 0 || entry.chunk >= chunks_.size() || !chunks_[entry.chunk].IsValid()) continue;
      GeometryChunk& chunk = *chunks_[entry.chunk];
      const uint32_t vertices = chunk.GetNumVertices();
      // The whole entry is passed over when it holds more records than the chunk has vertices; a
      // single record out of range is skipped further down.
      if ((chunk.GetFlags() & GeometryChunk::kNoInfluenceMatrices) || count > vertices) continue;
      const ChunkItem index = ChunkItem::Of(chunk, VIT_WEIGHTINDEX);
      ChunkItem weights;
      uint32_t positions = 0;
      bool bytes = false;
      // Byte weights are preferred and offer four positions. Failing that, the first float item
      // found sets the number: VIT_WEIGHTS3 gives 3.
      if ((weights = ChunkItem::Of(chunk, VIT_WEIGHTS4B)).base) {
        bytes = true;
        positions = 4;
      } else {
        for (int item = VIT_WEIGHTS1; item <= VIT_WEIGHTS4 && !weights.base; ++item)
          if ((weights = ChunkItem::Of(chunk, item)).base) positions = uint32_t(item - VIT_WEIGHTS1 + 1);
      }
      if (!index.base || !weights.base) continue;
      const int slot = chunk.AddInfluenceMatrix(static_cast<int>(b));
      // A weight-index byte names three constants per slot below the free mark.
      if (slot < 0 || static_cast<uint32_t>(slot) > OldMeshChunkHint::kMaxMatrices) continue;
      for (const InfluenceRecord& r : entry.influences) {
        if (r.vertex >= vertices) continue;
        OldMeshWeightPacker::Weights w;
        w.count = positions;
        if (bytes)
          w.bytes = weights.At(r.vertex);
        else
          w.floats = reinterpret_cast<float*>(weights.At(r.vertex));
        OldMeshWeightPacker::Place(index.At(r.vertex), w, static_cast<uint32_t>(slot), r.weight);
      }
      chunk.SetVertexDataDirty(true, 0, -2);
    }
  }
}

// Gives each vertex a neutral state: full weight in one position, none in the others and all
// indices 0. It runs before AssignHardwareWeights, so vertices that no influence reaches keep
// these values.
void IndexedMeshDefinitionOld::ResetHardwareWeights(GeometryChunk& chunk, uint32_t weightsPerVertex) const {
  const ChunkItem index = ChunkItem::Of(chunk, VIT_WEIGHTINDEX);
  // Float weights need hardware skinning and an option that is both given and on; otherwise only
  // the byte item is written.
  const bool floats = hardwareSkinning_ && buildFlags_.hardwareAnimationFloatPrecisionSet &&
                      buildFlags_.hardwareAnimationFloatPrecision;
  const uint32_t vertices = chunk.GetNumVertices();
  if (floats) {
    // The float item of the stored weight count, else the one the chunk was made with.
    uint32_t n = std::clamp<uint32_t>(weightsPerVertex, 1, 4);
    ChunkItem weights = ChunkItem::Of(chunk, VIT_WEIGHTS1 + static_cast<int>(n) - 1);
    // When the wanted item is absent, the first one present is taken and n follows it, so the copy
    // stays within the item: with VIT_WEIGHTS2 it writes 8 bytes.
    for (int item = VIT_WEIGHTS1; item <= VIT_WEIGHTS4 && !weights.base; ++item)
      if ((weights = ChunkItem::Of(chunk, item)).base) n = uint32_t(item - VIT_WEIGHTS1 + 1);
    const float neutral[4] = {1, 0, 0, 0};
    for (uint32_t v = 0; v < vertices; ++v)
      if (weights.base) std::memcpy(weights.At(v), neutral, n * sizeof(float));
  } else {
    const ChunkItem weights = ChunkItem::Of(chunk, VIT_WEIGHTS4B);
    // One byte of 255 and three of 0 add up to a full weight; on a little-endian machine the full
    // byte is the fourth in memory.
    const uint32_t neutral = 0xFF000000u;
    for (uint32_t v = 0; v < vertices; ++v)
      if (weights.base) std::memcpy(weights.At(v), &neutral, 4);
  }
  if (index.base)
    for (uint32_t v = 0; v < vertices; ++v) std::memset(index.At(v), 0, 4);
}

// Starts from zero and uses the chunks' own counts. Their vertex counts may be larger than the
// file's, as CreateChunk refuses only smaller ones.
void IndexedMeshDefinitionOld::SumTotals() {
  totalVertices_ = totalPrimitives_ = 0;
  for (const AutoReference<GeometryChunk>& chunk : chunks_) {
    totalVertices_ += chunk->GetNumVertices();
    totalPrimitives_ += chunk->GetNumPrimitives();
  }
}

void IndexedMeshDefinitionOld::ComputeBounds() {
  // The box starts inside out so that the first vertex sets both corners. Vertices (1,5,-2) and
  // (3,-1,0) give the corners (1,-1,-2) and (3,5,0).
  Vector3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  for (const AutoReference<GeometryChunk>& chunk : chunks_) {
    const ChunkItem at = ChunkItem::Of(*chunk, VIT_POSITION);
    if (!at.base) continue;
    for (uint32_t v = 0; v < chunk->GetNumVertices(); ++v) {
      float p[3];
      std::memcpy(p, at.At(v), 12);
      lo = Vector3(std::min(lo.x, p[0]), std::min(lo.y, p[1]), std::min(lo.z, p[2]));
      hi = Vector3(std::max(hi.x, p[0]), std::max(hi.y, p[1]), std::max(hi.z, p[2]));
    }
  }
  // Still at the start value means that no position was seen; such a mesh gets a zero box at the
  // origin instead of an inverted one.
  if (lo.x == FLT_MAX) lo = hi = Vector3(0, 0, 0);
  boundsMin_ = lo;
  boundsMax_ = hi;
}

// Mirrors the two vectors into the reference arrays. It runs last, when dropped chunks are gone
// and the indices are final.
void IndexedMeshDefinitionOld::CollectArrays() {
  const uint32_t n = static_cast<uint32_t>(chunks_.size());
  chunkArray_.Reallocate(n);
  materialArray_.Reallocate(n);
  for (uint32_t i = 0; i < n; ++i) {
    chunkArray_.Append() = chunks_[i];
    // A slot is appended even without a material, so that both arrays keep the same length and
    // numbering.
    AutoReference<Material>& material = materialArray_.Append();
    if (i < materials_.size()) material = materials_[i];
  }
}

}  // namespace Brov
