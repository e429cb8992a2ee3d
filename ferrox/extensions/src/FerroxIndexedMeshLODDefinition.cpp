/*
 * Loads, completes and writes a mesh with several levels of detail, either from one binary LOD
 * file (Load) or from a text that lists mesh files by distance and by name (LoadLODText). Both
 * routes start with BeginLoad and fill levels_, distances_, namedLevels_ and boneRecords_, where
 * table number l of a bone belongs to level l. BecomeCurrentLevel copies one level into the
 * inherited single-mesh members so that base-class code can work on it. LoadComplete then merges
 * equal materials across levels and creates the buffers, and Write turns the same records back
 * into the binary form.
 */
#include "FerroxIndexedMeshLODDefinition.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "brov/model/ChunkItem.h"
#include "brov/base/ConfigData.h"
#include "brov/base/ConfigParser.h"
#include "brov/gfx/Display.h"
#include "brov/base/files/FilePath.h"
#include "brov/base/Exception.h"
#include "brov/base/files/File.h"
#include "brov/base/KeyedHash.h"
#include "brov/model/GeometryBaseResource.h"
#include "brov/scene/ITree.h"
#include "brov/gfx/MaterialManager.h"
#include "brov/base/files/MemoryFile.h"
#include "brov/model/MeshMaterialMaker.h"
#include "brov/model/MeshSource.h"
#include "brov/gfx/NullMaterial.h"
#include "brov/model/OldMeshBoneTree.h"
#include "brov/model/OldMeshChunkHint.h"
#include "brov/model/OldMeshMaterialRecord.h"
#include "brov/model/ParticleBone.h"
#include "brov/load/ResourceDatabase.h"
#include "brov/gfx/VertexElement.h"
#include "platform/PathScan.h"

using Brov::RES_FAIL_CHUNK_CREATE;
using Brov::RES_FILE_FORMAT_ERROR;
using Brov::RES_FILE_OPEN_ERROR;
using Brov::RES_MESH_OK;
using Brov::RES_UNKNOWN;
using Brov::RES_UNKNOWN_MATERIAL;
using Brov::RES_UNSUPPORTED_MATERIAL;

namespace {

// Null text becomes an empty string, so the result can go straight into std::string or strcmp.
const char* LODText(const Brov::PString& text) { return text.Text() ? text.Text() : ""; }

// The material's geometry type of a stored primitive kind; -1 for an unknown one.
int GeometryTypeOf(uint32_t kind) {
  switch (kind) {
    case 4: return Brov::Material::GT_TRIANGLE_LIST;
    case 8: return Brov::Material::GT_TRIANGLE_STRIP;
    case 16: return Brov::Material::GT_TRIANGLE_FAN;
    case 1: return Brov::Material::GT_LINE_LIST;
    case 2: return Brov::Material::GT_LINE_STRIP;
    case 0: return Brov::Material::GT_POINT_LIST;
    default: return -1;
  }
}

uint32_t KindOf(const Brov::GeometryChunk& chunk) { return chunk.GetFlags() & Brov::GeometryChunk::kPrimitiveMask; }

// Indices that count primitives of a geometry type need.
uint64_t IndicesNeeded(int type, uint64_t primitives) {
  // Five primitives need 15 indices as a triangle list, 7 as a strip or fan, 10 as a line list, 6
  // as a line strip and 5 as points. The 64-bit arithmetic keeps a huge stored face count from
  // wrapping round to a small need.
  switch (type) {
    case Brov::Material::GT_TRIANGLE_LIST: return primitives * 3;
    case Brov::Material::GT_TRIANGLE_STRIP:
    case Brov::Material::GT_TRIANGLE_FAN: return primitives + 2;
    case Brov::Material::GT_LINE_LIST: return primitives * 2;
    case Brov::Material::GT_LINE_STRIP: return primitives + 1;
    default: return primitives;
  }
}

// Where an item lies in a chunk's vertices, through the chunk's read-only vertex data; null
// when the chunk has no such item.
Brov::ChunkItem Item(const Brov::GeometryChunk& chunk, int item) { return Brov::ChunkItem::Of(chunk, item); }

// Copies three floats per vertex through the item's own spacing. The number of values decides how
// many vertices are written, so the chunk must have at least that many; an empty list or an item
// the chunk lacks writes nothing.
void Put(const Brov::ChunkItem& at, const std::vector<Brov::Vector3>& values) {
  if (!at.base) return;
  for (uint32_t v = 0; v < values.size(); ++v) std::memcpy(at.At(v), &values[v], 12);
}

// The reverse of Put: one vector per vertex, or an empty list when the chunk lacks the item, which
// is how Write records an absent stream.
std::vector<Brov::Vector3> Get(const Brov::GeometryChunk& chunk, int item) {
  const Brov::ChunkItem at = Item(chunk, item);
  std::vector<Brov::Vector3> out;
  if (!at.base) return out;
  out.resize(chunk.GetNumVertices());
  for (uint32_t v = 0; v < out.size(); ++v) std::memcpy(&out[v], at.At(v), 12);
  return out;
}

// A build flag counts when it has been set and its value is not zero; an unset flag reads as off
// whatever its value.
bool On(uint8_t value, uint8_t set) { return set && value; }

// The stored name of a material: its decorated name after the owner and resource parts.
std::string StoredName(const Brov::PString& decorated) {
  // Cuts at the last star: "a*b*Skin" gives "Skin", and a name without a star comes back whole.
  const std::string name = LODText(decorated);
  const size_t star = name.rfind('*');
  return star == std::string::npos ? name : name.substr(star + 1);
}

// The file name without its folders.
std::string WithoutFolders(const char* path) {
  const std::string name = path ? path : "";
  const size_t slash = platform::FindLastSeparator(name);
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

FerroxIndexedMeshLODDefinition::FerroxIndexedMeshLODDefinition(const Brov::GeometryFlags& flags)
    : FerroxIndexedMeshDefinition(flags) {}

FerroxIndexedMeshLODDefinition::~FerroxIndexedMeshLODDefinition() {
  subDefinitions_.clear();
  levels_.clear();
  meshMaterials_.clear();
}

// ---------------------------------------------------------------------------------------
// Reading the LOD mesh file

Brov::PString FerroxIndexedMeshLODDefinition::BeginLoad(Brov::Display* display, Brov::MeshMaterialMaker* materials,
                                                        Brov::GeometryBaseResource* resource,
                                                        const Brov::PString& given, uint32_t vertexColour) {
  // Load and LoadLODText both call this first, because the reading methods take the display,
  // maker, resource and default colour from these members and not as parameters. The result is the
  // database's file name for the given name, or the given name itself when there is no resource or
  // no database.
  display_ = display;
  maker_ = materials;
  resource_ = resource;
  defaultColour_ = vertexColour;
  // Without a display this is false, and ReadMesh then marks no level as hardware skinned.
  displayHasVertexPrograms_ = display && display->HasCapability(Brov::Display::D_HW_VERTEX_PROCESSING);
  return resource && resource->GetDatabase() ? resource->GetDatabase()->GetFileName(given) : given;
}

// The whole file is parsed into a FerroxLODMeshFile before the mesh data is touched, so an open or
// parse failure leaves the levels, materials and bones as they were. A later failure in a
// material, chunk or skeleton returns with the members partly replaced.
uint32_t FerroxIndexedMeshLODDefinition::Load(Brov::Display* display, Brov::MeshMaterialMaker* materials,
                                              Brov::GeometryBaseResource* resource, const char* name,
                                              uint32_t vertexColour) {
  const Brov::PString path = BeginLoad(display, materials, resource, Brov::PString(name ? name : ""), vertexColour);
  Brov::MemoryFile data;
  try {
    Brov::File in;
    if (in.Open(LODText(path), Brov::File::kModeRead).Failed()) return RES_FILE_OPEN_ERROR;
    if (!data.Open(in, false, 0)) return RES_FILE_OPEN_ERROR;
  } catch (const Brov::FileEx&) {
    return RES_FILE_OPEN_ERROR;
  }
  FerroxLODMeshFile file;
  Brov::MeshSource source(data);
  const int read = file.Read(source);
  // The reader's own failure code is passed on as the result.
  if (read != FerroxLODMeshFile::RES_OK) return static_cast<uint32_t>(read);

  position_ = file.position;
  orientation_ = file.orientation;
  calcPoint_ = file.calcPoint;
  offset_ = file.offset;
  multiplier_ = file.multiplier;
  animationCutOff_ = file.animationCutOff;
  renderCutOff_ = file.renderCutOff;
  attachmentCutOff_ = file.attachmentCutOff;
  namedLevels_.clear();
  for (const FerroxLODMeshFile::NamedLevel& n : file.namedLevels) namedLevels_.push_back({n.name, n.level, n.animated});
  distances_ = file.distances;

  meshMaterials_.clear();
  // Materials come before the levels, because a stored chunk names its material by index into
  // meshMaterials_ and ReadChunk checks that index against the list's size.
  for (const Brov::OldMeshMaterial& stored : file.materials) {
    Brov::AutoReference<Brov::Material> material;
    const uint32_t result = ReadMaterial(stored, material);
    if (result != RES_MESH_OK) return result;
    meshMaterials_.push_back(material);
  }
  boneRecords_ = file.bones;
  levels_.clear();
  levels_.reserve(file.levels.size());
  for (uint32_t l = 0; l < file.levels.size(); ++l) {
    const uint32_t result = ReadMesh(file, l);
    if (result != RES_MESH_OK) return result;
  }
  attachments_.clear();
  cullPoints_.clear();
  for (const FerroxLODMeshFile::Attachment& a : file.attachments) {
    // A null name is stored as an empty one. The cull mark is not part of the attachment record;
    // it lives as a name in cullPoints_, which Write matches against the attachment names.
    attachments_.push_back(Attachment{a.orientation, a.position, a.name.Text() ? a.name : Brov::PString("")});
    if (a.cull) cullPoints_.push_back(a.name);
  }
  name_ = Brov::PString(WithoutFolders(LODText(path)).c_str());

  // The skeleton comes first among the closing steps because it can rewrite parent names in
  // boneRecords_, which BecomeCurrentLevel then copies into bones_. The weights need the chunks of
  // every level, and the bounds are computed once a level has become current.
  const uint32_t result = BuildLODSkeleton(file);
  if (result != RES_MESH_OK) return result;
  AssignHardwareWeights();
  BecomeCurrentLevel();
  ComputeBounds();
  return RES_MESH_OK;
}

uint32_t FerroxIndexedMeshLODDefinition::ReadMaterial(const Brov::OldMeshMaterial& stored,
                                                      Brov::AutoReference<Brov::Material>& out) {
  const Brov::ResourceDatabase* database = resource_ ? resource_->GetDatabase() : nullptr;
  // The name, colours (emissive halved) and properties as every older-layout material has them.
  Brov::OldMeshMaterialRecord record;
  Brov::OldMeshMaterialRecord::FromStored(stored, database ? LODText(database->GetName()) : "",
                                          resource_ ? LODText(resource_->GetName()) : "", record);
  Brov::Material* material = nullptr;
  if (maker_) {
    uint32_t answer = 0;
    material = maker_->FindOrCreateMaterial(record.name, answer);
    // Answer 3 from the maker is reported as an unsupported material; with any other answer a null
    // material is reported as unknown.
    if (!material) return answer == 3 ? RES_UNSUPPORTED_MATERIAL : RES_UNKNOWN_MATERIAL;
    if (resource_) maker_->SetResourcePriority(material, resource_->GetPriority());
  } else {
    Brov::PString type, base;
    // A name without a type makes a placeholder without one.
    if (Brov::MaterialManager::SplitDecoratedMaterialName(record.name, type, base).Failed()) type = Brov::PString("");
    // Without a maker a placeholder carries the name, colours, textures and properties, so Write
    // can still store them.
    material = new Brov::NullMaterial(type);
    material->SetName(record.name);
  }
  // From here on the caller's reference holds the material while the rest is filled in.
  out.Attach(material);
  material->SetDisplayMaterialProperties(record.displayMaterial);
  material->SetTwoSided(record.twoSided);
  material->SetOpacity(record.opacity);
  // Textures are set at once, looked for beside the LOD mesh whatever folder the file names (as
  // a mesh's are), so that the mesh finds them wherever its asset's folder lies; their answers
  // are not looked at.
  for (uint32_t t = 0; t < record.textures.Count(); ++t) {
    const Brov::Material::TextureDef& texture = record.textures[t];
    if (maker_)
      maker_->SetTexture(material, static_cast<uint32_t>(texture.type), database, texture.name, texture.value);
    else
      material->SetTexture(texture.type, database, texture.name, texture.value);
  }
  for (const Brov::Material::Property& p : record.properties) {
    if (maker_)
      maker_->AddProperty(material, p.name, p.value);
    else
      material->AddProperty(p.name, p.value);
  }
  return RES_MESH_OK;
}

// Appends one record to levels_ and fills it chunk by chunk. A chunk that fails ends the read at
// once with its code, leaving the part-filled record at the end of the list, and Load gives up
// with the same code.
uint32_t FerroxIndexedMeshLODDefinition::ReadMesh(const FerroxLODMeshFile& file, uint32_t level) {
  const FerroxLODMeshFile::Level& stored = file.levels[level];
  // These two describe the level being read while its chunks are made; the next level overwrites
  // them.
  maxVertexWeights_ = stored.maxVertexInfluences;
  maxChunkMatrices_ = stored.maxChunkBones;
  LevelRecord& record = levels_.emplace_back();
  // Hardware skinning needs all of these together: the level has influences, both its counts are
  // within the limits, the display runs vertex programs, and the build flags do not ask for
  // software animation. A rigid level, with no influences, is therefore not marked.
  record.hardwareSkinned = stored.maxVertexInfluences != 0 && stored.maxVertexInfluences <= kLevelWeightLimit &&
                           stored.maxChunkBones <= kLevelMatrixLimit && displayHasVertexPrograms_ &&
                           !On(buildFlags_.softwareAnimation, buildFlags_.softwareAnimationSet);
  const uint32_t count = static_cast<uint32_t>(stored.chunks.size());
  // Reallocate makes the room and Append fills it. All three arrays gain one item per chunk, so
  // the same index means the same chunk in each.
  record.chunks.Reallocate(count);
  record.materials.Reallocate(count);
  record.chunkNames.Reallocate(count);
  for (const FerroxLODMeshFile::Chunk& c : stored.chunks) {
    Brov::AutoReference<Brov::GeometryChunk> chunk;
    const uint32_t result = ReadChunk(c, record.hardwareSkinned, chunk);
    if (result != RES_MESH_OK) return result;
    record.vertexTotal += chunk->GetNumVertices();
    record.faceTotal += chunk->GetNumPrimitives();
    record.chunks.Append() = chunk;
    // ReadChunk has already refused an index outside meshMaterials_, so this lookup must stay
    // after it.
    record.materials.Append() = meshMaterials_[c.material];
    record.chunkNames.Append() = c.geometry.name;
  }
  record.chunkCount = count;
  return RES_MESH_OK;
}

uint32_t FerroxIndexedMeshLODDefinition::ReadChunk(const FerroxLODMeshFile::Chunk& stored, bool hardware,
                                                   Brov::AutoReference<Brov::GeometryChunk>& out) {
  const FerroxLODMeshFile::Geometry& g = stored.geometry;
  // The checks that need no chunk come first: the material must exist, the primitive kind must be
  // known, and the indices must cover the stored face count.
  if (stored.material >= meshMaterials_.size() || !meshMaterials_[stored.material].IsValid())
    return RES_FILE_FORMAT_ERROR;
  Brov::Material* material = &*meshMaterials_[stored.material];
  const int type = GeometryTypeOf(g.Kind());
  if (type < 0) return RES_FILE_FORMAT_ERROR;
  const uint32_t vertices = static_cast<uint32_t>(g.positions.size());
  const uint32_t indices = static_cast<uint32_t>(g.indices.size());
  const uint32_t faceNormals = static_cast<uint32_t>(g.faceNormals.size());
  // The display draws as many primitives as the chunk says: they must lie within its indices.
  if (IndicesNeeded(type, g.faceCount) > indices) return RES_FILE_FORMAT_ERROR;

  Brov::GeometryChunkCreateHint hint = Brov::OldMeshChunkHint::Make(
      buildFlags_, g.maxInfluences, hardware, kLevelWeightLimit, kLevelMatrixLimit, 1);
  hint.validity = Brov::GeometryChunkCreateHint::kOptionsValid;
  Brov::GeometryChunk* chunk =
      maker_ ? maker_->CreateGeometryChunk(material, vertices, g.faceCount, indices, faceNormals,
                                           static_cast<uint32_t>(type), hint)
             : material->CreateGeometryChunk(vertices, g.faceCount, indices, faceNormals,
                                             static_cast<Brov::Material::GeometryType>(type), &hint);
  if (!chunk) return RES_FILE_FORMAT_ERROR;
  // Attached before the sizes are checked, so that on the early return below the reference in
  // ReadMesh releases the chunk.
  out.Attach(chunk);
  // A chunk smaller than asked for could not take the data.
  if (chunk->GetNumVertices() < vertices || chunk->GetMaxIndices() < indices ||
      chunk->GetNumFaceNormals() < faceNormals || (indices && !chunk->GetIndexArray()))
    return RES_FILE_FORMAT_ERROR;
  if (display_) chunk->ResolveVertexType(display_);
  if (hardware && g.maxInfluences > 0) {
    // The weight streams start neutral; AssignHardwareWeights fills them.
    const bool was = hardwareSkinning_;
    // The member describes the whole mesh, while this chunk belongs to one level, so it is raised
    // for this call alone and then returned to its earlier value. BecomeCurrentLevel later sets it
    // from the level that becomes current.
    hardwareSkinning_ = true;
    ResetHardwareWeights(*chunk, g.maxInfluences);
    hardwareSkinning_ = was;
  }

  // The vertex count was taken from the positions, so this writes as many vertices as the chunk
  // was asked for. The other streams are written just where the chunk's layout has room for them.
  Put(Item(*chunk, Brov::VIT_POSITION), g.positions);
  // Two floats per vertex: vertex 3 takes elements 6 and 7. The stored list must therefore hold
  // twice as many floats as there are positions.
  if (const Brov::ChunkItem texture = Item(*chunk, Brov::VIT_TEXTURE0); texture.base)
    for (uint32_t v = 0; v < vertices; ++v) std::memcpy(texture.At(v), &g.textureCoordinates[size_t(v) * 2], 8);
  // Every vertex gets the one default colour given to the loader.
  if (const Brov::ChunkItem colour = Item(*chunk, Brov::VIT_COLOR0); colour.base)
    for (uint32_t v = 0; v < vertices; ++v) std::memcpy(colour.At(v), &defaultColour_, 4);
  // Indices are 16 bits wide, hence two bytes each. The guard matters because a chunk without
  // indices may have no index array.
  if (indices) std::memcpy(chunk->GetIndexArray(), g.indices.data(), size_t(indices) * 2);
  Put(Item(*chunk, Brov::VIT_NORMAL), g.normals);
  if (faceNormals && chunk->GetFaceNormalArray())
    std::memcpy(chunk->GetFaceNormalArray(), g.faceNormals.data(), size_t(faceNormals) * 12);
  Put(Item(*chunk, Brov::VIT_ATTRIB3), g.attrib3);
  if (stored.hasNeighbours) {
    // Three 32-bit values per face: nine stored values make three faces, copied as 36 bytes.
    const uint32_t faces = static_cast<uint32_t>(stored.neighbours.size() / 3);
    Brov::AutoReferenceArray<Brov::GeometryChunk::FaceNeighbors> neighbours;
    neighbours.Reallocate(faces);
    // The copy below writes straight into the array's memory, so the count has to be set by hand;
    // Reallocate gives room but adds no items.
    neighbours.SetCount(faces);
    if (faces) std::memcpy(neighbours.Items(), stored.neighbours.data(), size_t(faces) * 12);
    chunk->SetFaceNeighborArray(neighbours);
  }
  // The writes above went directly into the chunk's memory, so the chunk has to be told that its
  // vertex data changed.
  chunk->SetVertexDataDirty(true, 0, -2);
  return RES_MESH_OK;
}

// Builds the bone tree from the influence records when there are any, and otherwise from the
// stored tree bones. With no records at all, with no parentless record, or when the build fails,
// the present rootBone_ is kept.
uint32_t FerroxIndexedMeshLODDefinition::BuildLODSkeleton(const FerroxLODMeshFile& file) {
  std::vector<Brov::OldMeshBoneTree::Record> records;
  if (!boneRecords_.empty()) {
    // Further parentless records and records whose parent is unknown are named children of
    // the root, here and for the influence records instances skin with.
    const FerroxBoneRecord* root = nullptr;
    // The first parentless record in file order becomes the root. With A and B parentless and C
    // naming an absent parent X, A stays the root, B is given parent A in this loop, and C is
    // given parent A in the next one. The root pointer stays valid because the list does not grow
    // meanwhile.
    for (FerroxBoneRecord& b : boneRecords_) {
      if (b.parentName.Length() != 0) continue;
      if (!root)
        root = &b;
      else
        b.parentName = root->name;
    }
    if (root)
      for (FerroxBoneRecord& b : boneRecords_) {
        if (b.parentName.Length() == 0) continue;
        bool known = false;
        for (const FerroxBoneRecord& other : boneRecords_) known = known || other.name == b.parentName;
        if (!known) b.parentName = root->name;
      }
    for (const FerroxBoneRecord& b : boneRecords_) {
      Brov::OldMeshBoneTree::Record r;
      r.name = b.name;
      r.parentName = b.parentName;
      r.position = b.position;
      r.orientation.Set(b.rotation);
      records.push_back(r);
    }
  } else {
    for (const FerroxLODMeshFile::TreeBone& b : file.tree) {
      Brov::OldMeshBoneTree::Record r;
      r.name = b.name;
      r.parentName = b.parentName;
      r.position = b.position;
      r.orientation.Set(b.rotation);
      records.push_back(r);
    }
  }
  if (records.empty()) return RES_MESH_OK;
  Brov::ParticleBone* root = nullptr;
  if (Brov::OldMeshBoneTree::Build(records, root) != Brov::OldMeshBoneTree::RES_OK) return RES_FILE_FORMAT_ERROR;
  if (!root) return RES_MESH_OK;  // no parentless record: the skeleton stays as it was
  // The old tree goes once the new one stands, so an earlier return never leaves the definition
  // without the tree it had.
  delete rootBone_;
  rootBone_ = root;
  SetBoneBoxes(rootBone_);
  return RES_MESH_OK;
}

void FerroxIndexedMeshLODDefinition::AssignHardwareWeights() {
  // Each level in turn, with the bones' tables of that level, through the older definition's
  // packing; palette numbers are the bone records' numbers.
  std::vector<Brov::AutoReference<Brov::GeometryChunk>> chunks;
  std::vector<Brov::InfluenceDefinition> bones;
  // Swapping with empty locals sets the current chunks and bones aside without copying them; the
  // two swaps at the end put them back.
  chunks_.swap(chunks);
  bones_.swap(bones);
  for (uint32_t l = 0; l < levels_.size(); ++l) {
    const LevelRecord& level = levels_[l];
    if (!level.hardwareSkinned) continue;
    chunks_.clear();
    for (uint32_t c = 0; c < level.chunks.Count(); ++c) chunks_.push_back(level.chunks[c]);
    // Every bone record gets a slot, empty when it has no table for this level, because the slot
    // number must equal the record number used in the palette.
    bones_.assign(boneRecords_.size(), Brov::InfluenceDefinition());
    for (size_t b = 0; b < boneRecords_.size(); ++b)
      if (l < boneRecords_[b].tables.size())
        for (const Brov::InfluenceDefinition::Entry& e : boneRecords_[b].tables[l]) bones_[b].Entries().push_back(e);
    Brov::IndexedMeshDefinitionOld::AssignHardwareWeights();
  }
  chunks_.swap(chunks);
  bones_.swap(bones);
}

// Copies the level of the farthest distance into the inherited members: with distances 0, 20 and
// 50 that is level 2. Levels that exist for a name alone lie behind the distance levels and are
// not picked. With no distances, or more distances than levels, the members stay as they are.
void FerroxIndexedMeshLODDefinition::BecomeCurrentLevel() {
  if (distances_.empty() || distances_.size() > levels_.size()) return;
  const uint32_t current = static_cast<uint32_t>(distances_.size() - 1);
  const LevelRecord& level = levels_[current];
  chunks_.clear();
  materials_.clear();
  chunkNames_.clear();
  for (uint32_t c = 0; c < level.chunks.Count(); ++c) {
    chunks_.push_back(level.chunks[c]);
    materials_.push_back(level.materials[c]);
    chunkNames_.push_back(level.chunkNames[c].Text() ? level.chunkNames[c] : Brov::PString(""));
  }
  totalVertices_ = level.vertexTotal;
  totalPrimitives_ = level.faceTotal;
  hardwareSkinning_ = level.hardwareSkinned;
  // The bone list is rebuilt whole, with names and placement as well as entries. A bone without a
  // table for this level keeps its place with no entries.
  bones_.assign(boneRecords_.size(), Brov::InfluenceDefinition());
  for (size_t b = 0; b < boneRecords_.size(); ++b) {
    const FerroxBoneRecord& r = boneRecords_[b];
    Brov::InfluenceDefinition& d = bones_[b];
    d.name = Brov::String(LODText(r.name));
    d.parentName = Brov::String(LODText(r.parentName));
    d.position = r.position;
    d.rotation = r.rotation;
    if (current < r.tables.size())
      for (const Brov::InfluenceDefinition::Entry& e : r.tables[current]) d.Entries().push_back(e);
  }
  CollectArrays();
}

// A level is made current first, so that the bounds are computed from the farthest distance level.
void FerroxIndexedMeshLODDefinition::ComputeLevelBounds() {
  BecomeCurrentLevel();
  ComputeBounds();
}

// ---------------------------------------------------------------------------------------
// Completion

uint32_t FerroxIndexedMeshLODDefinition::LoadComplete(Brov::Display* display) {
  // AddLevel keeps a sub-definition for each file it loads. Once completed they can go, because
  // the level records hold references to the chunks and materials themselves.
  for (std::unique_ptr<FerroxIndexedMeshDefinition>& sub : subDefinitions_) sub->LoadComplete(display);
  subDefinitions_.clear();

  // A material equal to one of an earlier level is replaced by that one. A level sharing an
  // earlier level's materials (one file named by several distances) has nothing to replace.
  std::unordered_set<const void*> seen;
  // The address of the item array identifies a list, since copies of a level record share it. The
  // first level goes in without a comparison because nothing comes before it.
  if (!levels_.empty()) seen.insert(levels_[0].materials.Items());
  for (size_t l = 1; l < levels_.size(); ++l) {
    LevelRecord& level = levels_[l];
    if (!seen.insert(level.materials.Items()).second) continue;
    for (uint32_t c = 0; c < level.materials.Count(); ++c) {
      // A reference into the array and not a copy, so a replacement also shows in other levels
      // that share this array.
      Brov::AutoReference<Brov::Material>& mine = level.materials[c];
      if (!mine.IsValid()) continue;
      // The walk stops at the first earlier material that is this one or equal to it.
      bool found = false;
      // Only lower-numbered levels are searched, so equal materials within one level are left
      // apart. Starting at level 0 makes the earliest equal material the one that is kept.
      for (size_t e = 0; e < l && !found; ++e) {
        const LevelRecord& earlier = levels_[e];
        for (uint32_t k = 0; k < earlier.materials.Count() && !found; ++k) {
          const Brov::AutoReference<Brov::Material>& theirs = earlier.materials[k];
          if (!theirs.IsValid()) continue;
          if (&*theirs == &*mine) {
            found = true;
            continue;
          }
          const Brov::PString* a = mine->GetTypeName();
          const Brov::PString* b = theirs->GetTypeName();
          // The types are compared first, and IsEqual is asked only when they match. Two materials
          // without a type name count as having the same type.
          const bool sameType = (!a && !b) || (a && b && *a == *b);
          if (sameType && mine->IsEqual(*theirs)) {
            mine = theirs;
            found = true;
          }
        }
      }
    }
  }
  // Repeated because materials_ still refers to the materials held before the merge.
  BecomeCurrentLevel();

  uint32_t result = RES_MESH_OK;
  // Without a display the materials are merged but no buffers are created, and that counts as
  // success.
  if (!display) return result;
  // A failure is remembered but does not stop the loop, so the remaining chunks still get their
  // buffers.
  for (LevelRecord& level : levels_)
    for (uint32_t c = 0; c < level.chunks.Count(); ++c)
      if (level.chunks[c].IsValid() && !level.chunks[c]->CreateStaticBuffers(display, true))
        result = RES_FAIL_CHUNK_CREATE;
  return result;
}

// ---------------------------------------------------------------------------------------
// Writing

uint32_t FerroxIndexedMeshLODDefinition::Write(Brov::File& out) const {
  if (levels_.empty()) return RES_UNKNOWN;
  FerroxLODMeshFile file;
  file.position = position_;
  file.orientation = orientation_;
  file.calcPoint = calcPoint_;
  file.offset = offset_;
  file.multiplier = multiplier_;
  file.animationCutOff = animationCutOff_;
  file.renderCutOff = renderCutOff_;
  file.attachmentCutOff = attachmentCutOff_;
  for (const NamedLevel& n : namedLevels_) file.namedLevels.push_back({n.name, n.level, n.animated});
  file.distances = distances_;

  // Every material once, by identity, in the order the levels and their chunks first use it.
  std::unordered_map<const Brov::Material*, uint32_t> index;
  for (const LevelRecord& level : levels_)
    for (uint32_t c = 0; c < level.materials.Count(); ++c) {
      if (!level.materials[c].IsValid()) continue;
      const Brov::Material* m = &*level.materials[c];
      // The number is the list's size before the append, and a material already in the map is
      // passed over: chunks using A, B, A, C give A 0, B 1 and C 2.
      if (!index.emplace(m, static_cast<uint32_t>(file.materials.size())).second) continue;
      Brov::OldMeshMaterial& stored = file.materials.emplace_back();
      stored.version = 103;
      // The owner and resource parts are left off because ReadMaterial supplies them again from
      // the resource it loads for.
      stored.name = Brov::PString(StoredName(m->GetName()).c_str());
      const Brov::Material::PropertyList& properties = m->GetPropertyList();
      for (uint32_t p = 0; p < properties.Count(); ++p)
        stored.properties.push_back({properties[p].name, properties[p].value});
      stored.twoSided = m->IsTwoSided();
      stored.opacity = m->GetOpacity();
      const Brov::DisplayMaterial& d = m->GetDisplayMaterial();
      const Brov::Color* colours[4] = {&d.ambient, &d.diffuse, &d.specular, &d.emissive};
      float* targets[4] = {stored.ambient, stored.diffuse, stored.specular, stored.emissive};
      for (int k = 0; k < 4; ++k) {
        // Reading halves the emissive colour, so writing doubles it: a stored 0.8 is held as 0.4
        // and goes out as 0.8 again.
        const float scale = k == 3 ? 2.0f : 1.0f;
        targets[k][0] = colours[k]->r * scale;
        targets[k][1] = colours[k]->g * scale;
        targets[k][2] = colours[k]->b * scale;
      }
      stored.shininess = d.power;
      const Brov::Material::TextureList& textures = m->GetTextureList();
      for (uint32_t t = 0; t < textures.Count(); ++t)
        stored.textures.push_back({static_cast<uint32_t>(textures[t].type), textures[t].name, textures[t].value});
    }

  file.bones = boneRecords_;
  // The tree is written only when there are no bone records, matching BuildLODSkeleton, which uses
  // the tree only in that case.
  if (file.bones.empty() && rootBone_) {
    // The tree depth-first from the root, parents before children.
    using Tree = Brov::ITree<Brov::Particle>;
    for (Brov::Particle* p = rootBone_; p; p = Tree::IteratorNext(p, rootBone_)) {
      FerroxLODMeshFile::TreeBone& b = file.tree.emplace_back();
      b.name = p->GetName();
      // The root is written without a parent name even if it hangs under another particle, since
      // reading finds the root by its empty parent name.
      if (p != rootBone_ && p->GetParent()) b.parentName = p->GetParent()->GetName();
      b.position = p->GetPosition();
      p->GetOrientation().ToMatrix3(b.rotation);
    }
  }
  for (const Attachment& a : attachments_) {
    FerroxLODMeshFile::Attachment& stored = file.attachments.emplace_back();
    stored.name = a.name;
    stored.orientation = a.rotation;
    stored.position = a.position;
    // One equal name in cullPoints_ is enough to set the mark, and later names cannot clear it.
    for (const Brov::PString& cull : cullPoints_) stored.cull = stored.cull || cull == a.name;
  }

  for (uint32_t l = 0; l < levels_.size(); ++l) {
    const LevelRecord& level = levels_[l];
    FerroxLODMeshFile::Level& stored = file.levels.emplace_back();
    for (uint32_t c = 0; c < level.chunks.Count(); ++c) {
      FerroxLODMeshFile::Chunk& chunk = stored.chunks.emplace_back();
      chunk.index = c;
      const Brov::Material* m = c < level.materials.Count() && level.materials[c].IsValid() ? &*level.materials[c] : nullptr;
      const auto found = index.find(m);
      // A chunk without a valid material looks up null, which is never entered in the map, and is
      // stored with this number in place of an index.
      chunk.material = found == index.end() ? 0xFFFFFFFFu : found->second;
      FerroxLODMeshFile::Geometry& g = chunk.geometry;
      if (!level.chunks[c].IsValid()) {
        // The chunk keeps its place in the list, because influence entries refer to chunks by
        // number and the later ones must not move up.
        g.missing = true;
        continue;
      }
      const Brov::GeometryChunk& source = *level.chunks[c];
      g.primitiveFlags = KindOf(source);
      g.sizeScalar = source.GetSizeScalar();
      g.faceCount = source.GetNumPrimitives();
      g.name = c < level.chunkNames.Count() ? level.chunkNames[c] : Brov::PString();
      g.positions = Get(source, Brov::VIT_POSITION);
      if (const Brov::ChunkItem texture = Item(source, Brov::VIT_TEXTURE0); texture.base) {
        g.textureCoordinates.resize(size_t(source.GetNumVertices()) * 2);
        for (uint32_t v = 0; v < source.GetNumVertices(); ++v)
          std::memcpy(&g.textureCoordinates[size_t(v) * 2], texture.At(v), 8);
      }
      g.normals = Get(source, Brov::VIT_NORMAL);
      g.attrib3 = Get(source, Brov::VIT_ATTRIB3);
      if (source.GetMaxIndices() && source.GetIndexArray())
        g.indices.assign(source.GetIndexArray(), source.GetIndexArray() + source.GetMaxIndices());
      if (source.GetNumFaceNormals() && source.GetFaceNormalArray())
        g.faceNormals.assign(source.GetFaceNormalArray(), source.GetFaceNormalArray() + source.GetNumFaceNormals());
      if (source.GetNumFaceNeighbors() && source.GetFaceNeighborArray()) {
        chunk.hasNeighbours = true;
        chunk.neighbours.resize(size_t(source.GetNumFaceNeighbors()) * 3);
        std::memcpy(chunk.neighbours.data(), source.GetFaceNeighborArray(), chunk.neighbours.size() * 4);
      }
      // The chunk's own largest influence count on one vertex, from the level's tables.
      std::vector<uint32_t> perVertex(g.positions.size(), 0);
      // Each influence adds one to its vertex's count and the maximum is taken at every step, so a
      // vertex held by three bones raises it to at least 3. Influences on vertices beyond the
      // positions are left out. ReadChunk uses this number to decide whether a chunk gets weight
      // streams.
      for (const FerroxBoneRecord& b : boneRecords_)
        if (l < b.tables.size())
          for (const Brov::InfluenceDefinition::Entry& e : b.tables[l])
            if (e.chunk == c)
              for (const Brov::InfluenceRecord& inf : e.influences)
                if (inf.vertex < perVertex.size()) g.maxInfluences = std::max(g.maxInfluences, ++perVertex[inf.vertex]);
    }
  }
  // Any failure of the writer is reported as RES_UNKNOWN.
  return file.Write(out) == FerroxLODMeshFile::RES_OK ? RES_MESH_OK : RES_UNKNOWN;
}

// ---------------------------------------------------------------------------------------
// The LOD text

namespace {

// A "mesh" value that names a level by distance: only digits and dots.
bool IsDistance(const Brov::String& value) {
  // "12.5" is a distance, while "-3" and "far" are names. An empty or null value has no character
  // to refuse and so counts as a distance.
  for (const char* p = value.Text(); p && *p; ++p)
    if (!std::strchr("1234567890.", *p)) return false;
  return true;
}

std::string Lower(const char* text) {
  std::string out = text ? text : "";
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // plain char can hold for characters outside ASCII.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Find answers with the shared unknownItem when there is no such child, so the address is what
// tells, not the content.
bool Missing(const Brov::ConfigData& node) { return &node == &Brov::ConfigData::unknownItem; }

float Diagonal(const Brov::Vector3& lo, const Brov::Vector3& hi) {
  // Returns the squared length, which is enough for comparing boxes and saves the root: a box of 1
  // by 2 by 2 gives 9, not 3.
  const float x = hi.x - lo.x, y = hi.y - lo.y, z = hi.z - lo.z;
  return x * x + y * y + z * z;
}

}  // namespace

uint32_t FerroxIndexedMeshLODDefinition::LoadLODText(Brov::Display* display, Brov::MeshMaterialMaker* materials,
                                                     Brov::GeometryBaseResource* resource, const char* fileName,
                                                     uint32_t vertexColour) {
  const Brov::PString given(fileName ? fileName : "");
  // Keeps the name as given, not the database's path; ResolveLevelName takes the folder from it
  // when there is no database.
  textPath_ = Brov::String(LODText(given));
  const Brov::PString path = BeginLoad(display, materials, resource, given, vertexColour);
  Brov::ConfigParser parser;
  if (parser.Parse(LODText(path)).Code() != 0 || !parser.GetRoot()) return RES_FILE_OPEN_ERROR;
  // Version 1.00 as its hundredths truncated, compared as a float: a version of any size or
  // not a number is simply another version.
  const float hundredths = parser.GetVersion() * 100.0f;
  // A version of 1.005 gives about 100.5 and passes, while 2.00 gives 200 and is refused. The
  // condition is negated as a whole because both comparisons are false for a value that is not a
  // number, which must also be refused.
  if (!(hundredths >= 100.0f && hundredths < 101.0f)) return Brov::RES_FILE_VERSION_ERROR;
  const Brov::ConfigData& root = *parser.GetRoot();

  const Brov::PString meshKey("mesh"), nameKey("name");
  // The entries gathered in one pass: finding each by its number would walk the children
  // again for every entry.
  std::vector<const Brov::ConfigData*> entries;
  // Runs until the first missing child. The pointers lead into the parser's tree, so they are good
  // only while the local parser lives.
  for (int c = 0;; ++c) {
    const Brov::ConfigData& child = root.Find(c);
    if (Missing(child)) break;
    if (child.Name() == meshKey) entries.push_back(&child);
  }
  const int count = static_cast<int>(entries.size());
  if (count <= 0) return RES_FILE_FORMAT_ERROR;
  // The old levels are dropped once the text has parsed and has at least one entry. An empty
  // levels_ also tells AddLevel that the next file is the first, and each entry adds at most one
  // level, so the reserved room is enough.
  levels_.clear();
  levels_.reserve(static_cast<size_t>(count));
  namedLevels_.clear();
  distances_.clear();
  boneRecords_.clear();
  // The first level record of each file named so far.
  std::unordered_map<std::string, uint32_t, Brov::KeyedStdHash> loaded;
  // Bone tables are copied for every distance that repeats a file; the copies are held to a
  // multiple of what the distinct files' tables and the entries themselves hold, so one
  // skinned file named many times cannot cost many times the input.
  uint64_t tablesRead = 0, tablesCopied = 0;

  // The index runs on through both loops. The first takes distance entries and stops at the first
  // name; the second takes the named ones and refuses a distance that turns up among them.
  int i = 0;
  for (; i < count; ++i) {
    const Brov::ConfigData& entry = *entries[size_t(i)];
    Brov::String value;
    entry >> value;
    if (!IsDistance(value)) break;
    float distance = 0.0f;
    entry >> distance;
    // Distances must rise strictly: 0, 10, 30 is accepted, while 0, 10, 10 is refused.
    if (!distances_.empty() && !(distance > distances_.back())) return RES_FILE_FORMAT_ERROR;
    const Brov::ConfigData& nameNode = entry.Find(nameKey);
    if (Missing(nameNode)) return RES_FILE_FORMAT_ERROR;
    Brov::String file;
    nameNode >> file;
    const std::string fileText = file.Text() ? file.Text() : "";
    // Files are matched by the name as written in the text, so two spellings of one path are
    // loaded as two levels.
    const auto earlier = loaded.find(fileText);
    if (earlier != loaded.end()) {
      // Loaded once, shared by every distance that names it.
      tablesCopied += LevelTableBytes(earlier->second);
      // Checked before the copy is made. If three entries name one file with 1000 bytes of tables,
      // tablesRead is 1000 and tablesCopied reaches 2000 at the third, to be held against the
      // factor times 1000 plus three entry allowances.
      if (tablesCopied > kRepeatedTableFactor * (tablesRead + kLeastEntryBytes * uint64_t(count)))
        return RES_FILE_FORMAT_ERROR;
      RepeatLevel(earlier->second);
    } else {
      const uint32_t result = AddLevel(fileText.c_str());
      if (result != RES_MESH_OK) return result;
      loaded.emplace(fileText, static_cast<uint32_t>(levels_.size() - 1));
      tablesRead += LevelTableBytes(static_cast<uint32_t>(levels_.size() - 1));
    }
    // Every pass has added exactly one level, by loading or repeating, so distance number n
    // belongs to level number n. BecomeCurrentLevel relies on this.
    distances_.push_back(distance);
  }
  // At least one distance is required, since the current level is picked by the last one.
  if (distances_.empty()) return RES_FILE_FORMAT_ERROR;

  for (; i < count; ++i) {
    const Brov::ConfigData& entry = *entries[size_t(i)];
    Brov::String value;
    entry >> value;
    if (IsDistance(value)) return RES_FILE_FORMAT_ERROR;
    // Names are held in lower case, so "High" and "high" are the same level and the second is
    // refused as a duplicate.
    const Brov::PString levelName(Lower(value.Text()).c_str());
    for (const NamedLevel& n : namedLevels_)
      if (n.name == levelName) return RES_FILE_FORMAT_ERROR;
    bool animated = false;
    const Brov::ConfigData& animatedNode = entry.Find(Brov::PString("animated"));
    if (!Missing(animatedNode)) animatedNode >> animated;
    const Brov::ConfigData& nameNode = entry.Find(nameKey);
    if (Missing(nameNode)) return RES_FILE_FORMAT_ERROR;
    Brov::String file;
    nameNode >> file;
    const std::string fileText = file.Text() ? file.Text() : "";
    // A named entry points at a level by number, so a file already loaded for a distance is
    // neither copied nor loaded again. A new file adds a level behind the distance levels.
    auto earlier = loaded.find(fileText);
    if (earlier == loaded.end()) {
      const uint32_t result = AddLevel(fileText.c_str());
      if (result != RES_MESH_OK) return result;
      // The iterator is renewed so that the line after the branch finds the level number in either
      // case.
      earlier = loaded.emplace(fileText, static_cast<uint32_t>(levels_.size() - 1)).first;
    }
    namedLevels_.push_back({levelName, earlier->second, animated});
  }

  name_ = given;
  // The defaults are set before the keys are looked up, so a key missing from the text gives its
  // default and not the value of an earlier load.
  calcPoint_ = 0;
  offset_ = 0.0f;
  multiplier_ = 1.0f;
  animationCutOff_ = renderCutOff_ = attachmentCutOff_ = 0.0f;
  struct Key {
    const char* name;
    float& value;
  } keys[] = {{"offset", offset_},
              {"multiplier", multiplier_},
              {"animationCutOff", animationCutOff_},
              {"renderCutOff", renderCutOff_},
              {"attachmentCutOff", attachmentCutOff_}};
  // Each Key holds a reference to its member, so reading the node writes the member directly.
  for (Key& key : keys) {
    const Brov::ConfigData& node = root.Find(Brov::PString(key.name));
    if (!Missing(node)) node >> key.value;
  }
  const Brov::ConfigData& calcPoint = root.Find(Brov::PString("calcPoint"));
  if (!Missing(calcPoint)) {
    Brov::String text;
    calcPoint >> text;
    const std::string point = Lower(text.Text());
    // Text other than the three known words counts as "center".
    calcPoint_ = point == "center" ? 0 : point == "near" ? 1 : point == "far" ? 2 : 0;
  }

  cullPoints_.clear();
  // The name is listed after the call, in the form it then has in attachments_, so that Write
  // finds the two equal.
  for (Attachment& a : attachments_)
    if (FerroxLODMeshFile::CutCullMark(a.name)) cullPoints_.push_back(a.name);
  // AddLevel has left the box of the largest level here. It is held across BecomeCurrentLevel and
  // put back, so the bounds stay those of the largest level and not of the current one.
  const Brov::Vector3 lo = boundsMin_, hi = boundsMax_;
  BecomeCurrentLevel();
  boundsMin_ = lo;
  boundsMax_ = hi;
  return RES_MESH_OK;
}

// Turns a level's file name into the path to load, taking it relative to the resource's database
// or, without one, to the folder of the LOD text. An empty, null or refused name returns false and
// leaves path unchanged.
bool FerroxIndexedMeshLODDefinition::ResolveLevelName(const char* name, Brov::String& path) const {
  if (!name || !*name) return false;
  Brov::File::Path checked;
  if (resource_ && resource_->GetDatabase()) {
    // Beside the owner's file inside its database; a name that climbs above the database's
    // root is refused.
    Brov::String converted(name);
    resource_->ConvertResourceName(converted);
    const char* relative = converted.Text();
    // One leading separator is dropped so that the name is joined as a relative one.
    if (relative && (*relative == '/' || *relative == '\\')) ++relative;
    // The join serves as a test here: its result in checked is not used, and path receives the
    // converted name. In the branch without a database the joined path itself is the result.
    if (!Brov::File::Path::JoinUnder(checked, "root", relative)) return false;
    path = converted;
    return true;
  }
  // No database: the file lies under the LOD text's own folder.
  Brov::File::Path folder(textPath_.Text());
  folder.DelName(true);
  // A text named without a folder leaves nothing after the name is removed, and its levels are
  // then sought in the current folder.
  if (folder.IsEmpty()) folder = ".";
  if (!Brov::File::Path::JoinUnder(checked, folder.Text(), name)) return false;
  path = Brov::String(checked.Text());
  return true;
}

// Loads one file and appends it to levels_. The first file sets what all levels share: placement,
// attachments, bone records and skeleton. A later file must agree with it in the number of
// attachments and bones. On failure no level is appended.
uint32_t FerroxIndexedMeshLODDefinition::AddLevel(const char* name) {
  Brov::String path;
  if (!ResolveLevelName(name, path)) return RES_FILE_FORMAT_ERROR;
  auto mesh = std::make_unique<FerroxIndexedMeshDefinition>(buildFlags_);
  const bool first = levels_.empty();
  // Later levels number their matrices in the first level's bone order.
  if (!first && !boneRecords_.empty())
    mesh->SetBoneTable(boneRecords_.data(), static_cast<uint32_t>(boneRecords_.size()));
  uint32_t result;
  // The extension picks the loader: imtxt files go through LoadText, and all others need LoadFile
  // to succeed before Load runs.
  if (Brov::File::Path(path.Text()).IsExt("imtxt")) {
    result = mesh->LoadText(display_, maker_, resource_, path.Text());
  } else {
    result = mesh->LoadFile(resource_, path.Text());
    if (result == RES_MESH_OK) result = mesh->Load(display_, maker_, resource_, path.Text(), defaultColour_);
  }
  if (result != RES_MESH_OK) return result;

  if (first) {
    position_ = mesh->GetPosition();
    orientation_ = mesh->GetOrientation();
    boundsMin_ = mesh->GetBoundsMin();
    boundsMax_ = mesh->GetBoundsMax();
    attachments_ = mesh->GetAttachments();
    boneRecords_.clear();
    for (const Brov::InfluenceDefinition& b : mesh->GetBones()) {
      // The new record has no influence tables yet; CopyBoneInfluences below adds the one for this
      // level.
      FerroxBoneRecord& r = boneRecords_.emplace_back();
      r.name = Brov::PString(b.name.Text() ? b.name.Text() : "");
      r.parentName = Brov::PString(b.parentName.Text() ? b.parentName.Text() : "");
      r.position = b.position;
      r.rotation = b.rotation;
    }
    delete rootBone_;
    // The mesh keeps its own tree and is dropped in LoadComplete, so this definition needs a
    // separate copy.
    rootBone_ = mesh->GetRootBone() ? static_cast<Brov::ParticleBone*>(mesh->GetRootBone()->CreateInstance()) : nullptr;
  } else if (mesh->GetAttachmentCount() != attachments_.size() || mesh->GetBoneCount() != boneRecords_.size()) {
    // Only the counts are compared here; CopyBoneInfluences matches the bones by name.
    return RES_FILE_FORMAT_ERROR;
  }

  LevelRecord& level = levels_.emplace_back();
  level.chunkCount = mesh->GetChunkCount();
  level.vertexTotal = mesh->GetTotalVertices();
  level.faceTotal = mesh->GetTotalPrimitives();
  level.hardwareSkinned = mesh->GetHardwareSkinning();
  level.chunks = mesh->GetChunks();
  level.materials = mesh->GetMaterials();
  level.chunkNames.Reallocate(level.chunkCount);
  for (uint32_t c = 0; c < level.chunkCount; ++c) level.chunkNames.Append() = mesh->GetChunkName(c);
  // The box is replaced as a whole and not merged: a squared diagonal of 16 takes over from one of
  // 9, while an equal or smaller one changes nothing.
  if (!first && Diagonal(mesh->GetBoundsMin(), mesh->GetBoundsMax()) > Diagonal(boundsMin_, boundsMax_)) {
    boundsMin_ = mesh->GetBoundsMin();
    boundsMax_ = mesh->GetBoundsMax();
  }
  // Runs for each file loaded while there are bones, so that every record keeps one table per
  // level.
  if (!boneRecords_.empty()) CopyBoneInfluences(*mesh);
  // Moved last, since the steps above still read the mesh.
  subDefinitions_.push_back(std::move(mesh));
  return RES_MESH_OK;
}

// Measures what RepeatLevel would copy for a level, which LoadLODText needs for its limit. A bone
// with one entry of four influences counts one table, one entry and four influence records.
uint64_t FerroxIndexedMeshLODDefinition::LevelTableBytes(uint32_t level) const {
  uint64_t bytes = 0;
  for (const FerroxBoneRecord& record : boneRecords_) {
    // Counted for every bone, even one without entries, because repeating a level adds a table to
    // each record.
    bytes += sizeof(FerroxBoneRecord::Table);
    if (level >= record.tables.size()) continue;
    for (const Brov::InfluenceDefinition::Entry& e : record.tables[level])
      bytes += sizeof(e) + e.influences.size() * sizeof(Brov::InfluenceRecord);
  }
  return bytes;
}

void FerroxIndexedMeshLODDefinition::RepeatLevel(uint32_t level) {
  // A copy is taken before the list grows. It refers to the same chunks and materials, so the
  // repeated level shares its geometry; the influence tables below are copied in full.
  const LevelRecord shared = levels_[level];
  levels_.push_back(shared);
  for (FerroxBoneRecord& record : boneRecords_) {
    // The level number must already have a table in every record, which holds because each added
    // level gives each bone one.
    const FerroxBoneRecord::Table table = record.tables[level];
    record.tables.push_back(table);
  }
}

void FerroxIndexedMeshLODDefinition::CopyBoneInfluences(const FerroxIndexedMeshDefinition& mesh) {
  for (FerroxBoneRecord& record : boneRecords_) {
    // Added before the search, so a bone the mesh does not have still gets an empty table and
    // table numbers stay equal to level numbers.
    FerroxBoneRecord::Table& table = record.tables.emplace_back();
    for (const Brov::InfluenceDefinition& bone : mesh.GetBones()) {
      // Matching by name makes the copy independent of the order of the mesh's bones. The search
      // ends at the first match, so a second bone of the same name adds nothing.
      if (std::strcmp(bone.name.Text() ? bone.name.Text() : "", LODText(record.name)) != 0) continue;
      for (uint32_t e = 0; e < bone.EntryCount(); ++e) table.push_back(bone.GetEntry(e));
      break;
    }
  }
}
