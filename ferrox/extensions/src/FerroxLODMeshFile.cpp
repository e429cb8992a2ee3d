/*
 * Converts a levelled mesh between memory and its tagged binary form. Reader walks the container
 * in a fixed order: INFO, MATT, optional bones, tree and attachments, then one MESH per level.
 * Each step gets the end of its enclosing chunk and must not read past it; a breach throws a
 * Verdict that Read turns into a return code. Later chunks are checked against earlier ones, such
 * as material numbers against MATT, so the order cannot change. Writer emits the same order, works
 * out the influence maxima afresh and stores geometry in one version.
 */
#include "FerroxLODMeshFile.h"

#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "brov/base/Chunk.h"
#include "brov/base/Exception.h"
#include "brov/base/files/File.h"
#include "brov/base/files/MemoryFile.h"
#include "brov/model/MeshFileSupport.h"
#include "brov/model/MeshSource.h"

namespace {

// A reader's verdict, thrown from inside a chunk and answered by Read.
struct Verdict {
  int code;
};

[[noreturn]] void Form() { throw Verdict{FerroxLODMeshFile::RES_FILE_FORMAT_ERROR}; }

// Fewest bytes a stored record can take, to bound counts before allocating.
constexpr uint32_t kLeastMesh = 28;        // header, three counts, distance
constexpr uint32_t kLeastNamedLevel = 9;   // index, empty name, flag
// The sum is 12 for tag, size and version, 4 for an empty name, 8 for two counts, 4 each for flag,
// opacity and shininess, and 48 for four colours of three floats: 84. It must shrink if a smaller
// record ever becomes readable, or good files would be refused.
constexpr uint32_t kLeastMaterial = 84;    // header, name, counts, flag, opacity, colours, shininess
constexpr uint32_t kLeastProperty = 8;     // two empty names
constexpr uint32_t kLeastTexture = 12;     // slot, empty name, value
constexpr uint32_t kLeastBone = 56;        // two names, position, rotation
constexpr uint32_t kLeastAttachment = 52;  // name, orientation, position
constexpr uint32_t kLeastChunk = 56;       // LCHK header and indices, the shortest GEOM
constexpr uint32_t kLeastEntry = 8;        // chunk index, influence count
constexpr uint32_t kInfluenceBytes = 20;   // vertex, weight, three values
constexpr uint32_t kVertexBytes = 32;      // position, texture coordinates, normal

constexpr char kCullMark[] = ":Cull";
// The terminating zero is not counted, so the length is 5.
constexpr size_t kCullMarkLength = sizeof(kCullMark) - 1;

// Looks at the low five bits alone and accepts none or exactly one of them. Flags of 36 pass,
// since 36 & 31 is 4, while 3 is refused because two bits are set.
bool KnownKind(uint32_t flags) {
  switch (flags & 31) {
    case 0: case 1: case 2: case 4: case 8: case 16: return true;
    default: return false;
  }
}

// The largest number of influences on one vertex and of bones on one chunk of a level, as
// the bone tables give them. Influences past a chunk's vertices and entries past the level's
// chunks are not counted.
void LevelMaxima(const std::vector<FerroxBoneRecord>& bones, uint32_t level,
                 const std::vector<FerroxLODMeshFile::Chunk>& chunks, uint32_t& perVertex, uint32_t& perChunk) {
  perVertex = perChunk = 0;
  std::vector<std::vector<uint32_t>> vertexCounts(chunks.size());
  for (size_t c = 0; c < chunks.size(); ++c) vertexCounts[c].assign(chunks[c].geometry.positions.size(), 0);
  std::vector<uint32_t> boneCounts(chunks.size(), 0);
  // SIZE_MAX stands for no bone yet, as no bone index can reach it.
  std::vector<size_t> lastBone(chunks.size(), SIZE_MAX);
  for (size_t b = 0; b < bones.size(); ++b) {
    if (level >= bones[b].tables.size()) continue;
    for (const Brov::InfluenceDefinition::Entry& e : bones[b].tables[level]) {
      if (e.chunk >= chunks.size()) continue;
      // A bone may list the same chunk more than once in a level; remembering the last bone counts
      // it once per chunk. Its influences are still all added to the vertex counts below.
      if (lastBone[e.chunk] != b) {
        lastBone[e.chunk] = b;
        if (++boneCounts[e.chunk] > perChunk) perChunk = boneCounts[e.chunk];
      }
      std::vector<uint32_t>& counts = vertexCounts[e.chunk];
      for (const Brov::InfluenceRecord& inf : e.influences)
        if (inf.vertex < counts.size() && ++counts[inf.vertex] > perVertex) perVertex = counts[inf.vertex];
    }
  }
}

// A chunk lacking vertices, faces or indices has nothing to draw. The form for a chunk that does
// not exist has none of the three, so it counts as empty as well.
bool IsEmpty(const FerroxLODMeshFile::Geometry& g) {
  return g.positions.empty() || g.faceCount == 0 || g.indices.empty();
}

}  // namespace

// Removes the first mark found anywhere in the name, in upper or lower case, and says whether
// there was one. "Door:cull01" becomes "Door01". Without a mark the name is left unchanged.
bool FerroxLODMeshFile::CutCullMark(Brov::PString& name) {
  const char* text = name.Text();
  const size_t n = name.Length();
  if (!text || n < kCullMarkLength) return false;
  for (size_t i = 0; i + kCullMarkLength <= n; ++i)
    if (strncasecmp(text + i, kCullMark, kCullMarkLength) == 0) {
      // Built in a separate string because text points into the name that is about to be replaced.
      std::string cut(text, i);
      cut.append(text + i + kCullMarkLength, n - i - kCullMarkLength);
      name = cut.c_str();
      return true;
    }
  return false;
}

// ---------------------------------------------------------------------------------------
// Reading

struct FerroxLODMeshFile::Reader {
  struct Header {
    uint32_t version = 0;
    uint32_t end = 0;  // the position after the chunk's last byte
  };

  FerroxLODMeshFile& f;
  Brov::MeshSource& s;
  uint32_t end = 0;  // the container's
  uint32_t levelCount = 0;
  // Scratch bytes reused by the block reads; their content means nothing between calls.
  std::vector<uint8_t> buffer;

  // Gives 0 once the position has passed the limit, where a plain unsigned subtraction would wrap
  // to a huge number and let further reads through.
  uint32_t LeftTo(uint32_t limit) const {
    const uint32_t at = s.Tell();
    return at < limit ? limit - at : 0;
  }
  // Checks a count from the file before anything is sized by it. The product is 64 bits wide:
  // 0x40000000 records of 8 bytes would come out as 0 in 32 bits and pass.
  void Need(uint64_t count, uint32_t leastBytes, uint32_t limit) const {
    if (count * leastBytes > LeftTo(limit)) Form();
  }
  uint32_t U32(uint32_t limit) {
    uint32_t v;
    if (LeftTo(limit) < 4 || !s.ReadU32(v)) Form();
    return v;
  }
  float F32(uint32_t limit) {
    float v;
    if (LeftTo(limit) < 4 || !s.ReadF32(v)) Form();
    return v;
  }
  void F32s(float* out, uint32_t count, uint32_t limit) {
    if (uint64_t(count) * 4 > LeftTo(limit) || !s.ReadF32s(out, count)) Form();
  }
  Brov::Vector3 Vec(uint32_t limit) {
    Brov::Vector3 v;
    F32s(&v.x, 3, limit);
    return v;
  }
  uint8_t U8(uint32_t limit) {
    uint8_t v;
    if (LeftTo(limit) < 1 || !s.Read(&v, 1)) Form();
    return v;
  }
  // count little-endian floats in one read.
  void Block(float* out, size_t count, uint32_t limit) {
    if (uint64_t(count) * 4 > LeftTo(limit)) Form();
    buffer.resize(count * 4);
    if (!s.Read(buffer.data(), static_cast<uint32_t>(buffer.size()))) Form();
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* b = &buffer[i * 4];
      const uint32_t bits = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
      // Copies the bits unchanged, so the host's byte order does not matter: bytes 00 00 80 3F
      // give 0x3F800000, which is 1.0. BoneInfluences depends on this, as it passes whole numbers
      // through these floats.
      std::memcpy(&out[i], &bits, 4);
    }
  }
  void Vectors(std::vector<Brov::Vector3>& out, uint32_t count, uint32_t limit) {
    static_assert(sizeof(Brov::Vector3) == 12, "three packed floats");
    // The bytes must be there before the array is sized for them.
    if (uint64_t(count) * 12 > LeftTo(limit)) Form();
    out.resize(count);
    if (count) Block(&out[0].x, size_t(count) * 3, limit);
  }
  Brov::PString Text(uint32_t limit) {
    if (LeftTo(limit) < 4) Form();
    Brov::PString text;
    s.ReadPaddedString(text);
    // The string reader is not told the limit, so an overrun can only be noticed afterwards, by
    // the position.
    if (s.Tell() > limit) Form();
    return text;
  }

  // The chunk's tag, size and version; the chunk must lie within limit.
  Header Expect(uint32_t tag, uint32_t limit, uint32_t lowest, uint32_t highest) {
    if (U32(limit) != tag) Form();
    const uint64_t chunkEnd = uint64_t(U32(limit)) + s.Tell();
    if (chunkEnd > limit) Form();
    Header h;
    h.end = static_cast<uint32_t>(chunkEnd);
    h.version = U32(h.end);
    // A known chunk in an unsupported version gets its own error code, distinct from the one for
    // malformed data.
    if (h.version < lowest || h.version > highest) throw Verdict{RES_FILE_VERSION_ERROR};
    return h;
  }
  // Whether the next four bytes before limit are tag; nothing is consumed.
  bool NextIs(uint32_t tag, uint32_t limit) {
    if (LeftTo(limit) < 4) return false;
    const uint32_t at = s.Tell();
    uint32_t found = 0;
    const bool read = s.ReadU32(found);
    s.Seek(at);
    return read && found == tag;
  }
  // The position must match exactly, so unread bytes at the end of a chunk are refused just like
  // an overrun.
  void ExpectEnd(const Header& h) const {
    if (s.Tell() != h.end) Form();
  }

  void Container() {
    const uint32_t size = s.Size();
    if (U32(size) != Brov::ChunkTag("JIRF")) Form();
    const uint64_t containerEnd = uint64_t(U32(size)) + s.Tell();
    if (containerEnd > size) Form();
    // Later top-level reads are bounded by this position and not by the file's size. Bytes behind
    // the container are therefore ignored.
    end = static_cast<uint32_t>(containerEnd);
    if (U32(end) != Brov::ChunkTag("LODM")) Form();
  }

  // Must run before the MESH chunks are read: it supplies the level count and the named levels
  // that Mesh checks against. The order of the reads is the stored order, which Writer's Info
  // repeats.
  void Info() {
    const Header h = Expect(Brov::ChunkTag("INFO"), end, 100, 100);
    f.position = Vec(h.end);
    F32s(&f.orientation.x, 4, h.end);
    levelCount = U32(h.end);
    // Every level is a MESH chunk further on.
    Need(levelCount, kLeastMesh, end);
    f.calcPoint = U32(h.end);
    f.offset = F32(h.end);
    f.multiplier = F32(h.end);
    f.animationCutOff = F32(h.end);
    f.renderCutOff = F32(h.end);
    f.attachmentCutOff = F32(h.end);
    const uint32_t named = U32(h.end);
    Need(named, kLeastNamedLevel, h.end);
    f.namedLevels.resize(named);
    for (NamedLevel& n : f.namedLevels) {
      n.level = U32(h.end);
      n.name = Text(h.end);
      n.animated = U8(h.end) != 0;
      // The instances index their levels with it.
      if (n.level >= levelCount) Form();
    }
    ExpectEnd(h);
  }

  void Material(Brov::OldMeshMaterial& m, uint32_t limit) {
    const Header h = Expect(Brov::ChunkTag("MATL"), limit, 103, 103);
    const uint32_t e = h.end;
    m = Brov::OldMeshMaterial();
    m.version = h.version;
    m.name = Text(e);
    const uint32_t properties = U32(e);
    Need(properties, kLeastProperty, e);
    m.properties.resize(properties);
    for (Brov::OldMeshProperty& p : m.properties) {
      p.name = Text(e);
      p.value = Text(e);
    }
    // Only the lowest bit is used; the others are dropped and come back as zero when the mesh is
    // written.
    m.twoSided = (U32(e) & 1) != 0;
    m.opacity = F32(e);
    F32s(m.ambient, 3, e);
    F32s(m.diffuse, 3, e);
    F32s(m.specular, 3, e);
    F32s(m.emissive, 3, e);
    m.shininess = F32(e);
    const uint32_t textures = U32(e);
    Need(textures, kLeastTexture, e);
    m.textures.resize(textures);
    for (Brov::OldMeshTexture& t : m.textures) {
      t.slot = U32(e);
      t.fileName = Text(e);
      t.value = F32(e);
    }
  }

  void Materials() {
    const Header h = Expect(Brov::ChunkTag("MATT"), end, 100, 100);
    const uint32_t count = U32(h.end);
    Need(count, kLeastMaterial, h.end);
    f.materials.resize(count);
    for (Brov::OldMeshMaterial& m : f.materials) Material(m, h.end);
    ExpectEnd(h);
  }

  // Reads the bones without their influences, which come later with each level. The number and
  // order of the bones are fixed here, because the LODB chunks list their tables in this order
  // without repeating names.
  void Bones() {
    const Header h = Expect(Brov::ChunkTag("BONT"), end, 100, 100);
    const uint32_t count = U32(h.end);
    Need(count, kLeastBone, h.end);
    f.bones.resize(count);
    for (FerroxBoneRecord& b : f.bones) {
      b.name = Text(h.end);
      b.parentName = Text(h.end);
      b.position = Vec(h.end);
      F32s(b.rotation.m, 9, h.end);
    }
    ExpectEnd(h);
  }

  // A tree comes parents first: a bone with a parent before there is a root, or nested deeper
  // than kMaxBoneDepth, is refused. A bone whose parent is not found hangs under the root.
  void Tree() {
    const Header h = Expect(Brov::ChunkTag("RBOT"), end, 100, 100);
    const uint32_t count = U32(h.end);
    Need(count, kLeastBone, h.end);
    f.tree.resize(count);
    // Keyed by the string's node pointer instead of its text, so a parent is found when its name
    // shares a node with an earlier bone's name.
    std::unordered_map<const void*, uint32_t> depths;
    bool haveRoot = false;
    for (TreeBone& b : f.tree) {
      b.name = Text(h.end);
      b.parentName = Text(h.end);
      b.position = Vec(h.end);
      F32s(b.rotation.m, 9, h.end);
      uint32_t depth = 0;
      if (b.parentName.Length() == 0) {
        // The first bone without a parent is the root at depth 0. Later ones count as depth 1, the
        // same as bones whose parent is not found.
        depth = haveRoot ? 1 : 0;
        haveRoot = true;
      } else {
        if (!haveRoot) Form();
        const auto parent = depths.find(b.parentName.GetNode());
        // A child of the root gets 1, its own child 2, and so on. The parent must already be in
        // the map, which is why parents have to come first.
        depth = parent == depths.end() ? 1 : parent->second + 1;
      }
      if (depth >= kMaxBoneDepth) Form();
      // With duplicate names emplace keeps the first depth, so later children are measured from
      // the earlier bone.
      depths.emplace(b.name.GetNode(), depth);
    }
    ExpectEnd(h);
  }

  // The attachment chunk's size is not relied on: reading stops with its last point.
  void Attachments() {
    // The tag is read without a test because Whole has already seen it through NextIs.
    U32(end);
    const uint32_t size = U32(end);
    (void)size;
    if (U32(end) != 100) throw Verdict{RES_FILE_VERSION_ERROR};
    const uint32_t count = U32(end);
    Need(count, kLeastAttachment, end);
    f.attachments.resize(count);
    for (Attachment& a : f.attachments) {
      a.name = Text(end);
      F32s(a.orientation.m, 9, end);
      a.position = Vec(end);
      // The mark becomes a flag and leaves the name. Writer appends it at the end again, so
      // "Door:Cull01" would be saved as "Door01:Cull".
      a.cull = CutCullMark(a.name);
    }
  }

  // Reads one table per bone, in the order of the bone list. Mesh must first have given each bone
  // a table for this level, since b.tables[level] is not checked here.
  void BoneInfluences(uint32_t level, uint32_t limit) {
    const Header h = Expect(Brov::ChunkTag("LODB"), limit, 100, 100);
    for (FerroxBoneRecord& b : f.bones) {
      const uint32_t entries = U32(h.end);
      Need(entries, kLeastEntry, h.end);
      FerroxBoneRecord::Table& table = b.tables[level];
      table.resize(entries);
      for (Brov::InfluenceDefinition::Entry& e : table) {
        e.chunk = U32(h.end);
        const uint32_t count = U32(h.end);
        Need(count, kInfluenceBytes, h.end);
        // Five words each: the vertex, the weight and the three values kept with it.
        std::vector<float> words(size_t(count) * 5);
        Block(words.data(), words.size(), h.end);
        e.influences.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
          const float* w = &words[size_t(i) * 5];
          Brov::InfluenceRecord& inf = e.influences[i];
          // The vertex number is stored as a whole number but was read along with the floats.
          // Copying its bits recovers it, where a conversion from float would change the value.
          std::memcpy(&inf.vertex, &w[0], 4);
          inf.weight = w[1];
          inf.offset = Brov::Vector3(w[2], w[3], w[4]);
        }
      }
    }
    ExpectEnd(h);
  }

  // Accepts versions 101 to 201, and the layout grows with them: 102 adds the influence maximum,
  // 103 the name and 201 a word of extra flags. Fields absent from an older version keep their
  // defaults.
  void ReadGeometry(FerroxLODMeshFile::Geometry& g, uint32_t limit) {
    const Header h = Expect(Brov::ChunkTag("GEOM"), limit, 101, 201);
    const uint32_t v = h.version, e = h.end;
    g = FerroxLODMeshFile::Geometry();
    g.version = v;
    g.primitiveFlags = U32(e);
    const uint32_t extra = v >= 201 ? U32(e) : 0;
    g.sizeScalar = F32(e);
    const uint32_t vertices = U32(e);
    g.faceCount = U32(e);
    const uint32_t indices = U32(e);
    // The form written for a chunk that does not exist stops here.
    if (s.Tell() == e && vertices == 0 && g.faceCount == 0 && indices == 0) {
      g.missing = true;
      return;
    }
    const uint32_t faceNormals = U32(e);
    if (v >= 102) g.maxInfluences = U32(e);
    if (v >= 103) {
      g.name = Text(e);
      if (g.name.Length() == 0) g.name = Brov::PString();
    }
    if (!KnownKind(g.primitiveFlags)) Form();

    // Everything the counts promise must lie within the chunk before anything is allocated.
    const bool attrib3 = (extra & 1) != 0 && vertices != 0;
    // Four vertices, six indices and no face normals need 4 * 32 + 6 * 2 = 140 bytes. The optional
    // third vector per vertex adds 4 * 12, making 188.
    const uint64_t need = uint64_t(vertices) * (kVertexBytes + (attrib3 ? 12 : 0)) + uint64_t(indices) * 2 +
                          uint64_t(faceNormals) * 12;
    if (need > LeftTo(e)) Form();

    // Per vertex a position and two texture coordinates.
    std::vector<float> interleaved(size_t(vertices) * 5);
    Block(interleaved.data(), interleaved.size(), e);
    g.positions.resize(vertices);
    g.textureCoordinates.resize(size_t(vertices) * 2);
    for (uint32_t i = 0; i < vertices; ++i) {
      const float* v = &interleaved[size_t(i) * 5];
      g.positions[i] = Brov::Vector3(v[0], v[1], v[2]);
      g.textureCoordinates[size_t(i) * 2] = v[3];
      g.textureCoordinates[size_t(i) * 2 + 1] = v[4];
    }
    buffer.resize(size_t(indices) * 2);
    if (!s.Read(buffer.data(), static_cast<uint32_t>(buffer.size()))) Form();
    g.indices.resize(indices);
    for (uint32_t i = 0; i < indices; ++i) {
      g.indices[i] = static_cast<uint16_t>(buffer[size_t(i) * 2] | buffer[size_t(i) * 2 + 1] << 8);
      // Each index must name a vertex of this chunk, so users of the geometry can look positions
      // up without a test. A chunk with indices but no vertices fails here too.
      if (g.indices[i] >= vertices) Form();
    }
    Vectors(g.normals, vertices, e);
    Vectors(g.faceNormals, faceNormals, e);
    if (attrib3) Vectors(g.attrib3, vertices, e);
  }

  // The neighbour records must lie within the NINF chunk, which lies within its LCHK.
  void Neighbours(Chunk& c, uint32_t limit) {
    const Header h = Expect(Brov::ChunkTag("NINF"), limit, 100, 100);
    const uint32_t faces = c.geometry.faceCount;
    // Three 4-byte words per face, so a chunk with 3 faces needs 36 bytes and fills 9 entries.
    Need(faces, 12, h.end);
    c.neighbours.resize(size_t(faces) * 3);
    for (uint32_t& n : c.neighbours) n = U32(h.end);
    c.hasNeighbours = true;
  }

  // The material number must fit the table read earlier. The stored chunk index is kept but not
  // compared with the chunk's place, and the neighbour chunk is optional.
  void ChunkRecord(Chunk& c, uint32_t limit) {
    const Header h = Expect(Brov::ChunkTag("LCHK"), limit, 100, 100);
    c.index = U32(h.end);
    c.material = U32(h.end);
    if (c.material >= f.materials.size()) Form();
    ReadGeometry(c.geometry, h.end);
    if (NextIs(Brov::ChunkTag("NINF"), h.end)) Neighbours(c, h.end);
    ExpectEnd(h);
  }

  // Empty chunks leave the level; the level's tables follow the chunks to their new places.
  void DropEmptyChunks(uint32_t level) {
    std::vector<Chunk>& chunks = f.levels[level].chunks;
    const size_t count = chunks.size();
    // Maps old places to new ones, with UINT32_MAX for a dropped chunk. If the middle one of three
    // is empty the map is 0, UINT32_MAX, 1: entries for chunk 1 disappear and those for chunk 2
    // now say 1.
    std::vector<uint32_t> place(count, UINT32_MAX);
    std::vector<Chunk> kept;
    for (size_t c = 0; c < count; ++c) {
      if (IsEmpty(chunks[c].geometry)) continue;
      place[c] = static_cast<uint32_t>(kept.size());
      kept.push_back(std::move(chunks[c]));
    }
    chunks = std::move(kept);
    // If nothing was dropped, the places are unchanged and the tables need no rewriting.
    if (chunks.size() == count) return;
    for (FerroxBoneRecord& b : f.bones) {
      FerroxBoneRecord::Table& table = b.tables[level];
      FerroxBoneRecord::Table moved;
      for (Brov::InfluenceDefinition::Entry& e : table) {
        // Entries that already pointed past the level's chunks have no place in the map and are
        // kept as they are.
        if (e.chunk < count) {
          if (place[e.chunk] == UINT32_MAX) continue;
          e.chunk = place[e.chunk];
        }
        moved.push_back(std::move(e));
      }
      table = std::move(moved);
    }
  }

  void Mesh(uint32_t level) {
    const Header h = Expect(Brov::ChunkTag("MESH"), end, 100, 100);
    // The level is added before its contents are read, so that DropEmptyChunks can reach it as
    // f.levels[level]. The reference stays valid because no further level is added during this
    // call.
    Level& l = f.levels.emplace_back();
    const uint32_t chunkCount = U32(h.end);
    Need(chunkCount, kLeastChunk, h.end);
    l.maxVertexInfluences = U32(h.end);
    l.maxChunkBones = U32(h.end);
    const float distance = F32(h.end);
    if (distance != kNamedOnly) {
      // Distance levels come first, in ascending order.
      if (!f.distances.empty() && distance < f.distances.back()) Form();
      // Holds only while all levels so far had a distance. If levels 0 and 1 have one and level 2
      // does not, a distance on level 3 is refused, since 3 is not 2. This lets an index into
      // distances double as a level index.
      if (level != f.distances.size()) Form();
      f.distances.push_back(distance);
    } else {
      bool named = false;
      // A level without a distance can be reached only by name, so some named level must refer to
      // it.
      for (const NamedLevel& n : f.namedLevels) named = named || n.level == level;
      if (!named) Form();
    }
    // With bone records every level holds its LODB (the writer always writes one): each bone's
    // table of the level is then backed by at least its count word, so bones x levels tables
    // never come from nothing.
    if (!f.bones.empty()) {
      if (!NextIs(Brov::ChunkTag("LODB"), h.end)) Form();
      // Levels are read in order, so each bone gains exactly one table here, placed at the index
      // of the level.
      for (FerroxBoneRecord& b : f.bones) b.tables.resize(size_t(level) + 1);
      BoneInfluences(level, h.end);
    }
    l.chunks.resize(chunkCount);
    for (Chunk& c : l.chunks) ChunkRecord(c, h.end);
    ExpectEnd(h);
    // The header's maxima size the palettes and weight slots the tables fill.
    uint32_t perVertex = 0, perChunk = 0;
    LevelMaxima(f.bones, level, l.chunks, perVertex, perChunk);
    // Larger maxima than needed are accepted, smaller ones refused. The test comes before empty
    // chunks are dropped, while the tables still use the stored chunk numbers; dropping chunks
    // cannot raise the counts.
    if (perVertex > l.maxVertexInfluences || perChunk > l.maxChunkBones) Form();
    DropEmptyChunks(level);
  }

  void Whole() {
    Container();
    Info();
    Materials();
    if (NextIs(Brov::ChunkTag("BONT"), end)) Bones();
    if (NextIs(Brov::ChunkTag("RBOT"), end)) Tree();
    if (NextIs(Brov::ChunkTag("ATCH"), end)) Attachments();
    for (uint32_t level = 0; level < levelCount; ++level) Mesh(level);
    // At least one level must have a distance, and the last level must end exactly where the
    // container does.
    if (f.distances.empty() || s.Tell() != end) Form();
  }
};

// Clears the object and fills it directly while reading. After any code other than RES_OK it may
// hold part of a mesh and must not be used. Malformed data and file errors give a format error,
// exhausted memory gives RES_UNKNOWN.
int FerroxLODMeshFile::Read(Brov::MeshSource& source) {
  *this = FerroxLODMeshFile();
  Reader reader{*this, source, 0, 0, {}};
  try {
    reader.Whole();
    return RES_OK;
  } catch (const Verdict& v) {
    return v.code;
  } catch (const Brov::FileEx&) {
    return RES_FILE_FORMAT_ERROR;
  } catch (const std::bad_alloc&) {
    return RES_UNKNOWN;
  }
}

int FerroxLODMeshFile::Read(const void* data, uint32_t size) {
  // Null or empty input counts as malformed, before a memory file is opened on it.
  if (!data || size == 0) return RES_FILE_FORMAT_ERROR;
  Brov::MemoryFile memory;
  if (!memory.Open(data, size, false, 0)) return RES_FILE_FORMAT_ERROR;
  Brov::MeshSource source(memory);
  return Read(source);
}

// ---------------------------------------------------------------------------------------
// Writing

struct FerroxLODMeshFile::Writer {
  const FerroxLODMeshFile& f;
  Brov::File& file;

  void Tag(const char* tag) { file.Write(tag, 1, 4); }
  void U32(uint32_t v) { file.Write(v); }
  void F32(float v) { file.Write(v); }
  void F32s(const float* v, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) file.Write(v[i]);
  }
  void Vec(const Brov::Vector3& v) { F32s(&v.x, 3); }
  void Text(const char* text) { Brov::MeshFileSupport::WritePaddedString(file, text); }
  // Returns the mark where the chunk's size belongs. It must be handed to Close after the last
  // byte of the body, and nested chunks have to be closed before their parent, or the sizes will
  // not enclose them.
  uint32_t Open(const char* tag, uint32_t version) {
    Tag(tag);
    const uint32_t mark = Brov::MeshFileSupport::MarkSizePos(file);
    U32(version);
    return mark;
  }
  void Close(uint32_t mark) { Brov::MeshFileSupport::WriteSizeAtMark(file, mark); }

  void Info() {
    const uint32_t mark = Open("INFO", 100);
    Vec(f.position);
    F32s(&f.orientation.x, 4);
    U32(static_cast<uint32_t>(f.levels.size()));
    U32(f.calcPoint);
    // The list order is the file order and must stay in step with the reads in Reader's Info.
    for (float v : {f.offset, f.multiplier, f.animationCutOff, f.renderCutOff, f.attachmentCutOff}) F32(v);
    U32(static_cast<uint32_t>(f.namedLevels.size()));
    for (const NamedLevel& n : f.namedLevels) {
      U32(n.level);
      Text(n.name);
      file.Write(static_cast<unsigned char>(n.animated ? 1 : 0));
    }
    Close(mark);
  }

  void Material(const Brov::OldMeshMaterial& m) {
    const uint32_t mark = Open("MATL", 103);
    Text(m.name);
    U32(static_cast<uint32_t>(m.properties.size()));
    for (const Brov::OldMeshProperty& p : m.properties) {
      Text(p.name);
      Text(p.value);
    }
    U32(m.twoSided ? 1 : 0);
    F32(m.opacity);
    F32s(m.ambient, 3);
    F32s(m.diffuse, 3);
    F32s(m.specular, 3);
    F32s(m.emissive, 3);
    F32(m.shininess);
    U32(static_cast<uint32_t>(m.textures.size()));
    for (const Brov::OldMeshTexture& t : m.textures) {
      U32(t.slot);
      Text(t.fileName);
      F32(t.value);
    }
    Close(mark);
  }

  void Materials() {
    const uint32_t mark = Open("MATT", 100);
    U32(static_cast<uint32_t>(f.materials.size()));
    for (const Brov::OldMeshMaterial& m : f.materials) Material(m);
    Close(mark);
  }

  void Bones() {
    const uint32_t mark = Open("BONT", 100);
    U32(static_cast<uint32_t>(f.bones.size()));
    for (const FerroxBoneRecord& b : f.bones) {
      Text(b.name);
      Text(b.parentName);
      Vec(b.position);
      F32s(b.rotation.m, 9);
    }
    Close(mark);
  }

  void Tree() {
    const uint32_t mark = Open("RBOT", 100);
    U32(static_cast<uint32_t>(f.tree.size()));
    for (const TreeBone& b : f.tree) {
      Text(b.name);
      Text(b.parentName);
      Vec(b.position);
      F32s(b.rotation.m, 9);
    }
    Close(mark);
  }

  void Attachments() {
    const uint32_t mark = Open("ATCH", 100);
    U32(static_cast<uint32_t>(f.attachments.size()));
    for (const Attachment& a : f.attachments) {
      if (a.cull) {
        // The text may be null for an empty name, which std::string cannot be built from.
        std::string name(a.name.Text() ? a.name.Text() : "");
        name += kCullMark;
        Text(name.c_str());
      } else {
        Text(a.name);
      }
      F32s(a.orientation.m, 9);
      Vec(a.position);
    }
    Close(mark);
  }

  void BoneInfluences(uint32_t level) {
    const uint32_t mark = Open("LODB", 100);
    for (const FerroxBoneRecord& b : f.bones) {
      // A bone without a table for this level still writes a zero count. The reader steps through
      // the bones by position, so leaving it out would give the next bone's data to this one.
      if (level >= b.tables.size()) {
        U32(0);
        continue;
      }
      U32(static_cast<uint32_t>(b.tables[level].size()));
      for (const Brov::InfluenceDefinition::Entry& e : b.tables[level]) {
        U32(e.chunk);
        U32(static_cast<uint32_t>(e.influences.size()));
        for (const Brov::InfluenceRecord& inf : e.influences) {
          U32(inf.vertex);
          F32(inf.weight);
          Vec(inf.offset);
        }
      }
    }
    Close(mark);
  }

  // Writes version 201 whatever version was read, so all the optional fields are present. Data
  // read from an older version is saved in the newer layout.
  void WriteGeometry(const FerroxLODMeshFile::Geometry& g) {
    const uint32_t mark = Open("GEOM", 201);
    // Six zero words and nothing more. The reader recognises this by reaching the chunk's end
    // right after the index count, so another field here would break the form.
    if (g.missing) {
      U32(0);
      U32(0);
      F32(0);
      U32(0);
      U32(0);
      U32(0);
      Close(mark);
      return;
    }
    const uint32_t vertices = static_cast<uint32_t>(g.positions.size());
    // The extra vectors are written only if there is one for each vertex. Otherwise the flag stays
    // 0 and the reader does not expect them.
    const bool attrib3 = vertices != 0 && g.attrib3.size() == vertices;
    const uint32_t faceNormals = g.IsLineKind() ? 0 : static_cast<uint32_t>(g.faceNormals.size());
    U32(g.primitiveFlags);
    U32(attrib3 ? 1 : 0);
    F32(g.sizeScalar);
    U32(vertices);
    U32(g.faceCount);
    U32(static_cast<uint32_t>(g.indices.size()));
    U32(faceNormals);
    U32(g.maxInfluences);
    Text(g.name);
    // A coordinate array of the wrong length is replaced by zeros as a whole, because the layout
    // has room for exactly two values per vertex. Normals are treated the same way below.
    const bool coordinates = g.textureCoordinates.size() == size_t(vertices) * 2;
    for (uint32_t i = 0; i < vertices; ++i) {
      Vec(g.positions[i]);
      F32(coordinates ? g.textureCoordinates[size_t(i) * 2] : 0.0f);
      F32(coordinates ? g.textureCoordinates[size_t(i) * 2 + 1] : 0.0f);
    }
    std::vector<uint8_t> indexBytes;
    indexBytes.reserve(g.indices.size() * 2);
    for (uint16_t index : g.indices) {
      // Low byte first, as the reader puts them together: index 0x0102 is stored as 02 01.
      indexBytes.push_back(static_cast<uint8_t>(index));
      indexBytes.push_back(static_cast<uint8_t>(index >> 8));
    }
    if (!indexBytes.empty()) file.Write(indexBytes.data(), 1, static_cast<uint32_t>(indexBytes.size()));
    const bool normals = g.normals.size() == vertices;
    for (uint32_t i = 0; i < vertices; ++i) Vec(normals ? g.normals[i] : Brov::Vector3(0, 0, 0));
    for (uint32_t i = 0; i < faceNormals; ++i) Vec(g.faceNormals[i]);
    if (attrib3)
      for (const Brov::Vector3& a : g.attrib3) Vec(a);
    Close(mark);
  }

  void Neighbours(const Chunk& c) {
    const uint32_t mark = Open("NINF", 100);
    const size_t words = size_t(c.geometry.missing ? 0 : c.geometry.faceCount) * 3;
    // The reader expects three words per face, so a short list is filled up with UINT32_MAX and
    // surplus entries are left out.
    for (size_t i = 0; i < words; ++i) U32(i < c.neighbours.size() ? c.neighbours[i] : UINT32_MAX);
    Close(mark);
  }

  void Mesh(uint32_t level) {
    const Level& l = f.levels[level];
    const uint32_t mark = Open("MESH", 100);
    uint32_t perVertex = 0, perChunk = 0;
    // The maxima are counted from the tables and the stored ones ignored, so edited influences
    // still pass the reader's check.
    LevelMaxima(f.bones, level, l.chunks, perVertex, perChunk);
    U32(static_cast<uint32_t>(l.chunks.size()));
    U32(perVertex);
    U32(perChunk);
    // Relies on levels with a distance coming first. With 2 distances and 3 levels, the third is
    // written as reachable by name only.
    F32(level < f.distances.size() ? f.distances[level] : kNamedOnly);
    if (!f.bones.empty()) BoneInfluences(level);
    for (uint32_t c = 0; c < l.chunks.size(); ++c) {
      const Chunk& chunk = l.chunks[c];
      const uint32_t chunkMark = Open("LCHK", 100);
      // Writes the chunk's present place and not the index it was read with, which may be out of
      // date after empty chunks were dropped.
      U32(c);
      U32(chunk.material);
      WriteGeometry(chunk.geometry);
      if (chunk.hasNeighbours) Neighbours(chunk);
      Close(chunkMark);
    }
    Close(mark);
  }

  void Whole() {
    Tag("JIRF");
    const uint32_t mark = Brov::MeshFileSupport::MarkSizePos(file);
    Tag("LODM");
    Info();
    Materials();
    // Skinning bones take precedence: if both lists are filled, the tree is not written.
    if (!f.bones.empty())
      Bones();
    else if (!f.tree.empty())
      Tree();
    if (!f.attachments.empty()) Attachments();
    for (uint32_t level = 0; level < f.levels.size(); ++level) Mesh(level);
    Close(mark);
  }
};

int FerroxLODMeshFile::Write(Brov::File& file) const {
  // A mesh without levels is turned down before a byte is written. Errors during writing give the
  // same code but may leave a partial file behind.
  if (levels.empty()) return RES_UNKNOWN;
  Writer writer{*this, file};
  try {
    writer.Whole();
    return RES_OK;
  } catch (const Brov::FileEx&) {
    return RES_UNKNOWN;
  } catch (const std::bad_alloc&) {
    return RES_UNKNOWN;
  }
}
