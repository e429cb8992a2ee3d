// The queries the mesh definitions and the animation loader read a built description with.
#include <algorithm>
#include <cstring>

#include "brov/base/ConfigData.h"
#include "brov/model/GeometryConfigData.h"

namespace Brov {

namespace {

// A component clamped to [0, 1] (not a number gives 0), times 255, truncated.
uint32_t ColourByte(float x) {
  // The test is written as a negation so that a NaN, for which every comparison is false, lands in
  // the zero branch; converting a NaN to an integer would be undefined. A value of 0.5 becomes
  // 127.5 and is stored as 127.
  const float c = !(x > 0.0f) ? 0.0f : (x > 1.0f ? 1.0f : x);
  return static_cast<uint32_t>(c * 255.0f);
}

}  // namespace

// The index i counts within the chunk, and order_ leads from the chunk-ordered position to the
// entry in vertices_. With firstVertex 100 and i 2, the vertex is vertices_[order_[102]]. Nothing
// is range-checked, so i must stay below the chunk's vertexCount.
const GeometryConfigData::Vertex& GeometryConfigData::OrderedVertex(uint32_t chunk, uint32_t i) const {
  return vertices_[order_[chunks_[chunk].firstVertex + i]];
}

// A bone may hold more keys than the animation has frames, or fewer, and the smaller number
// counts. GetBoneKeys and GetBoneScaleKeys loop to this same number, so a caller must size its
// buffers with it.
uint32_t GeometryConfigData::GetNumBoneKeys(uint32_t bone) const {
  return static_cast<uint32_t>(std::min<size_t>(bones_[bone].keys.size(), animation_.frameCount));
}

Vector3 GeometryConfigData::GetPosition() const { return position_; }
Quaternion GeometryConfigData::GetOrientation() const { return orientation_; }
uint32_t GeometryConfigData::GetMaxVertices() const { return static_cast<uint32_t>(vertices_.size()); }

// The last chunk is left out of the count when it uses the last material in the list. It stays in
// chunks_, only the number reported is one lower. The test for n != 0 must come first, because
// back() on an empty vector is undefined.
uint32_t GeometryConfigData::GetNumChunks() const {
  const uint32_t n = static_cast<uint32_t>(chunks_.size());
  return n != 0 && chunks_.back().material == materials_.size() - 1 ? n - 1 : n;
}

uint32_t GeometryConfigData::GetMaxVertexInfluences() const { return maxVertexInfluences_; }
uint32_t GeometryConfigData::GetMaxChunkBones() const { return maxChunkBones_; }
uint32_t GeometryConfigData::GetReserved0() const { return 0; }
uint32_t GeometryConfigData::GetNumFaces(uint32_t chunk) const { return chunks_[chunk].indexCount / 3; }
uint32_t GeometryConfigData::GetNumVertices(uint32_t chunk) const { return chunks_[chunk].vertexCount; }
uint32_t GeometryConfigData::GetNumIndices(uint32_t chunk) const { return chunks_[chunk].indexCount; }

// There is one normal per triangle, so a chunk of 36 indices with face normals reports 12.
uint32_t GeometryConfigData::GetNumFaceNormals(uint32_t chunk) const {
  return chunks_[chunk].hasFaceNormals ? chunks_[chunk].indexCount / 3 : 0;
}

// The stored count is signed, and a negative one is reported as no sets rather than wrapping to a
// huge unsigned number.
uint32_t GeometryConfigData::GetNumTextureSets(uint32_t chunk) const {
  return chunks_[chunk].textureSets < 0 ? 0 : uint32_t(chunks_[chunk].textureSets);
}

uint32_t GeometryConfigData::GetMaxInfluences(uint32_t chunk) const { return chunks_[chunk].maxInfluences; }

// Vertex i of the chunk goes to element i of the destination, in the same order GetNormals,
// GetTextureCoordinates and GetColours use, so the separate streams line up.
void GeometryConfigData::GetPositions(uint32_t chunk, StridedDestination out) const {
  for (uint32_t i = 0; i < chunks_[chunk].vertexCount; ++i) out.Put(i, &OrderedVertex(chunk, i).position, 12);
}

void GeometryConfigData::GetNormals(uint32_t chunk, StridedDestination out) const {
  for (uint32_t i = 0; i < chunks_[chunk].vertexCount; ++i) out.Put(i, &OrderedVertex(chunk, i).normal, 12);
}

void GeometryConfigData::GetTextureCoordinates(uint32_t chunk, uint32_t k, StridedDestination out) const {
  const Chunk& c = chunks_[chunk];
  // An empty chunk has no first vertex to probe, and its firstVertex may lie past the end of
  // order_.
  if (c.vertexCount == 0) return;
  // The k-th set that holds coordinates at the chunk's first vertex.
  const size_t first = order_[c.firstVertex];
  int32_t set = -1;
  // k is counted down only at sets that hold coordinates, since the decrement is reached only when
  // the first condition holds. If sets 0 and 2 are filled, k = 1 passes set 0, skips set 1 and
  // picks set 2.
  for (uint32_t s = 0; s < textureSets_; ++s)
    if (coordinates_[s][2 * first] != kNoCoordinate && k-- == 0) {
      set = int32_t(s);
      break;
    }
  // With fewer than k + 1 filled sets the destination is left untouched.
  if (set < 0) return;
  const std::vector<float>& uv = coordinates_[set];
  const Material& m = materials_[c.material];
  const Texture* tx = m.primaryTexture >= 0 ? &textures_[size_t(m.primaryTexture)] : nullptr;
  for (uint32_t i = 0; i < c.vertexCount; ++i) {
    const size_t v = order_[c.firstVertex + i];
    float pair[2] = {uv[2 * v], uv[2 * v + 1]};
    if (tx) {
      // Rotation and tiling turn and scale about the texture centre (0.5, 0.5), not the corner.
      // Without rotation, a u of 0.75 with a tiling of 2 gives 0.25 * 2 + 0.5 = 1.0.
      const float du = pair[0] - 0.5f, dv = pair[1] - 0.5f;
      const float* r = tx->rotation;
      float u, w;
      // A first matrix element of exactly 1 is taken to mean no rotation, and the matrix product
      // is skipped.
      if (r[0] != 1.0f) {
        u = (du * r[0] + dv * r[1]) * tx->uTiling + 0.5f;
        w = (du * r[2] + dv * r[3]) * tx->vTiling + 0.5f;
      } else {
        u = du * tx->uTiling + 0.5f;
        w = dv * tx->vTiling + 0.5f;
      }
      // The texture offsets enter only in this branch, scaled by the tiling, before the result is
      // squeezed into the crop window. With offset 0.1, tiling 2, u 0.5, width 0.5 and crop offset
      // 0.25, u becomes (0.2 + 0.5) * 0.5 + 0.25 = 0.6.
      if (tx->crop && tx->cropModeCrop) {
        u = (tx->uOffset * tx->uTiling + u) * tx->cropUWidth + tx->cropUOffset;
        w = (tx->vOffset * tx->vTiling + w) * tx->cropVHeight + tx->cropVOffset;
      }
      pair[0] = u;
      pair[1] = w;
    }
    out.Put(i, pair, 8);
  }
}

template <typename Visit>
void GeometryConfigData::ForChunkFaces(const Chunk& c, Visit visit) const {
  // The faces of the chunk's material in their order, up to the chunk's count: from the list
  // BuildChunks made, or from all the faces when they changed since.
  uint32_t written = 0;
  // The list is used only if it is as long as the face array and has an end mark for this
  // material. The sum is done in size_t so that the largest material number cannot wrap to 0. With
  // faceStart_ {0, 4, 9}, material 1 covers entries 4 to 8.
  if (faceOrder_.size() == faces_.size() && c.material + size_t(1) < faceStart_.size()) {
    // Stopping at indexCount keeps the visitors within buffers sized by GetNumIndices, even if the
    // material has more faces than the chunk recorded.
    for (uint32_t i = faceStart_[c.material]; i < faceStart_[c.material + 1] && written < c.indexCount; ++i) {
      visit(faces_[faceOrder_[i]]);
      written += 3;
    }
    return;
  }
  // The slow path scans the whole array. A face's chunk field is compared with the material
  // number, not with the position of the chunk in chunks_.
  for (size_t f = 0; f < faces_.size() && written < c.indexCount; ++f) {
    if (faces_[f].chunk != c.material) continue;
    visit(faces_[f]);
    written += 3;
  }
}

// The caller provides room for GetNumIndices entries. remap_ gives a face corner its position in
// the chunk-ordered vertices, and taking off firstVertex makes it relative to the chunk: position
// 105 in a chunk starting at 100 is written as 5.
void GeometryConfigData::GetIndices(uint32_t chunk, uint16_t* out) const {
  const Chunk& c = chunks_[chunk];
  ForChunkFaces(c, [&](const Face& face) {
    for (int k = 0; k < 3; ++k) *out++ = static_cast<uint16_t>(remap_[face.vertex[k]] - c.firstVertex);
  });
}

// Walks the faces exactly as GetIndices does, so normal n belongs to triangle n. It does not look
// at hasFaceNormals, so ask GetNumFaceNormals first; the buffer needs three floats per face.
void GeometryConfigData::GetFaceNormals(uint32_t chunk, float* out) const {
  ForChunkFaces(chunks_[chunk], [&](const Face& face) {
    std::memcpy(out, &face.normal, 12);
    out += 3;
  });
}

void GeometryConfigData::GetColours(uint32_t chunk, StridedDestination out, uint32_t defaultColour, bool diffuse) const {
  const Chunk& c = chunks_[chunk];
  const bool hasColour = diffuse ? c.hasDiffuse : c.hasSecondary;
  const bool hasAlpha = diffuse ? c.hasDiffuseAlpha : c.hasSecondaryAlpha;
  for (uint32_t i = 0; i < c.vertexCount; ++i) {
    uint32_t packed;
    // A chunk without diffuse colours gets the caller's default for each vertex, and one without
    // secondary colours gets zero in all four bytes, alpha included.
    if (!hasColour) {
      packed = diffuse ? defaultColour : 0;
    } else {
      const Vertex& v = OrderedVertex(chunk, i);
      const float* rgb = diffuse ? v.diffuse : v.secondary;
      // Colours stored without alpha count as fully opaque.
      const uint32_t a = hasAlpha ? ColourByte(diffuse ? v.diffuseAlpha : v.secondaryAlpha) : 255;
      // Red 1, green 0.5, blue 0 and no alpha pack to 0xFF007FFF, written below as the bytes FF 7F
      // 00 FF.
      packed = a << 24 | ColourByte(rgb[2]) << 16 | ColourByte(rgb[1]) << 8 | ColourByte(rgb[0]);
    }
    // Little-endian bytes R, G, B, A.
    const uint8_t bytes[4] = {uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16), uint8_t(packed >> 24)};
    out.Put(i, bytes, 4);
  }
}

PString GeometryConfigData::GetMaterialName(uint32_t chunk) const { return materials_[chunks_[chunk].material].name; }

// The reference points into materials_ and holds only as long as that list is not changed.
const GeometryConfigData::TextureMapList& GeometryConfigData::GetMaterialTextures(uint32_t chunk) const {
  return materials_[chunks_[chunk].material].maps;
}

bool GeometryConfigData::IsTwoSided(uint32_t chunk) const { return materials_[chunks_[chunk].material].twoSided; }
float GeometryConfigData::GetOpacity(uint32_t chunk) const { return materials_[chunks_[chunk].material].opacity; }

void GeometryConfigData::GetDisplayMaterial(uint32_t chunk, DisplayMaterial& out) const {
  out = materials_[chunks_[chunk].material].colours;
}

// Both answers stay false when the slot is past the list, has no texture, or the texture has no
// node or no "Tile" text. Either output pointer may be null if the caller does not want that axis.
void GeometryConfigData::GetTextureTiling(uint32_t chunk, uint32_t slot, bool* repeatU, bool* repeatV) const {
  bool u = false, v = false;
  const Material& m = materials_[chunks_[chunk].material];
  if (slot < m.slotTextures.size() && m.slotTextures[slot] >= 0) {
    const ConfigData* node = textures_[size_t(m.slotTextures[slot])].node;
    PString tile;
    if (node) node->Find(PString("Tile")) >> tile;
    if (tile.Text()) {
      // Case is ignored but the letter order is not: "ST" repeats both axes, while "ts" matches
      // nothing.
      if (tile.CompareIgnoreCase("st") == 0) u = v = true;
      else if (tile.CompareIgnoreCase("s") == 0) u = true;
      else if (tile.CompareIgnoreCase("t") == 0) v = true;
    }
  }
  if (repeatU) *repeatU = u;
  if (repeatV) *repeatV = v;
}

uint32_t GeometryConfigData::GetReserved1() const { return 0; }
uint32_t GeometryConfigData::GetReserved2(uint32_t, uint32_t) const { return 0; }
uint32_t GeometryConfigData::GetNumBones() const { return static_cast<uint32_t>(bones_.size()); }
PString GeometryConfigData::GetBoneName(uint32_t bone) const { return bones_[bone].name; }

// The parent is stored as an id and has to be looked up; a bone whose parent is not found gets an
// empty name.
PString GeometryConfigData::GetBoneParentName(uint32_t bone) const {
  const int32_t p = FindBone(bones_[bone].parentId);
  return p < 0 ? PString() : bones_[size_t(p)].name;
}

Vector3 GeometryConfigData::GetBonePosition(uint32_t bone) const { return bones_[bone].localPosition; }
Quaternion GeometryConfigData::GetBoneOrientation(uint32_t bone) const { return bones_[bone].localOrientation; }
float GeometryConfigData::GetBoneInverseLength(uint32_t bone) const { return bones_[bone].inverseRestLength; }

// Lists whose chunk number is negative belong to no chunk and are not counted; each comparison
// adds 0 or 1.
uint32_t GeometryConfigData::GetNumBoneChunks(uint32_t bone) const {
  uint32_t n = 0;
  for (const BoneChunk& l : bones_[bone].lists) n += l.chunk >= 0;
  return n;
}

// A k with no matching list gives 0xFFFFFFFF, which a caller must test before using the result as
// a chunk number.
uint32_t GeometryConfigData::GetBoneChunk(uint32_t bone, uint32_t k) const {
  const int32_t list = FindBoneChunk(bone, k);
  return list < 0 ? 0xFFFFFFFFu : uint32_t(bones_[bone].lists[size_t(list)].chunk);
}

uint32_t GeometryConfigData::GetNumBoneInfluences(uint32_t bone, uint32_t k) const {
  const int32_t list = FindBoneChunk(bone, k);
  return list < 0 ? 0 : static_cast<uint32_t>(bones_[bone].lists[size_t(list)].influences.size());
}

// The buffer must hold GetNumBoneInfluences entries for the same bone and k. When there is no such
// list, nothing is written.
void GeometryConfigData::GetBoneInfluences(uint32_t bone, uint32_t k, BoneInfluence* out) const {
  const int32_t list = FindBoneChunk(bone, k);
  if (list < 0) return;
  const BoneChunk& l = bones_[bone].lists[size_t(list)];
  const uint32_t first = chunks_[size_t(l.chunk)].firstVertex;
  for (const Influence& inf : l.influences) {
    // The vertex number is made relative to the chunk in the same way as in GetIndices, so it can
    // be used directly on the chunk's vertex streams.
    out->vertex = remap_[inf.vertex] - first;
    out->weight = inf.weight;
    out->offset[0] = inf.offset.x;
    out->offset[1] = inf.offset.y;
    out->offset[2] = inf.offset.z;
    ++out;
  }
}

uint32_t GeometryConfigData::GetNumFrames() const { return animation_.frameCount; }
uint32_t GeometryConfigData::GetFrameRate() const { return animation_.rate; }
uint32_t GeometryConfigData::GetNumEvents() const { return static_cast<uint32_t>(events_.size()); }
uint32_t GeometryConfigData::GetEventTime(uint32_t event) const { return events_[event].time; }
uint32_t GeometryConfigData::GetEventType(uint32_t event) const { return events_[event].type; }
const PString& GeometryConfigData::GetEventName(uint32_t event) const { return events_[event].name; }
int32_t GeometryConfigData::GetRootBone() const { return rootBone_; }

// Each key takes seven floats, the position and then the quaternion with w last, so out needs 7 *
// GetNumBoneKeys floats. Key 2 starts at float 14.
void GeometryConfigData::GetBoneKeys(uint32_t bone, float* out) const {
  const uint32_t n = GetNumBoneKeys(bone);
  for (uint32_t k = 0; k < n; ++k) {
    const Key& key = bones_[bone].keys[k];
    const float values[7] = {key.position.x, key.position.y, key.position.z, key.orientation.x,
                             key.orientation.y, key.orientation.z, key.orientation.w};
    std::memcpy(out + 7 * size_t(k), values, sizeof values);
  }
}

bool GeometryConfigData::HasScaleKeys() const { return animation_.hasScaleKeys; }
float GeometryConfigData::GetCompressionTolerance() const { return animation_.compressionTolerance; }
const PString& GeometryConfigData::GetCompressionToleranceUser() const { return animation_.compressionToleranceUser; }

// Three floats per key, for the same keys as GetBoneKeys, so entry k of both buffers describes the
// same key.
void GeometryConfigData::GetBoneScaleKeys(uint32_t bone, float* out) const {
  const uint32_t n = GetNumBoneKeys(bone);
  for (uint32_t k = 0; k < n; ++k) std::memcpy(out + 3 * size_t(k), &bones_[bone].keys[k].scale, 12);
}

uint32_t GeometryConfigData::GetNumBoneChildren(int32_t bone) const {
  return bone < 0 ? 0 : bones_[size_t(bone)].childCount;
}

// Children are numbered by their order in bones_, and each call scans the array from the start. A
// negative bone, or a k past the last child, gives -1.
int32_t GeometryConfigData::GetBoneChild(int32_t bone, uint32_t k) const {
  if (bone < 0) return -1;
  const int32_t id = bones_[size_t(bone)].id;
  for (size_t b = 0; b < bones_.size(); ++b)
    if (bones_[b].parentId == id && k-- == 0) return static_cast<int32_t>(b);
  return -1;
}

uint32_t GeometryConfigData::GetNumAttachments() const { return static_cast<uint32_t>(attachments_.size()); }
PString GeometryConfigData::GetAttachmentName(uint32_t a) const { return attachments_[a].name; }
Quaternion GeometryConfigData::GetAttachmentOrientation(uint32_t a) const { return attachments_[a].orientation; }
Vector3 GeometryConfigData::GetAttachmentPosition(uint32_t a) const { return attachments_[a].position; }
bool GeometryConfigData::GetBuildNeighborArray() const { return buildNeighborArray_; }
bool GeometryConfigData::GetDefaultMaterialColor() const { return defaultMaterialColor_; }
bool GeometryConfigData::GetDisableAutoBillboard() const { return disableAutoBillboard_; }
PString GeometryConfigData::GetTexturesRoot() const { return texturesRoot_; }
const PString& GeometryConfigData::GetXRefFileName() const { return xrefFileName_; }
void GeometryConfigData::SetXRefFileName(const PString& name) { xrefFileName_ = name; }

}  // namespace Brov
