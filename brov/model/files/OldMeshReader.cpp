/*
 * Parses an older mesh file from front to back into an OldMeshFile: container header, info, the
 * chunks, then optional influences or a skeleton, and attachments. ReadFile fixes the order, and
 * the steps depend on it: ReadHeader sets containerEnd_, ReadChunkHeader chunkEnd_ and
 * ReadGeometry primitives_ for those that follow. Helpers throw as soon as a field is bad or lies
 * past its limit, and Guarded turns that into a result code for each step. Stored counts are
 * compared with the bytes left before they size a vector.
 */
#include "brov/model/OldMeshReader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "brov/base/Chunk.h"
#include "brov/base/Exception.h"
#include "brov/model/MeshSource.h"

namespace Brov {

namespace {

// A reader's verdict, thrown from deep inside a chunk and answered by the public operation.
struct Verdict {
  int code;
};

// Ends the reading from any depth without passing codes back by hand. It has to be called under
// Guarded, or the Verdict would escape to the caller.
[[noreturn]] void Form() { throw Verdict{OldMeshReader::RES_FORMAT}; }

constexpr uint32_t kInfoVersions[] = {100, 101, 102, 103, 104};
constexpr uint32_t kOneHundred[] = {100};
constexpr uint32_t kMaterialVersions[] = {102, 103};
constexpr uint32_t kBoneVersions[] = {1, 20, 50, 100, 102};

// Fewest bytes a stored record can take, to bound counts before allocating.
constexpr uint32_t kLeastProperty = 8;     // two empty padded strings
constexpr uint32_t kLeastTexture = 12;     // slot, empty name, value
constexpr uint32_t kLeastInflBone = 60;    // two names, position, matrix, entry count
constexpr uint32_t kLeastInflEntry = 8;    // chunk, vertex count
constexpr uint32_t kInfluenceBytes = 20;   // vertex, weight, offset
// That is 12 bytes for tag, size and version, 4 for an empty name, 12 and 16 for position and
// quaternion, and 4 for the child count.
constexpr uint32_t kLeastBone = 48;        // chunk header, name, position, quaternion, children
constexpr uint32_t kLeastAttachment = 52;  // name, matrix, position

bool KnownPrimitive(uint32_t code) {
  // The low five bits alone decide, so 36, which is 32 + 4, passes as 4.
  switch (code & 31) {
    case 0: case 1: case 2: case 4: case 8: case 16: return true;
    default: return false;
  }
}

}  // namespace

struct OldMeshReader::Header {
  // As stored: the bytes that follow the size word, the version included.
  uint32_t size = 0;
  uint32_t version = 0;
  uint32_t end = 0;  // the position after the chunk's last byte
};

// Runs step and maps what it throws to a result code; FileEx comes from the padded string reader.
// A step that returns early gives RES_OK, which is how optional chunks report that they are
// absent. What step filled before a failure stays in the caller's object.
template <class Step>
int OldMeshReader::Guarded(Step step) {
  try {
    step();
    return RES_OK;
  } catch (const Verdict& v) {
    return v.code;
  } catch (const FileEx&) {
    return RES_FORMAT;
  } catch (const std::bad_alloc&) {
    // What the file asks for does not fit in memory: the mesh does not load (as a file that
    // cannot be read), and the program goes on.
    return RES_FORMAT;
  }
}

uint32_t OldMeshReader::LeftTo(uint32_t limit) const {
  const uint32_t at = source_.Tell();
  // Past the limit the answer is 0, because the unsigned difference would wrap to a huge value.
  return at < limit ? limit - at : 0;
}

void OldMeshReader::CheckCount(uint64_t count, uint32_t leastBytes, uint32_t limit) const {
  // A claim of 1000 textures at 12 bytes needs 12000 bytes left. The product is 64 bits wide, so a
  // large count cannot wrap below the limit.
  if (count * leastBytes > LeftTo(limit)) Form();
}

uint32_t OldMeshReader::U32(uint32_t limit) {
  uint32_t v;
  // The limit may lie well before the end of the data, so both are tested.
  if (LeftTo(limit) < 4 || !source_.ReadU32(v)) Form();
  return v;
}

float OldMeshReader::F32(uint32_t limit) {
  float v;
  if (LeftTo(limit) < 4 || !source_.ReadF32(v)) Form();
  return v;
}

void OldMeshReader::F32s(float* out, uint32_t count, uint32_t limit) {
  if (uint64_t(count) * 4 > LeftTo(limit) || !source_.ReadF32s(out, count)) Form();
}

void OldMeshReader::Text(PString& text, uint32_t limit) {
  if (LeftTo(limit) < 4) Form();
  source_.ReadPaddedString(text);
  // The text's length is known only once it is read, so an overrun of the limit shows up
  // afterwards, when text has already been replaced.
  if (source_.Tell() > limit) Form();
}

void OldMeshReader::CheckVersion(uint32_t version, const uint32_t* accepted, uint32_t count) {
  // A code of its own lets the caller tell an unsupported version from damaged data.
  if (std::find(accepted, accepted + count, version) == accepted + count) throw Verdict{RES_VERSION};
}

// Reads tag, size and version, and leaves the position at the first field of the content. A chunk
// whose tag is at 100 and whose size is 20 has its version at 108 and ends at 128.
void OldMeshReader::Expect(uint32_t tag, Header& header, uint32_t limit) {
  if (U32(limit) != tag) Form();
  header.size = U32(limit);
  // Summed in 64 bits, so a size near the 32-bit maximum cannot wrap round and pass the test
  // below.
  const uint64_t end = uint64_t(source_.Tell()) + header.size;
  if (end > limit) Form();
  header.end = static_cast<uint32_t>(end);
  // Bounded by the chunk's own end, which refuses a size too small to hold the version.
  header.version = U32(header.end);
}

// Consumes the tag when it matches and otherwise puts the position back, so the next step can try
// its own. Fewer than four bytes left is a format error here, not an absent chunk.
bool OldMeshReader::TryTag(uint32_t tag) {
  const uint32_t at = source_.Tell();
  uint32_t found;
  if (LeftTo(containerEnd_) < 4 || !source_.ReadU32(found)) Form();
  if (found == tag) return true;
  source_.Seek(at);
  return false;
}

bool OldMeshReader::DataLeft() const { return source_.Tell() < containerEnd_; }

bool OldMeshReader::AtEnd() const { return source_.Tell() == containerEnd_; }

int OldMeshReader::ReadHeader() {
  return Guarded([&] {
    const uint32_t size = source_.Size();
    // The container's end is not known yet, so the size of the whole data is the limit.
    if (U32(size) != ChunkTag("JIRF")) Form();
    const uint64_t end = uint64_t(U32(size)) + source_.Tell();
    if (end > size) Form();
    // Later limits derive from this end, so bytes after the container are ignored.
    containerEnd_ = static_cast<uint32_t>(end);
    if (U32(containerEnd_) != ChunkTag("IDXM")) Form();
  });
}

int OldMeshReader::ReadInfo(OldMeshInfo& info) {
  return Guarded([&] {
    Header h;
    Expect(ChunkTag("INFO"), h, containerEnd_);
    CheckVersion(h.version, kInfoVersions, 5);
    // The fields are bounded by the container, and the next chunk is expected right where they
    // stop.
    const uint32_t limit = containerEnd_;
    info = OldMeshInfo();
    info.version = h.version;
    F32s(&info.position.x, 3, limit);
    F32s(&info.orientation.x, 4, limit);
    info.chunkCount = U32(limit);
    // Versions 100 and 101 do not store these, so the defaults of OldMeshInfo stay.
    if (h.version >= 102) {
      info.maxVertexWeights = U32(limit);
      info.maxChunkMatrices = U32(limit);
    }
    if (h.version >= 104) {
      float ignored[6];
      // The values are dropped, but they must be read to reach the next chunk.
      F32s(ignored, 6, limit);
    }
  });
}

int OldMeshReader::ReadChunkHeader(OldMeshChunk& chunk) {
  return Guarded([&] {
    Header h;
    Expect(ChunkTag("CHNK"), h, containerEnd_);
    CheckVersion(h.version, kOneHundred, 1);
    // Kept for ReadNeighbours, which uses it to see whether anything follows the geometry.
    chunkEnd_ = h.end;
    chunk.version = h.version;
    chunk.index = U32(containerEnd_);
  });
}

int OldMeshReader::ReadMaterial(OldMeshMaterial& m) {
  return Guarded([&] {
    Header h;
    const uint32_t limit = containerEnd_;
    Expect(ChunkTag("MATL"), h, limit);
    CheckVersion(h.version, kMaterialVersions, 2);
    m = OldMeshMaterial();
    // Has to be kept with the values: FromStored scales shininess for version 102 and not for 103.
    m.version = h.version;
    Text(m.name, limit);
    const uint32_t properties = U32(limit);
    CheckCount(properties, kLeastProperty, limit);
    m.properties.resize(properties);
    for (OldMeshProperty& p : m.properties) {
      Text(p.name, limit);
      Text(p.value, limit);
    }
    m.twoSided = U32(limit) != 0;
    m.opacity = F32(limit);
    F32s(m.ambient, 3, limit);
    F32s(m.diffuse, 3, limit);
    F32s(m.specular, 3, limit);
    F32s(m.emissive, 3, limit);
    m.shininess = F32(limit);
    const uint32_t textures = U32(limit);
    CheckCount(textures, kLeastTexture, limit);
    m.textures.resize(textures);
    for (OldMeshTexture& t : m.textures) {
      t.slot = U32(limit);
      Text(t.fileName, limit);
      t.value = F32(limit);
    }
  });
}

int OldMeshReader::ReadGeometry(OldMeshGeometry& g) {
  return Guarded([&] {
    Header h;
    Expect(ChunkTag("GEOM"), h, containerEnd_);
    if (h.version < 101 || h.version > 201) throw Verdict{RES_VERSION};
    const uint32_t v = h.version, end = h.end;
    g = OldMeshGeometry();
    g.version = v;
    g.primitiveCode = U32(end);
    if (v >= 201) g.extraWord = U32(end);
    U32(end);  // reserved
    g.vertexCount = U32(end);
    g.primitiveCount = U32(end);
    g.indexCount = U32(end);
    g.faceNormalCount = U32(end);
    // Stored in versions 103 to 199; the others have one set by definition.
    g.textureSetCount = v >= 103 && v <= 199 ? U32(end) : 1;
    g.weightsPerVertex = v >= 102 ? U32(end) : 0;
    if (v >= 200) Text(g.name, end);
    if (!KnownPrimitive(g.primitiveCode)) Form();
    // ReadNeighbours sizes its array from this, since its own chunk stores no count.
    primitives_ = g.primitiveCount;

    // Everything the counts promise must lie within the chunk before anything is allocated.
    const bool colours = v >= 104 && v <= 199;
    const uint64_t left = LeftTo(end);
    // A set takes two floats, 8 bytes, per vertex. The count is bounded before it enters the
    // products below.
    if (g.textureSetCount > left / 8) Form();
    const uint64_t vertexFloats = g.VertexFloats();
    // 100 vertices of five floats with colours need 100 * (20 + 12 + 4) = 3600 bytes, and 300
    // indices add 600.
    const uint64_t need = uint64_t(g.vertexCount) * (vertexFloats * 4 + 12 + (colours ? 4 : 0)) +
                          uint64_t(g.indexCount) * 2 + uint64_t(g.faceNormalCount) * 12;
    if (need > left) Form();

    g.vertices.resize(size_t(g.vertexCount) * vertexFloats);
    F32s(g.vertices.data(), static_cast<uint32_t>(g.vertices.size()), end);
    g.indices.resize(g.indexCount);
    if (!source_.ReadU16s(g.indices.data(), g.indexCount)) Form();
    // Every index must name a stored vertex. Geometry without vertices has nothing to compare
    // with, so its indices are kept as read.
    if (g.vertexCount != 0)
      for (uint16_t index : g.indices)
        if (index >= g.vertexCount) Form();
    g.normals.resize(size_t(g.vertexCount) * 3);
    F32s(g.normals.data(), static_cast<uint32_t>(g.normals.size()), end);
    if (colours) {
      g.colours.resize(g.vertexCount);
      for (uint32_t& c : g.colours) c = U32(end);
    }
    g.faceNormals.resize(size_t(g.faceNormalCount) * 3);
    F32s(g.faceNormals.data(), static_cast<uint32_t>(g.faceNormals.size()), end);
    // Keeps whatever follows the known fields and so moves the position exactly to the chunk's
    // end.
    g.trailing.resize(LeftTo(end));
    if (!source_.Read(g.trailing.data(), static_cast<uint32_t>(g.trailing.size()))) Form();
  });
}

// The chunk is optional. When the CHNK is used up or another tag comes next, the result is RES_OK
// with hasNeighbours false, and the position is unchanged.
int OldMeshReader::ReadNeighbours(OldMeshChunk& chunk) {
  return Guarded([&] {
    chunk.hasNeighbours = false;
    chunk.neighbours.clear();
    if (source_.Tell() >= chunkEnd_ || LeftTo(containerEnd_) < 4) return;
    if (!TryTag(ChunkTag("NINF"))) return;
    const uint32_t limit = containerEnd_;
    const uint32_t size = U32(limit);
    if (uint64_t(source_.Tell()) + size > limit) Form();
    CheckVersion(U32(limit), kOneHundred, 1);
    // Three values of 4 bytes per primitive, counted by the ReadGeometry call before this one.
    CheckCount(primitives_, 12, limit);
    chunk.neighbours.resize(size_t(primitives_) * 3);
    // The bits are kept, so a stored 0xFFFFFFFF becomes -1.
    for (int32_t& n : chunk.neighbours) n = static_cast<int32_t>(U32(limit));
    chunk.hasNeighbours = true;
  });
}

// The parts are read in file order and the first failure ends the chunk, which then holds what was
// read up to there.
int OldMeshReader::ReadChunk(OldMeshChunk& chunk) {
  int r = ReadChunkHeader(chunk);
  if (r == RES_OK) r = ReadMaterial(chunk.material);
  if (r == RES_OK) r = ReadGeometry(chunk.geometry);
  if (r == RES_OK) r = ReadNeighbours(chunk);
  return r;
}

void OldMeshReader::Bone(OldMeshBone& bone, uint32_t depth) {
  // Bones nest by recursion, so the depth is capped to keep a deeply nested file from exhausting
  // the call stack. The root has depth 0.
  if (depth >= kMaxBoneDepth) Form();
  Header h;
  Expect(ChunkTag("BONE"), h, containerEnd_);
  CheckVersion(h.version, kBoneVersions, 5);
  const uint32_t limit = containerEnd_;
  bone.version = h.version;
  Text(bone.name, limit);
  F32s(&bone.position.x, 3, limit);
  F32s(&bone.orientation.x, 4, limit);
  const uint32_t children = U32(limit);
  CheckCount(children, kLeastBone, limit);
  // One at a time: the count is checked against the bytes left, which every bone of a chain
  // would count again if its children were made before they were read.
  bone.children.clear();
  // The reference to the new child stays valid during the call, because the recursion adds to the
  // child's own list and not to this one.
  for (uint32_t c = 0; c < children; ++c) Bone(bone.children.emplace_back(), depth + 1);
}

int OldMeshReader::ReadInfluences(OldMeshFile& file) {
  return Guarded([&] {
    const uint32_t at = source_.Tell();
    uint32_t tag = U32(containerEnd_);
    // Some other tag is left in place for ReadAttachments.
    if (tag != ChunkTag("INFL") && tag != ChunkTag("SKEL")) {
      source_.Seek(at);
      return;
    }
    // Expect reads the tag itself, so the position goes back to it first.
    source_.Seek(at);
    Header h;
    Expect(tag, h, containerEnd_);
    if (h.version != 100) {
      // Left unread; the container's end is then not reached.
      source_.Seek(at);
      return;
    }
    if (tag == ChunkTag("SKEL")) {
      file.hasSkeleton = true;
      file.skeleton = OldMeshBone();
      Bone(file.skeleton, 0);
      return;
    }
    const uint32_t end = h.end;
    const uint32_t bones = U32(end);
    CheckCount(bones, kLeastInflBone, end);
    file.influenceBones.clear();
    file.influenceBones.resize(bones);
    // Shared by all entries, so its memory is reused from one to the next.
    std::vector<uint8_t> raw;
    for (OldMeshInfluenceBone& b : file.influenceBones) {
      Text(b.name, end);
      Text(b.parentName, end);
      F32s(&b.position.x, 3, end);
      F32s(b.orientation.m, 9, end);
      const uint32_t entries = U32(end);
      CheckCount(entries, kLeastInflEntry, end);
      b.entries.reserve(entries);
      for (uint32_t e = 0; e < entries; ++e) {
        OldMeshInfluenceEntry entry;
        entry.chunk = U32(end);
        const uint32_t count = U32(end);
        // Checked at 20 bytes a record before raw and the influences are sized.
        CheckCount(count, kInfluenceBytes, end);
        // The records are read as one run and taken apart field by field.
        raw.resize(size_t(count) * kInfluenceBytes);
        if (!source_.Read(raw.data(), static_cast<uint32_t>(raw.size()))) Form();
        entry.influences.resize(count);
        const uint8_t* at = raw.data();
        for (OldMeshInfluence& inf : entry.influences) {
          inf.vertex = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
          float f[4];
          for (int k = 0; k < 4; ++k) {
            const uint8_t* w = at + 4 + 4 * k;
            const uint32_t bits = uint32_t(w[0]) | uint32_t(w[1]) << 8 | uint32_t(w[2]) << 16 | uint32_t(w[3]) << 24;
            std::memcpy(&f[k], &bits, 4);
          }
          // The first of the four floats is the weight, the other three the offset.
          inf.weight = f[0];
          inf.offset = Vector3(f[1], f[2], f[3]);
          at += kInfluenceBytes;
        }
        // Entries without influences are dropped, so a bone can end up with fewer than the file
        // counts.
        if (count != 0) b.entries.push_back(std::move(entry));
      }
    }
    // Nothing may follow the last bone inside this chunk, whereas ReadGeometry keeps such bytes.
    if (source_.Tell() != end) Form();
    file.hasInfluences = true;
  });
}

// Like ReadNeighbours, treats a different tag as an absent chunk and leaves it unread, here for
// the final test in ReadFile to judge.
int OldMeshReader::ReadAttachments(OldMeshFile& file) {
  return Guarded([&] {
    if (!TryTag(ChunkTag("ATCH"))) return;
    const uint32_t limit = containerEnd_;
    const uint32_t size = U32(limit);
    if (uint64_t(source_.Tell()) + size > limit) Form();
    CheckVersion(U32(limit), kOneHundred, 1);
    const uint32_t count = U32(limit);
    CheckCount(count, kLeastAttachment, limit);
    file.attachments.resize(count);
    for (OldMeshAttachment& a : file.attachments) {
      Text(a.name, limit);
      F32s(a.orientation.m, 9, limit);
      F32s(&a.position.x, 3, limit);
    }
    file.hasAttachments = true;
  });
}

// Empties file first and fills it as it goes. After a failure it holds the parts completed
// earlier, and a chunk that failed is not added.
int OldMeshReader::ReadFile(MeshSource& source, OldMeshFile& file) {
  file = OldMeshFile();
  OldMeshReader reader(source);
  int r = reader.ReadHeader();
  if (r == RES_OK) r = reader.ReadInfo(file.info);
  if (r != RES_OK) return r;
  // Each chunk read takes bytes of the file, so the count can only be as large as the data.
  for (uint32_t i = 0; i < file.info.chunkCount; ++i) {
    OldMeshChunk chunk;
    r = reader.ReadChunk(chunk);
    if (r != RES_OK) return r;
    file.chunks.push_back(std::move(chunk));
  }
  // Both optional steps start by reading a tag, which would be a format error at the container's
  // end, so they run only while data is left.
  if (reader.DataLeft()) {
    r = reader.ReadInfluences(file);
    if (r != RES_OK) return r;
  }
  if (reader.DataLeft()) {
    r = reader.ReadAttachments(file);
    if (r != RES_OK) return r;
  }
  // Anything unread before the container's end, such as an unknown chunk, makes the whole file a
  // format error.
  return reader.AtEnd() ? RES_OK : RES_FORMAT;
}

}  // namespace Brov
