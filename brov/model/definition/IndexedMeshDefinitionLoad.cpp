// Reading the headers and tables of the newer mesh layout.
#include <cstring>

#include "brov/base/ArrayReserve.h"
#include "brov/base/Chunk.h"
#include "brov/base/Exception.h"
#include "brov/load/Resource.h"
#include "brov/load/ResourceDatabase.h"
#include "brov/model/GenericMeshAppData.h"
#include "brov/model/IndexedMeshDefinition.h"
#include "brov/model/ParticleBone.h"
#include "brov/scene/AttachmentPoint.h"

namespace Brov {

namespace {

// A verdict thrown from deep inside a chunk and answered by Load.
struct Verdict {
  // One of the RES_ codes. Load and ReadInfluences return it unchanged, so the throwing check
  // chooses what the caller sees.
  uint32_t code;
};

// Never returns, so a failed check ends the whole read and the code after it may rely on the
// checked condition.
[[noreturn]] void Malformed() { throw Verdict{RES_FILE_FORMAT_ERROR}; }

constexpr uint32_t kVersion = 100;
// Smallest info chunk accepted: version 4, position 12, orientation 16, box centre 12 and two
// counts 8 make 52, which leaves 48 for the box axes and extents.
constexpr uint32_t kInfoBytes = 100;

// Fewest bytes a stored record can take, to bound counts before allocating.
constexpr uint32_t kChunkHeader = 8;
// A string takes at least 4 bytes, as Text demands, so an entry with no name and no data still
// fills 16 bytes.
constexpr uint32_t kLeastAppData = kChunkHeader + 8;  // name, size
constexpr uint32_t kLeastBone = 36;                   // parent, name, position, orientation
constexpr uint32_t kLeastPoint = 36;                  // bone, name, position, orientation
// After the header: name 4, four colours 48, shininess and opacity 8, two-sided flag 4, texture
// and property counts 8, which makes 72.
constexpr uint32_t kLeastMaterial = kChunkHeader + 72;
constexpr uint32_t kLeastTexture = 12;
constexpr uint32_t kLeastProperty = 8;
constexpr uint32_t kLeastLayout = kChunkHeader + 4;
constexpr uint32_t kLeastStream = 8;
constexpr uint32_t kLeastElement = 16;
constexpr uint32_t kLeastBlock = kChunkHeader + 56;
// Vertex 4, weight 4, offset 12.
constexpr uint32_t kLeastInfluence = 20;

// How many times the container's size the bulk ranges of all blocks may claim together.
constexpr uint64_t kSharedBulkBudget = 20;

// The file's primitive kinds as the material's geometry types.
constexpr uint32_t kGeometryTypes[6] = {5, 3, 4, 0, 1, 2};

}  // namespace

// Walks the open file front to back and stores results straight into the definition, so records
// read before a failure stay there. A new Reader is made for each Load or ReadInfluences call,
// which starts claimed_ at zero.
class IndexedMeshDefinition::Reader {
 public:
  Reader(IndexedMeshDefinition& d) : d_(d), f_(d.file_) {}

  void Run();
  void Influences(LoadGeometryData& block);

 private:
  // Answers 0 once the position has passed the limit; a plain subtraction would wrap to a huge
  // remainder and let the size checks pass.
  uint32_t LeftTo(uint32_t limit) const {
    const uint32_t at = f_.Tell();
    return at < limit ? limit - at : 0;
  }
  void Bytes(void* out, uint32_t n, uint32_t limit) {
    if (n == 0) return;
    // Asks for one item of n bytes, so a short read does not answer 1 and is rejected along with a
    // read past the limit.
    if (LeftTo(limit) < n || f_.Read(out, 1, n) != 1) Malformed();
  }
  uint32_t U32(uint32_t limit) {
    uint8_t b[4];
    Bytes(b, 4, limit);
    // Built byte by byte, low byte first, so the result does not depend on the host's byte order:
    // 2C 01 00 00 gives 300.
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  int32_t S32(uint32_t limit) { return static_cast<int32_t>(U32(limit)); }
  float F32(uint32_t limit) {
    const uint32_t v = U32(limit);
    float f;
    // Copies the bit pattern; a pointer cast would break the aliasing rules.
    std::memcpy(&f, &v, 4);
    return f;
  }
  Vector3 Vec3(uint32_t limit) {
    Vector3 v;
    v.x = F32(limit);
    v.y = F32(limit);
    v.z = F32(limit);
    return v;
  }
  Quaternion Quat(uint32_t limit) {
    Quaternion q;
    q.x = F32(limit);
    q.y = F32(limit);
    q.z = F32(limit);
    q.w = F32(limit);
    return q;
  }
  Color Rgb(uint32_t limit) {
    Color c;
    c.r = F32(limit);
    c.g = F32(limit);
    c.b = F32(limit);
    // The file stores three components per colour, so alpha is set here to opaque.
    c.a = 1.0f;
    return c;
  }
  void Text(PString& text, uint32_t limit) {
    if (LeftTo(limit) < 4) Malformed();
    ReadChunkString(f_, text);
    // ReadChunkString is not given the limit, so a string running out of its chunk is noticed
    // here, after it has been read.
    if (f_.Tell() > limit) Malformed();
  }
  // A count of records of at least leastBytes each must fit in what is left.
  uint32_t Count(uint32_t leastBytes, uint32_t limit) {
    const uint32_t n = U32(limit);
    // The product is taken in 64 bits: a count of 0x20000000 with 8-byte records would wrap to 0
    // in 32 bits and pass.
    if (uint64_t(n) * leastBytes > LeftTo(limit)) Malformed();
    return n;
  }
  // Reads a chunk header of the tag and answers the chunk's end.
  uint32_t Open(uint32_t tag, uint32_t limit) {
    if (U32(limit) != tag) Malformed();
    const uint32_t size = U32(limit);
    if (size > LeftTo(limit)) Malformed();
    // The size excludes the 8 header bytes, so a chunk at 100 with size 40 ends at 148. The check
    // above keeps this sum within the limit, so it cannot wrap.
    return f_.Tell() + size;
  }
  void Close(uint32_t end) {
    // The fields read must use up the chunk exactly; leftover bytes are as much an error as an
    // overrun.
    if (f_.Tell() != end) Malformed();
  }
  void Version(uint32_t limit) {
    if (U32(limit) != kVersion) Malformed();
  }
  // A bulk range of the file must lie within the container. Blocks may share ranges (one
  // vertex stream under several materials), but each block builds its own chunk from what it
  // names, so the bulk bytes all blocks claim together stay within a budget of the container's
  // size: a small file cannot build many large chunks from one range.
  void Inside(uint32_t offset, uint64_t bytes) const {
    // The first 12 bytes are the container's tag, size and form tag, so no data range can start
    // there. The sum is 64-bit, so a large offset cannot wrap back into the file.
    if (offset < 12 || uint64_t(offset) + bytes > d_.endPosition_) Malformed();
  }
  void Range(uint32_t offset, uint64_t bytes) {
    // An empty range is accepted whatever its offset, so a block without face normals, say, may
    // leave that offset meaningless.
    if (bytes == 0) return;
    Inside(offset, bytes);
    claimed_ += bytes;
    // With a container of 1000 bytes the blocks together may claim 20000. The running total is
    // kept across blocks, so the one that crosses the budget fails.
    if (claimed_ > kSharedBulkBudget * d_.endPosition_) Malformed();
  }

  void Info(uint32_t& infoEnd);
  void AppData(uint32_t limit);
  void Skeleton(uint32_t limit);
  void Attachments(uint32_t limit);
  void Materials(uint32_t limit);
  void MaterialChunk(uint32_t limit);
  void GeometryTable(uint32_t limit);
  void VertexType(uint32_t limit);
  void Block(uint32_t limit);

  IndexedMeshDefinition& d_;
  File& f_;
  uint64_t claimed_ = 0;  // bulk bytes claimed by the blocks read so far
};

// The order of the chunks is fixed, and later ones depend on earlier ones: attachments and blocks
// index the bones, and blocks check their material index against the materials already read.
void IndexedMeshDefinition::Reader::Run() {
  const uint32_t fileSize = f_.Size();
  if (fileSize < 12 || U32(fileSize) != ChunkTag("JIRF")) Malformed();
  const uint32_t size = U32(fileSize);
  if (U32(fileSize) != ChunkTag("IDXM")) Malformed();
  // The size field counts what follows the first 8 bytes, including the 4-byte form tag, hence the
  // minimum of 4 below. Bytes after the container are tolerated but lie beyond the limit used from
  // here on.
  const uint64_t end = uint64_t(8) + size;
  if (size < 4 || end > fileSize) Malformed();
  d_.endPosition_ = static_cast<uint32_t>(end);
  const uint32_t limit = d_.endPosition_;

  uint32_t infoEnd = 0;
  Info(infoEnd);
  const uint32_t appEnd = infoEnd;
  ReserveMore(d_.appData_, d_.appDataCount_);
  for (uint32_t i = 0; i < d_.appDataCount_; ++i) AppData(limit);
  // The info chunk states the total length of the application data, headers included. If that data
  // starts at 200 and 50 bytes were declared, reading must now stand at 250.
  if (uint64_t(appEnd) + d_.appDataBytes_ != f_.Tell()) Malformed();
  Skeleton(limit);
  Attachments(limit);
  Materials(limit);
  GeometryTable(limit);
}

// Checks its header by hand rather than through Open and Version, because a different first chunk
// and a different version each have their own result code.
void IndexedMeshDefinition::Reader::Info(uint32_t& infoEnd) {
  const uint32_t limit = d_.endPosition_;
  if (U32(limit) != ChunkTag("MXIF")) throw Verdict{RES_LEGACY_MESH};
  const uint32_t size = U32(limit);
  if (size < kInfoBytes || size > LeftTo(limit)) Malformed();
  const uint32_t end = f_.Tell() + size;
  if (U32(limit) != kVersion) throw Verdict{RES_FILE_VERSION_ERROR};
  d_.position_ = Vec3(limit);
  d_.orientation_ = Quat(limit);
  d_.bounds_.centre = Vec3(limit);
  for (Vector3& axis : d_.bounds_.axes) axis = Vec3(limit);
  for (float& e : d_.bounds_.extents) e = F32(limit);
  const uint32_t count = U32(limit);
  const uint32_t bytes = U32(limit);
  // Unlike the chunks that end with Close, this one may be longer than the fields read; the rest
  // is skipped.
  f_.Seek(static_cast<long>(end), FileSeekBegin);
  // Checked after the seek, so the remainder is measured from where the application data begins.
  if (uint64_t(count) * kLeastAppData > LeftTo(limit) || bytes > LeftTo(limit)) Malformed();
  d_.appDataCount_ = count;
  d_.appDataBytes_ = bytes;
  infoEnd = end;
}

void IndexedMeshDefinition::Reader::AppData(uint32_t limit) {
  const uint32_t end = Open(ChunkTag("APPD"), limit);
  PString name;
  Text(name, end);
  const uint32_t size = U32(end);
  if (size > LeftTo(end)) Malformed();
  GenericMeshAppData* data = new GenericMeshAppData(name, size);
  // Handed to the definition before its bytes are read, so a throw from the read does not leave it
  // without a holder.
  d_.appData_.Add(data);
  Bytes(data->GetData(), size, end);
  Close(end);
}

// Bones are stored parents first: bone 0 must have parent -1 and each later bone a parent with a
// lower index. This rules out cycles and second roots, and lets each bone be attached as soon as
// it is read. Parents -1, 0, 1 give depths 1, 2, 3. With no bones, rootBone_ is left as it was.
void IndexedMeshDefinition::Reader::Skeleton(uint32_t limit) {
  const uint32_t end = Open(ChunkTag("SKED"), limit);
  Version(end);
  const uint32_t count = Count(kLeastBone, end);
  Array<uint32_t, 128> depth;
  ReserveMore(depth, count);
  ReserveMore(d_.bones_, count);
  ReserveMore(d_.boneParents_, count);
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t parent = S32(end);
    PString name;
    Text(name, end);
    const Vector3 position = Vec3(end);
    const Quaternion orientation = Quat(end);
    ParticleBone* bone = new ParticleBone;
    bone->SetName(name);
    bone->SetReferenceFrame(position, orientation);
    bone->SetFramePosition(position);
    bone->SetFrameOrientation(orientation);
    const bool root = i == 0 && parent == -1;
    const bool child = i > 0 && parent >= 0 && static_cast<uint32_t>(parent) < i;
    // The depth lookup runs only when child holds, so the parent index is already known to be in
    // range.
    if (!(root || child) || (child && depth[static_cast<uint32_t>(parent)] + 1 > kMaxBoneDepth)) {
      // The bone is not yet in the tree or the array, so nothing else would free it.
      delete bone;
      Malformed();
    }
    if (root) {
      d_.rootBone_ = bone;
      depth.Add(1);
    } else {
      d_.bones_[static_cast<uint32_t>(parent)]->Add(bone);
      depth.Add(depth[static_cast<uint32_t>(parent)] + 1);
    }
    d_.bones_.Add(bone);
    // Kept in step with bones_: the same index gives a bone and its parent's number.
    d_.boneParents_.Add(parent);
  }
  Close(end);
}

void IndexedMeshDefinition::Reader::Attachments(uint32_t limit) {
  const uint32_t end = Open(ChunkTag("ATTD"), limit);
  Version(end);
  const uint32_t count = Count(kLeastPoint, end);
  // Points on no bone are kept here; those on a bone go to the bone.
  ReserveMore(d_.referencePoints_, count);
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t bone = S32(end);
    PString name;
    Text(name, end);
    const Vector3 position = Vec3(end);
    const Quaternion orientation = Quat(end);
    if (bone == -1) {
      d_.referencePoints_.Add(ReferencePoint(name, position, orientation));
    } else if (bone >= 0 && static_cast<uint32_t>(bone) < d_.bones_.Count()) {
      ParticleBone* target = d_.bones_[static_cast<uint32_t>(bone)];
      AttachmentPoint* point = new AttachmentPoint(name, target->GetName());
      point->SetReferenceFrame(position, orientation);
      target->Add(point);
    } else {
      // With 5 bones, -1 and 0 to 4 are accepted; other values end the load.
      Malformed();
    }
  }
  Close(end);
}

void IndexedMeshDefinition::Reader::Materials(uint32_t limit) {
  const uint32_t end = Open(ChunkTag("MATT"), limit);
  Version(end);
  const uint32_t count = Count(kLeastMaterial, end);
  ReserveMore(d_.materials_, count);
  for (uint32_t i = 0; i < count; ++i) MaterialChunk(end);
  Close(end);
}

void IndexedMeshDefinition::Reader::MaterialChunk(uint32_t limit) {
  const uint32_t end = Open(ChunkTag("MATD"), limit);
  MaterialRecord* record = new MaterialRecord;
  // Added while still empty, so the definition holds the record if a later field throws.
  d_.materials_.Add(record);
  Text(record->name, end);
  record->ambient = Rgb(end);
  record->diffuse = Rgb(end);
  record->specular = Rgb(end);
  record->emissive = Rgb(end);
  record->shininess = F32(end);
  record->opacity = F32(end);
  record->twoSided = U32(end) != 0;
  const uint32_t textures = Count(kLeastTexture, end);
  ReserveMore(record->textures, textures);
  for (uint32_t t = 0; t < textures; ++t) {
    TextureEntry entry;
    entry.mapType = U32(end);
    PString file;
    Text(file, end);
    // Names pass through the owner's conversion only when there is an owner and a non-empty name;
    // otherwise the stored name is kept.
    if (d_.owner_ && file.Text() && *file.Text()) {
      String converted(file);
      d_.owner_->ConvertResourceName(converted);
      entry.fileName = PString(converted.Text());
    } else {
      entry.fileName = file;
    }
    entry.amount = F32(end);
    record->textures.Add(entry);
  }
  const uint32_t properties = Count(kLeastProperty, end);
  ReserveMore(record->properties, properties);
  for (uint32_t p = 0; p < properties; ++p) {
    Property property;
    Text(property.name, end);
    Text(property.value, end);
    record->properties.Add(property);
  }
  Close(end);
}

void IndexedMeshDefinition::Reader::GeometryTable(uint32_t limit) {
  const uint32_t end = Open(ChunkTag("GEOT"), limit);
  Version(end);
  const uint32_t types = Count(kLeastLayout, end);
  ReserveMore(d_.vertexTypes_, types);
  // Layouts come before blocks because a block names its layouts by index into this table.
  for (uint32_t i = 0; i < types; ++i) VertexType(end);
  const uint32_t blocks = Count(kLeastBlock, end);
  ReserveMore(d_.geometry_, blocks);
  for (uint32_t i = 0; i < blocks; ++i) Block(end);
  Close(end);
}

void IndexedMeshDefinition::Reader::VertexType(uint32_t limit) {
  const uint32_t end = Open(ChunkTag("VTYP"), limit);
  GeometryStreamLayout layout;
  const uint32_t streams = Count(kLeastStream, end);
  ReserveMore(layout, streams);
  for (uint32_t s = 0; s < streams; ++s) {
    GeometryStreamType stream;
    stream.stride = U32(end);
    const uint32_t elements = Count(kLeastElement, end);
    ReserveMore(stream.items, elements);
    for (uint32_t e = 0; e < elements; ++e) {
      GeometryStreamType::Item item;
      item.offset = U32(end);
      Text(item.name, end);
      item.components = U32(end);
      const uint32_t type = U32(end);
      if (type >= 8) Malformed();
      // Stored types 0 to 7 become enumerator values 1 to 8.
      item.dataType = static_cast<DVertexItemDataType>(type + 1);
      stream.items.Add(item);
    }
    layout.Add(stream);
  }
  d_.vertexTypes_.Add(layout);
  Close(end);
}

// Reads a block's description and checks its ranges; vertices, indices and normals themselves are
// not read here. Counts are checked before the ranges computed from them.
void IndexedMeshDefinition::Reader::Block(uint32_t limit) {
  const uint32_t end = Open(ChunkTag("GEOB"), limit);
  LoadGeometryData* block = new LoadGeometryData;
  d_.geometry_.Add(block);
  block->materialIndex = U32(end);
  if (block->materialIndex >= d_.materials_.Count()) Malformed();
  const uint32_t kind = U32(end);
  if (kind >= 6) Malformed();
  // Stored kind 0 becomes 5 and kind 3 becomes 0; the check above keeps the index inside the
  // table.
  block->geometryType = kGeometryTypes[kind];
  block->vertexCount = U32(end);
  block->indexCount = U32(end);
  block->primitiveCount = U32(end);
  block->faceNormalCount = U32(end);
  block->faceNormalOffset = U32(end);
  block->neighborCount = U32(end);
  block->neighborOffset = U32(end);
  block->hintValue = U32(end);
  block->indexOffset = U32(end);
  // 16-bit indices address at most this many vertices; the chunk is made with these counts.
  if (block->vertexCount > GeometryChunk::kMaxIndexedVertices) Malformed();
  // Bounds the primitive count by data that is itself bounded: 300 indices and 100 vertices allow
  // at most 400 primitives.
  if (uint64_t(block->primitiveCount) > uint64_t(block->indexCount) + block->vertexCount) Malformed();
  Range(block->indexOffset, uint64_t(block->indexCount) * 2);
  Range(block->faceNormalOffset, uint64_t(block->faceNormalCount) * 12);
  Range(block->neighborOffset, uint64_t(block->neighborCount) * 12);
  const uint32_t layouts = Count(4, end);
  ReserveMore(block->layouts, layouts);
  ReserveMore(block->layoutOffsets, layouts);
  bool backed = false;  // a layout whose every stream holds bytes for each vertex
  for (uint32_t l = 0; l < layouts; ++l) {
    const uint32_t index = U32(end);
    if (index >= d_.vertexTypes_.Count()) Malformed();
    const GeometryStreamLayout& layout = d_.vertexTypes_[index];
    // The number of offsets comes from the layout, not the block, so it must be checked against
    // the block's remaining bytes before reserving.
    if (uint64_t(layout.Count()) * 4 > LeftTo(end)) Malformed();
    Array<uint32_t, 4> offsets;
    ReserveMore(offsets, layout.Count());
    bool holds = layout.Count() > 0;
    for (uint32_t s = 0; s < layout.Count(); ++s) {
      const uint32_t offset = U32(end);
      // Each stream is claimed in full: 100 vertices with a stride of 32 claim 3200 bytes.
      Range(offset, uint64_t(block->vertexCount) * layout[s].stride);
      offsets.Add(offset);
      // A zero stride claims no bytes, so such a layout cannot vouch for the vertex count.
      if (layout[s].stride == 0) holds = false;
    }
    backed = backed || holds;
    block->layouts.Add(layout);
    block->layoutOffsets.Add(offsets);
  }
  // The block's chunk is made for all its vertices before any is read: vertices that no layout
  // stores (which no chunk could load) would cost memory that no byte of the file claims.
  if (block->vertexCount > 0 && !backed) Malformed();
  block->maxInfluences = U32(end);
  const uint32_t bones = U32(end);
  block->influenceOffset = U32(end);
  // Count does not fit here, since the influence offset stands between the bone count and the
  // indices it measures.
  if (uint64_t(bones) * 4 > LeftTo(end)) Malformed();
  block->boneCount = bones;
  ReserveMore(block->boneIndices, bones);
  for (uint32_t b = 0; b < bones; ++b) {
    const uint32_t bone = U32(end);
    if (bone >= d_.bones_.Count()) Malformed();
    block->boneIndices.Add(bone);
  }
  if (bones > 0) {
    // The block's influence chunk is read whole when the block is built: its bytes are
    // claimed like the other ranges.
    Inside(block->influenceOffset, 12);
    // Steps aside to read the influence chunk's size, which follows its 4-byte tag, then returns
    // so that the final Close still compares the right position.
    const uint32_t at = f_.Tell();
    f_.Seek(static_cast<long>(block->influenceOffset) + 4, FileSeekBegin);
    const uint32_t size = U32(d_.endPosition_);
    f_.Seek(static_cast<long>(at), FileSeekBegin);
    // The 8 added bytes are the influence chunk's own header.
    Range(block->influenceOffset, uint64_t(size) + 8);
  }
  // Running maxima over the blocks.
  if (block->maxInfluences > d_.maxVertexInfluences_) d_.maxVertexInfluences_ = block->maxInfluences;
  if (bones > d_.maxChunkBones_) d_.maxChunkBones_ = bones;
  Close(end);
}

// Reads one block's influence chunk on request. Lists are stored in the order of the block's bone
// indices, so entry b belongs to boneIndices[b].
void IndexedMeshDefinition::Reader::Influences(LoadGeometryData& block) {
  const uint32_t limit = d_.endPosition_;
  f_.Seek(static_cast<long>(block.influenceOffset), FileSeekBegin);
  // Confirms that the seek arrived before the header is trusted.
  if (f_.Tell() != block.influenceOffset) Malformed();
  const uint32_t end = Open(ChunkTag("CINF"), limit);
  Version(end);
  // Reading the same block again replaces its lists instead of appending to them.
  block.influences.clear();
  for (uint32_t b = 0; b < block.boneCount; ++b) {
    const uint32_t n = Count(kLeastInfluence, end);
    std::shared_ptr<std::vector<InfluenceRecord>> records;
    if (n > 0) {
      records = std::make_shared<std::vector<InfluenceRecord>>(n);
      for (InfluenceRecord& r : *records) {
        r.vertex = U32(end);
        r.weight = F32(end);
        r.offset = Vec3(end);
      }
    }
    // A bone without influences still adds an empty pointer, which keeps the positions aligned;
    // users of the list must test for null.
    block.influences.push_back(records);
  }
  Close(end);
}

String IndexedMeshDefinition::FileNameOf(const char* path) const {
  if (owner_ && owner_->GetDatabase()) return String(owner_->GetDatabase()->GetFileName(PString(path)));
  return String(path);
}

// Leaves the file open on success, because ReadInfluences later reads from the same handle. A null
// path is treated as an empty one.
uint32_t IndexedMeshDefinition::Load(const char* path) {
  path_ = String(path ? path : "");
  const String name = FileNameOf(path_.Text());
  CloseFile();
  if (file_.Open(name.Text(), File::kModeRead).Failed()) return RES_FILE_OPEN_ERROR;
  try {
    Reader(*this).Run();
    return RES_MESH_OK;
  } catch (const Verdict& v) {
    return v.code;
  } catch (const FileEx&) {
    // File errors thrown while reading are reported like malformed content; only a failed open
    // gives the open error.
    return RES_FILE_FORMAT_ERROR;
  }
}

uint32_t IndexedMeshDefinition::ReadInfluences(LoadGeometryData& block) {
  // A block without bones succeeds even with the file closed, and its influence lists are left
  // untouched.
  if (block.boneCount == 0) return RES_MESH_OK;
  if (!file_.IsOpen()) return RES_FILE_FORMAT_ERROR;
  try {
    Reader(*this).Influences(block);
    return RES_MESH_OK;
  } catch (const Verdict& v) {
    return v.code;
  } catch (const FileEx&) {
    return RES_FILE_FORMAT_ERROR;
  }
}

}  // namespace Brov
