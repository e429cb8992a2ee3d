#pragma once
// FerroxLODMeshFile: the simulator's LOD mesh file ("JIRF" container of form "LODM") as plain
// records: the mesh's placement and level-selection settings, the materials every level uses,
// the bones with one influence table per level (or a bare bone tree), the attachment points
// and, per level of detail, its geometry chunks. The LOD mesh definition fills one from its
// display objects and writes it, or reads one and builds its chunks and materials from it.
//
// Layout, all numbers little-endian, every chunk a tag, a u32 size of what follows the size
// field and a u32 version:
//   "JIRF" size "LODM", INFO 100, MATT 100 (MATL 103 per material), BONT 100 (bones) or
//   RBOT 100 (bone tree only), ATCH 100 (attachment points), MESH 100 per level: its chunk
//   count, largest influences per vertex, largest bones per chunk, switch distance (-1 for a
//   level reached by name only), LODB 100 (on every level when there are bone records; a level
//   without it is refused) and one LCHK 100 per chunk holding a
//   GEOM (201 written, 101 to 201 read) and, when the chunk has face neighbours, a NINF 100.
//
// Reading answers 0, RES_FILE_FORMAT_ERROR (3: a wrong tag, a size or count that the data do
// not hold, an index out of range, misordered switch distances, the container's end missed) or
// RES_FILE_VERSION_ERROR (4). Every count is checked against the bytes left in its chunk before
// anything is allocated, no read leaves its chunk (ATCH's against the container), and nothing
// escapes as an exception. A chunk with no vertices, faces or indices is dropped from its level
// after it was read; the level's influence tables then name the chunks by their new places.
#include <cstdint>
#include <vector>

#include "brov/base/Matrix3.h"
#include "brov/base/PString.h"
#include "brov/base/Quaternion.h"
#include "brov/base/Vector3.h"
#include "brov/model/OldMeshRecords.h"

#include "FerroxBoneRecord.h"

namespace Brov {
class File;
class MeshSource;
}  // namespace Brov

class FerroxLODMeshFile {
 public:
  enum Results : int {
    RES_OK = 0,
    RES_UNKNOWN = 1,
    RES_FILE_FORMAT_ERROR = 3,
    RES_FILE_VERSION_ERROR = 4,
  };
  enum CalcPoint : uint32_t { kCenter = 0, kNear = 1, kFar = 2 };
  // The switch distance of a level reached by name only.
  static constexpr float kNamedOnly = -1.0f;
  // Deepest nesting of a bone tree.
  static constexpr uint32_t kMaxBoneDepth = 256;

  struct NamedLevel {
    Brov::PString name;
    uint32_t level = 0;
    bool animated = false;
  };

  // A bone of a tree stored without influences, parents before children.
  struct TreeBone {
    Brov::PString name;
    Brov::PString parentName;  // empty for the root
    Brov::Vector3 position{0, 0, 0};
    Brov::Matrix3 rotation{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  };

  struct Attachment {
    Brov::PString name;  // without the cull mark
    Brov::Matrix3 orientation{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    Brov::Vector3 position{0, 0, 0};
    bool cull = false;  // stored as ":Cull" after the name
  };

  struct Geometry {
    uint32_t version = 201;        // as read; always written as 201
    uint32_t primitiveFlags = 4;   // low five bits: 0, 1, 2, 4, 8 or 16
    float sizeScalar = 0;
    uint32_t faceCount = 0;
    uint32_t maxInfluences = 0;    // largest influence count of one vertex of this chunk
    Brov::PString name;            // null: no name
    // Per vertex. Texture coordinates are two per vertex; written as zeros when empty.
    std::vector<Brov::Vector3> positions;
    std::vector<float> textureCoordinates;
    std::vector<Brov::Vector3> normals;  // written as zeros when empty
    std::vector<uint16_t> indices;
    std::vector<Brov::Vector3> faceNormals;
    std::vector<Brov::Vector3> attrib3;  // the extra per-vertex stream; empty when absent
    // A GEOM of a chunk that does not exist: no counts, no data (read as an empty chunk).
    bool missing = false;

    uint32_t Kind() const { return primitiveFlags & 31; }
    bool IsLineKind() const { return Kind() == 1 || Kind() == 2; }
  };

  struct Chunk {
    uint32_t index = 0;     // as stored; chunks take the order of their LCHK chunks
    uint32_t material = 0;  // into materials
    Geometry geometry;
    bool hasNeighbours = false;
    std::vector<uint32_t> neighbours;  // three per face
  };

  struct Level {
    // As read from the MESH header; the writer computes them from the bone tables.
    uint32_t maxVertexInfluences = 0;
    uint32_t maxChunkBones = 0;
    std::vector<Chunk> chunks;
  };

  // INFO
  Brov::Vector3 position{0, 0, 0};
  Brov::Quaternion orientation{0, 0, 0, 1};
  uint32_t calcPoint = kCenter;
  float offset = 0, multiplier = 1, animationCutOff = 0, renderCutOff = 0, attachmentCutOff = 0;
  std::vector<NamedLevel> namedLevels;
  // MATT: every material the chunks use, each once. Version fields are not written.
  std::vector<Brov::OldMeshMaterial> materials;
  // BONT: each bone with one table per level. RBOT is written only when there are none.
  std::vector<FerroxBoneRecord> bones;
  std::vector<TreeBone> tree;
  std::vector<Attachment> attachments;
  // The switch distances, ascending; level i is reached by distance when i is below their
  // count, else by name.
  std::vector<float> distances;
  std::vector<Level> levels;

  // Reads a whole file; the records are replaced. After a failure they are unspecified.
  int Read(Brov::MeshSource& source);
  int Read(const void* data, uint32_t size);
  // RES_UNKNOWN when there is no level (nothing is written) or when the file fails.
  int Write(Brov::File& file) const;

  // Cuts the first ":Cull" (any case) out of a name; true when there was one.
  static bool CutCullMark(Brov::PString& name);

 private:
  struct Reader;
  struct Writer;
};
