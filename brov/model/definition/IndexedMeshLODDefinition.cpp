// The chunked form of a LOD mesh: the "LMSH" level table after the newer layout's tables, and
// building the chunks, level table and skinning data of the levels that are drawn.
#include "brov/model/IndexedMeshLODDefinition.h"

#include <cmath>
#include <cstring>

#include "brov/base/ArrayReserve.h"
#include "brov/base/Chunk.h"
#include "brov/base/Exception.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/model/InfluenceMesh.h"
#include "brov/model/MeshMaterialMaker.h"
#include "brov/model/ParticleBone.h"

namespace Brov {

namespace {

// Loads a mesh with several levels of detail in steps that must run in order. Load reads the level
// table into level records, Prepare cuts distant levels and creates chunks for the rest, and
// Finish fills those chunks and builds the levels, distances, named meshes and skinning data. The
// records carry the state between the steps: references to geometry blocks that levels may share,
// and a skipped flag that Prepare sets and Finish obeys. PrepareForDisplay works on the levels
// Finish has stored.
constexpr uint32_t kLevelTableVersion = 100;
// Fewest bytes a stored level and a stored named entry take, to bound counts.
constexpr uint32_t kLeastLevel = 8;   // distance, block count
constexpr uint32_t kLeastNamed = 12;  // level index, name length, animated

// Thrown by TableReader when the data does not fit its bounds; Load turns it into
// RES_FILE_FORMAT_ERROR, so table reading has to stay inside that try block.
struct Malformed {};

// Little-endian reads bounded by the end of the chunk.
class TableReader {
 public:
  // The reader keeps no position of its own. Two readers on one file advance together and differ
  // only in their end.
  TableReader(File& file, uint32_t end) : f_(file), end_(end) {}

  uint32_t Left() const {
    const uint32_t at = f_.Tell();
    // Past the end this gives 0; a plain subtraction would wrap to a huge unsigned number and let
    // reads through.
    return at < end_ ? end_ - at : 0;
  }
  uint32_t U32() {
    uint8_t b[4];
    if (Left() < 4 || f_.Read(b, 1, 4) != 1) throw Malformed{};
    // Shifting the bytes together gives the same value on any host: 64 00 00 00 in hex reads as
    // 100.
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  float F32() {
    const uint32_t v = U32();
    float f;
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(&f, &v, 4);
    return f;
  }
  // A count of records of at least leastBytes each must fit in what is left.
  uint32_t Count(uint32_t leastBytes) {
    const uint32_t n = U32();
    // The product is taken in 64 bits because it could wrap in 32: a count of 0x20000000 with 8
    // bytes each would come out as 0 and pass.
    if (uint64_t(n) * leastBytes > Left()) throw Malformed{};
    return n;
  }
  void Text(PString& text) {
    if (Left() < 4) throw Malformed{};
    ReadChunkString(f_, text);
    // The string's length is known only once it is read, so an overrun is caught afterwards from
    // the file position.
    if (f_.Tell() > end_) throw Malformed{};
  }
  uint32_t End() const { return end_; }

 private:
  File& f_;
  uint32_t end_;
};

}  // namespace

// ---- level records ------------------------------------------------------------------------------

IndexedMeshLODDefinition::LevelRecord::LevelRecord(const LevelRecord& other) { *this = other; }

// Blocks are plain pointers counted by hand. The new references are taken before the old ones are
// released, because both records may hold the same block and releasing first could drop its last
// reference.
IndexedMeshLODDefinition::LevelRecord& IndexedMeshLODDefinition::LevelRecord::operator=(const LevelRecord& other) {
  if (this == &other) return *this;
  for (uint32_t i = 0; i < other.blocks.Count(); ++i) other.blocks[i]->AddReference();
  for (uint32_t i = 0; i < blocks.Count(); ++i) blocks[i]->Release();
  distance = other.distance;
  skipped = other.skipped;
  blocks = other.blocks;
  maxVertexInfluences = other.maxVertexInfluences;
  maxChunkBones = other.maxChunkBones;
  hardwareSkinning = other.hardwareSkinning;
  named = other.named;
  return *this;
}

IndexedMeshLODDefinition::LevelRecord::~LevelRecord() {
  for (uint32_t i = 0; i < blocks.Count(); ++i) blocks[i]->Release();
  blocks.Clear();
}

// ---- life -------------------------------------------------------------------------------------

IndexedMeshLODDefinition::IndexedMeshLODDefinition(Resource* owner) : IndexedMeshDefinition(owner) {}

IndexedMeshLODDefinition::~IndexedMeshLODDefinition() {
  levels_.Release();
  namedMeshes_.Release();
  distances_.Clear();
  ClearLevelRecords();
}

void IndexedMeshLODDefinition::ClearLevelRecords() {
  // The array holds plain pointers, so each record is deleted here, and its destructor gives back
  // its block references.
  for (uint32_t i = 0; i < levelRecords_.Count(); ++i) delete levelRecords_[i];
  levelRecords_.Clear();
}

void IndexedMeshLODDefinition::UseKernel(RenderKernel* kernel) {
  if (!kernel) return;
  display_ = kernel->GetDisplay();
  maker_ = MeshMaterialMaker::Get();
}

// ---- chunked form -------------------------------------------------------------------------------

uint32_t IndexedMeshLODDefinition::Load(const char* path) {
  // Records of an earlier load go first, so they do not survive a base load that fails.
  ClearLevelRecords();
  const uint32_t base = IndexedMeshDefinition::Load(path);
  if (base != RES_MESH_OK) return base;
  try {
    return ReadLevelTable();
  } catch (const Malformed&) {
    return RES_FILE_FORMAT_ERROR;
  } catch (const FileEx&) {
    return RES_FILE_FORMAT_ERROR;
  }
}

uint32_t IndexedMeshLODDefinition::ReadLevelTable() {
  TableReader header(file_, endPosition_);
  if (header.U32() != ChunkTag("LMSH")) return RES_FILE_FORMAT_ERROR;
  const uint32_t size = header.U32();
  if (size > header.Left()) return RES_FILE_FORMAT_ERROR;
  // The size was checked against the bytes left, so this end cannot pass endPosition_. From here
  // on reads are held to the table itself.
  TableReader r(file_, file_.Tell() + size);
  if (r.U32() != kLevelTableVersion) return RES_FILE_FORMAT_ERROR;
  const uint32_t levelCount = r.Count(kLeastLevel);
  calcPoint_ = r.U32();
  offset_ = r.F32();
  multiplier_ = r.F32();
  animationCutOff_ = r.F32();
  // The count was bounded by the bytes left; the offset, multiplier and cut-off read since
  // take 12 of them, so check again before the records are made.
  if (uint64_t(levelCount) * kLeastLevel > r.Left()) return RES_FILE_FORMAT_ERROR;
  ReserveMore(levelRecords_, levelCount);
  for (uint32_t i = 0; i < levelCount; ++i) {
    LevelRecord* record = new LevelRecord;
    // Added before it is filled, so that a read that throws midway leaves the record where
    // ClearLevelRecords will free it.
    levelRecords_.Add(record);
    record->distance = r.F32();
    const uint32_t blocks = r.Count(4);
    ReserveMore(record->blocks, blocks);
    for (uint32_t b = 0; b < blocks; ++b) {
      const uint32_t index = r.U32();
      if (index >= geometry_.Count()) return RES_FILE_FORMAT_ERROR;
      LoadGeometryData* block = geometry_[index];
      // One reference for each listing: a block used by two levels gains two here, and each
      // record's destructor releases its own.
      block->AddReference();
      record->blocks.Add(block);
      // The level keeps the largest counts among its blocks, since Prepare makes one hint for all
      // of them: bone counts of 12, 20 and 9 give 20.
      if (block->boneCount > record->maxChunkBones) record->maxChunkBones = block->boneCount;
      if (block->maxInfluences > record->maxVertexInfluences) record->maxVertexInfluences = block->maxInfluences;
    }
  }
  // The level records own the blocks now.
  for (uint32_t i = 0; i < geometry_.Count(); ++i) geometry_[i]->Release();
  geometry_.Clear();

  const uint32_t namedCount = r.Count(kLeastNamed);
  namedMeshes_.Reallocate(namedCount);
  for (uint32_t i = 0; i < namedCount; ++i) {
    NamedMesh entry;
    entry.levelIndex = r.U32();
    // The index is used on levelRecords_ just below, so it is checked first.
    if (entry.levelIndex >= levelCount) return RES_FILE_FORMAT_ERROR;
    r.Text(entry.name);
    entry.animated = r.U32() != 0;
    // The table does not say how many entries each level has.
    AddDoubling(levelRecords_[entry.levelIndex]->named, entry);
  }
  // The table must be used up exactly; bytes left over count as damage too.
  if (file_.Tell() != r.End()) return RES_FILE_FORMAT_ERROR;
  return RES_MESH_OK;
}

uint32_t IndexedMeshLODDefinition::Prepare(RenderKernel* kernel) {
  return Prepare(kernel ? kernel->GetDisplay() : nullptr, MeshMaterialMaker::Get());
}

uint32_t IndexedMeshLODDefinition::Prepare(Display* display, MeshMaterialMaker* maker) {
  display_ = display;
  maker_ = maker;
  ComputePaletteCapacity(display);
  const uint32_t options = ReadMeshOptions();
  if (options != RES_MESH_OK) return options;
  for (uint32_t i = 0; i < levelRecords_.Count(); ++i) {
    LevelRecord& record = *levelRecords_[i];
    // A level beyond the distance limit is cut; the first level never is. NaN is not greater
    // than anything, so it is never cut.
    if (i > 0 && buildFlags_.lodDistanceLimitSet && record.distance > buildFlags_.lodDistanceLimit) {
      // -1 marks a cut level. With a limit of 50 and distances 0, 40 and 80, the third level
      // becomes -1: it is skipped if it has no named entries, otherwise it is still built but gets
      // no distance.
      record.distance = -1.0f;
      if (record.named.Count() == 0) record.skipped = true;
    }
    if (record.skipped) continue;
    bool hardware = false;
    const GeometryChunkCreateHint hint =
        MakeHint(display, record.maxVertexInfluences, record.maxChunkBones, hardware);
    // Kept for Finish, which picks the hardware or software setup level by level.
    record.hardwareSkinning = hardware;
    if (!CreateChunks(display, maker, record.blocks, hint)) return RES_FAIL_CHUNK_CREATE;
  }
  return RES_MESH_OK;
}

// Chunks are filled and influences read while the file is open; the skinning setup follows once
// the whole level table is built.
uint32_t IndexedMeshLODDefinition::Finish() {
  for (uint32_t i = 0; i < levelRecords_.Count(); ++i) {
    LevelRecord& record = *levelRecords_[i];
    if (record.skipped) continue;
    for (uint32_t b = 0; b < record.blocks.Count(); ++b)
      if (!FillChunk(*record.blocks[b])) return RES_FILE_FORMAT_ERROR;
  }

  uint32_t levelCount = 0;
  for (uint32_t i = 0; i < levelRecords_.Count(); ++i)
    if (!levelRecords_[i]->skipped) ++levelCount;
  uint32_t namedCount = 0;
  for (uint32_t i = 0; i < levelRecords_.Count(); ++i)
    if (!levelRecords_[i]->skipped) namedCount += levelRecords_[i]->named.Count();
  levels_.Reallocate(levelCount);
  namedMeshes_.Reallocate(namedCount);
  distances_.Clear();
  ReserveMore(distances_, levelCount);

  bool skinned = false;
  float previous = 0.0f;
  for (uint32_t i = 0; i < levelRecords_.Count(); ++i) {
    LevelRecord& record = *levelRecords_[i];
    if (record.skipped) {
      // Leaves the same mark as a cut level, so the order check below treats both alike.
      previous = -1.0f;
      continue;
    }
    for (uint32_t b = 0; b < record.blocks.Count(); ++b) {
      LoadGeometryData& block = *record.blocks[b];
      if (!block.needsInfluenceData) continue;
      if (ReadInfluences(block) != RES_MESH_OK) return RES_FILE_FORMAT_ERROR;
      if (block.needsWeightFill && !FillSkinWeights(block)) return RES_FILE_FORMAT_ERROR;
    }
    if (record.maxChunkBones > 0) skinned = true;
    Level level;
    level.chunkCount = record.blocks.Count();
    level.chunks.Reallocate(record.blocks.Count());
    level.materials.Reallocate(record.blocks.Count());
    for (uint32_t b = 0; b < record.blocks.Count(); ++b) {
      const LoadGeometryData& block = *record.blocks[b];
      level.chunks.Append() = block.chunk;
      AutoReference<Material>& material = level.materials.Append();
      // A material index outside the list leaves the chunk with an empty material reference and
      // does not fail the load.
      if (block.materialIndex < materials_.Count()) material = materials_[block.materialIndex]->material;
    }
    // Distances 0, 10, 25 pass and equal neighbours do too; 0, 25, 10 fails because 25 is greater
    // than 10, and 0, -1, 30 fails because 30 follows a cut level.
    if (record.distance != -1.0f) {
      // Distances increase; a drawn level may not follow one that was cut.
      if (previous > record.distance || previous == -1.0f) return RES_FILE_FORMAT_ERROR;
      distances_.Add(record.distance);
    }
    previous = record.distance;
    for (uint32_t n = 0; n < record.named.Count(); ++n) {
      NamedMesh& entry = namedMeshes_.Append();
      entry = record.named[n];
      // The level is appended only after this loop, so the count is the index it will get. If
      // record 1 is skipped, entries of record 2 are renumbered to 1.
      entry.levelIndex = levels_.Count();
    }
    Level& stored = levels_.Append();
    stored = level;
  }

  if (distances_.Count() == 0) return RES_FILE_FORMAT_ERROR;
  CloseFile();
  if (!skinned) return RES_MESH_OK;

  if (!BuildInfluenceMesh(levels_.Count())) return RES_FILE_FORMAT_ERROR;
  // k counts stored levels while i counts records; they part as soon as a record is skipped.
  uint32_t k = 0;
  for (uint32_t i = 0; i < levelRecords_.Count(); ++i) {
    LevelRecord& record = *levelRecords_[i];
    if (record.skipped) continue;
    const bool ok = record.hardwareSkinning ? SetupHardwareLevel(k, record.blocks) : SetupSoftwareLevel(k, record.blocks);
    if (!ok) return RES_FILE_FORMAT_ERROR;
    ++k;
  }
  return RES_MESH_OK;
}

// Needs the levels that Finish stores; before that the loop finds none and nothing happens.
void IndexedMeshLODDefinition::PrepareForDisplay(Display* display) {
  if (!display) return;
  for (uint32_t l = 0; l < levels_.Count(); ++l) {
    Level& level = levels_[l];
    for (uint32_t c = 0; c < level.chunks.Count(); ++c)
      if (level.chunks[c].IsValid()) level.chunks[c]->CreateStaticBuffers(display, true);
  }
}

}  // namespace Brov
