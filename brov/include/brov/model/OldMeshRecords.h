#pragma once
// The records of the engine's older mesh file ("JIRF" form "IDXM", first chunk "INFO"), as
// Brov::OldMeshReader reads them: stored values and chunk versions only. Conversions that
// depend on a version (material shininess, emissive scaling, primitive kinds) are the
// business of the mesh definition that uses the records.
#include <cstdint>
#include <vector>

#include "brov/base/Matrix3.h"
#include "brov/base/PString.h"
#include "brov/base/Quaternion.h"
#include "brov/base/Vector3.h"

namespace Brov {

struct OldMeshInfo {
  uint32_t version = 0;
  Vector3 position{0, 0, 0};
  Quaternion orientation{0, 0, 0, 1};
  uint32_t chunkCount = 0;
  uint32_t maxVertexWeights = 0;   // version 102 and above, else 0
  uint32_t maxChunkMatrices = 0;   // version 102 and above, else 0
};

struct OldMeshProperty {
  PString name;
  PString value;
};

struct OldMeshTexture {
  uint32_t slot = 0;
  PString fileName;
  float value = 0;
};

struct OldMeshMaterial {
  uint32_t version = 0;
  PString name;
  std::vector<OldMeshProperty> properties;
  bool twoSided = false;
  float opacity = 1;
  // Red, green, blue as stored.
  float ambient[3] = {}, diffuse[3] = {}, specular[3] = {}, emissive[3] = {};
  float shininess = 0;  // version 102: a fraction of 128; 103: the exponent
  std::vector<OldMeshTexture> textures;
};

struct OldMeshGeometry {
  enum Primitive : uint32_t { kPointList = 0, kLineList = 1, kLineStrip = 2, kTriangleList = 4, kTriangleStrip = 8, kTriangleFan = 16 };

  uint32_t version = 0;
  uint32_t primitiveCode = 0;  // as stored; the kind is its low 5 bits
  uint32_t extraWord = 0;      // version 201: the word after the primitive code
  uint32_t vertexCount = 0;
  uint32_t primitiveCount = 0;
  uint32_t indexCount = 0;
  uint32_t faceNormalCount = 0;
  uint32_t textureSetCount = 1;
  uint32_t weightsPerVertex = 0;
  PString name;
  // Per vertex: position, then (u, v) for each texture set.
  std::vector<float> vertices;
  std::vector<uint16_t> indices;
  std::vector<float> normals;       // three per vertex
  std::vector<uint32_t> colours;    // one packed colour per vertex, versions 104 to 199
  std::vector<float> faceNormals;   // three per face normal
  std::vector<uint8_t> trailing;    // bytes after the face normals, up to the chunk's end

  Primitive Kind() const { return static_cast<Primitive>(primitiveCode & 31); }
  uint32_t VertexFloats() const { return 3 + 2 * textureSetCount; }
};

struct OldMeshChunk {
  uint32_t version = 0;
  uint32_t index = 0;  // as written; readers count chunks themselves
  OldMeshMaterial material;
  OldMeshGeometry geometry;
  bool hasNeighbours = false;
  std::vector<int32_t> neighbours;  // three per primitive
};

struct OldMeshInfluence {
  uint32_t vertex = 0;
  float weight = 0;
  Vector3 offset{0, 0, 0};
};

struct OldMeshInfluenceEntry {
  uint32_t chunk = 0;
  std::vector<OldMeshInfluence> influences;
};

struct OldMeshInfluenceBone {
  PString name;
  PString parentName;  // empty for a root bone
  Vector3 position{0, 0, 0};
  Matrix3 orientation{};
  std::vector<OldMeshInfluenceEntry> entries;  // entries without vertices are dropped
};

struct OldMeshBone {
  uint32_t version = 0;
  PString name;
  Vector3 position{0, 0, 0};
  Quaternion orientation{0, 0, 0, 1};
  std::vector<OldMeshBone> children;
};

struct OldMeshAttachment {
  PString name;
  Matrix3 orientation{};
  Vector3 position{0, 0, 0};
};

struct OldMeshFile {
  OldMeshInfo info;
  std::vector<OldMeshChunk> chunks;
  bool hasInfluences = false;
  std::vector<OldMeshInfluenceBone> influenceBones;
  bool hasSkeleton = false;
  OldMeshBone skeleton;
  bool hasAttachments = false;
  std::vector<OldMeshAttachment> attachments;
};

}  // namespace Brov
