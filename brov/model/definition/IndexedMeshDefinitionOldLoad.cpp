// Reading the older binary mesh file into chunks: the container and INFO, each CHNK with its
// material, geometry and neighbours, then the influences or skeleton and the attachment points.
#include <algorithm>
#include <cstring>

#include "brov/base/Exception.h"
#include "brov/base/files/File.h"
#include "brov/base/files/FilePath.h"
#include "brov/base/files/MemoryFile.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/VertexElement.h"
#include "brov/load/ResourceDatabase.h"
#include "brov/model/ChunkItem.h"
#include "brov/model/GeometryBaseResource.h"
#include "brov/model/IndexedMeshDefinitionOld.h"
#include "brov/model/MeshMaterialMaker.h"
#include "brov/model/MeshSource.h"
#include "brov/model/OldMeshChunkHint.h"
#include "brov/model/OldMeshMaterialRecord.h"
#include "brov/model/OldMeshReader.h"
#include "brov/model/ParticleBone.h"
#include "brov/scene/ParticleVisibleBoundingBox.h"

namespace Brov {

namespace {

// The material's geometry type of a stored primitive code; -1 for an unknown code.
int GeometryTypeOf(uint32_t code) {
  switch (code) {
    case 4: return Material::GT_TRIANGLE_LIST;
    case 8: return Material::GT_TRIANGLE_STRIP;
    case 16: return Material::GT_TRIANGLE_FAN;
    case 1: return Material::GT_LINE_LIST;
    case 2: return Material::GT_LINE_STRIP;
    case 0: return Material::GT_POINT_LIST;
    default: return -1;
  }
}

// Indices that count primitives of a geometry type need.
uint64_t IndicesNeeded(int type, uint64_t primitives) {
  // Worked in 64 bits so that a huge count cannot wrap: 1610612736 triangles need 4831838208
  // indices, which in 32 bits would look like 536870912. A strip or fan of 5 triangles needs 7.
  switch (type) {
    case Material::GT_TRIANGLE_LIST: return primitives * 3;
    case Material::GT_TRIANGLE_STRIP:
    case Material::GT_TRIANGLE_FAN: return primitives + 2;
    case Material::GT_LINE_LIST: return primitives * 2;
    case Material::GT_LINE_STRIP: return primitives + 1;
    default: return primitives;
  }
}

}  // namespace

// Runs a whole load: keep the settings the later steps use, resolve the name, work out the matrix
// limit, hold the file in memory, read the options text, then parse through LoadData. The material
// maker is required, as it makes the chunks.
uint32_t IndexedMeshDefinitionOld::Load(Display* display, MeshMaterialMaker* materials,
                                        GeometryBaseResource* resource, const char* name, uint32_t defaultColour) {
  display_ = display;
  maker_ = materials;
  resource_ = resource;
  defaultColour_ = defaultColour;
  displayHasVertexPrograms_ = display && display->HasCapability(Display::D_HW_VERTEX_PROCESSING);
  if (!materials) return RES_NO_MATERIAL_MANAGER;

  const PString given(name ? name : "");
  name_ = resource && resource->GetDatabase() ? resource->GetDatabase()->GetFileName(given) : given;

  // Needed before any chunk is read, since ReadGeometry uses the limit to decide on hardware
  // skinning.
  ComputeMatrixLimit(display);

  // The whole file is read at once: its size on disk bounds what is held.
  MemoryFile data;
  try {
    File file;
    // A file that cannot be opened and one that cannot be taken into memory give different
    // results; a FileEx from either step counts as an open error.
    if (file.Open(name_.Text() ? name_.Text() : "", File::kModeRead).Failed()) return RES_FILE_OPEN_ERROR;
    if (!data.Open(file, false, 0)) return RES_FILE_FORMAT_ERROR;
  } catch (const FileEx&) {
    return RES_FILE_OPEN_ERROR;
  }
  // Takes the caller's name, not name_, because it does its own lookup in the database. It reports
  // nothing: the load goes on without the text.
  ReadOptionsText(name);
  return LoadData(data);
}

uint32_t IndexedMeshDefinitionOld::LoadData(MemoryFile& data) {
  MeshSource source(data);
  OldMeshReader reader(source);
  const uint32_t result = ReadContents(reader);
  if (result != RES_MESH_OK) return result;
  return FinishLoad();
}

// Reads in file order: header, INFO, the stored chunks, then influences and attachment points,
// which may both be absent. The first error ends the reading; chunks read up to then stay in the
// definition.
uint32_t IndexedMeshDefinitionOld::ReadContents(OldMeshReader& reader) {
  if (reader.ReadHeader() != OldMeshReader::RES_OK) return RES_FILE_FORMAT_ERROR;
  uint32_t result = ReadInfo(reader);
  if (result != RES_MESH_OK) return result;
  // The stored count is not trusted for any allocation: each CHNK read takes bytes of the
  // file, so the loop cannot outrun the data.

  uint32_t i = 0;
  // read counts the chunks of the file and i those kept. With three stored and the second empty,
  // the third is read as chunk 1.
  for (uint32_t read = 0; read < storedChunks_; ++read) {
    bool dropped = false;
    result = ReadChunk(reader, i, dropped);
    if (result != RES_MESH_OK) return result;
    if (!dropped) ++i;
  }

  // Errors of the influences and attachment points show as a container not read to its end.
  if (reader.DataLeft() && ReadInfluences(reader) != RES_MESH_OK) return RES_FILE_FORMAT_ERROR;
  if (reader.DataLeft() && ReadAttachments(reader) != RES_MESH_OK) return RES_FILE_FORMAT_ERROR;
  SumTotals();
  if (!reader.AtEnd()) return RES_FILE_FORMAT_ERROR;
  return RES_MESH_OK;
}

// The bone tree comes first, as the only step that can return an error. Weights need the chunks
// and bones already read, and the arrays are filled last from the finished vectors.
uint32_t IndexedMeshDefinitionOld::FinishLoad() {
  const uint32_t result = BuildBoneTree();
  if (result != RES_MESH_OK) return result;
  AssignHardwareWeights();
  ComputeBounds();
  CollectArrays();
  return RES_MESH_OK;
}

void IndexedMeshDefinitionOld::ComputeMatrixLimit(Display* display) {
  displayHasVertexPrograms_ = display && display->HasCapability(Display::D_HW_VERTEX_PROCESSING);
  int constants = 0;
  if (displayHasVertexPrograms_)
    if (DisplayProgramCapabilities* caps = display->GetProgramCapabilities(0)) {
      constants = caps->GetValue(0);
      // GetProgramCapabilities hands over a reference that has to be given back once the number is
      // read.
      caps->Release();
    }
  hardwareMatrixLimit_ = OldMeshChunkHint::MatrixLimit(displayHasVertexPrograms_, constants);
}

void IndexedMeshDefinitionOld::ReadOptionsText(const char* name) {
  // Cleared before looking, so a mesh without the text does not keep the options of an earlier
  // load.
  options_.clear();
  parsedOptions_.reset();
  File::Path path(name ? name : "");
  path.SetExt("mesh.txt");
  PString resolved(path.Text());
  if (resource_ && resource_->GetDatabase()) resolved = resource_->GetDatabase()->GetFileName(resolved);
  MemoryFile text;
  try {
    if (text.OpenFile(resolved.Text() ? resolved.Text() : "", File::kModeRead, false, 0).Failed()) return;
  } catch (const FileEx&) {
    return;
  }
  if (text.IsOpen()) options_.assign(text.Text(), text.Size());
}

uint32_t IndexedMeshDefinitionOld::ReadInfo(OldMeshReader& reader) {
  OldMeshInfo info;
  const int r = reader.ReadInfo(info);
  if (r != OldMeshReader::RES_OK) return static_cast<uint32_t>(r);
  infoVersion_ = info.version;
  position_ = info.position;
  orientation_ = info.orientation;
  storedChunks_ = info.chunkCount;
  maxVertexWeights_ = info.maxVertexWeights;
  maxChunkMatrices_ = info.maxChunkMatrices;
  chunks_.clear();
  materials_.clear();
  chunkNames_.clear();
  return RES_MESH_OK;
}

uint32_t IndexedMeshDefinitionOld::ReadChunk(OldMeshReader& reader, uint32_t i, bool& dropped) {
  dropped = false;
  OldMeshChunk header;
  int r = reader.ReadChunkHeader(header);
  if (r != OldMeshReader::RES_OK) return static_cast<uint32_t>(r);
  // The material has to exist first, because CreateChunk makes the chunk from materials_[i].
  // Whether the chunk is empty is known only after the geometry, so a dropped chunk has already
  // left a material behind.
  uint32_t result = ReadMaterial(reader, i);
  if (result == RES_MESH_OK) result = ReadGeometry(reader, i, dropped);
  if (result == RES_MESH_OK && !dropped) result = ReadNeighbours(reader, i);
  if (result == RES_MESH_OK && dropped) {
    // The empty chunk's neighbours, if any, go with it.
    OldMeshChunk ignored;
    // Read and thrown away so that the reader gets past them to whatever follows this CHNK.
    r = reader.ReadNeighbours(ignored);
    if (r != OldMeshReader::RES_OK) return static_cast<uint32_t>(r);
    DropLast(i);
  }
  return result;
}

// Cuts the three lists back to i entries. For an empty chunk at i = 2, materials_ goes from 3 to 2
// while chunks_ and chunkNames_, which had not grown, stay at 2.
void IndexedMeshDefinitionOld::DropLast(uint32_t i) {
  if (materials_.size() > i) materials_.resize(i);
  if (chunks_.size() > i) chunks_.resize(i);
  if (chunkNames_.size() > i) chunkNames_.resize(i);
}

uint32_t IndexedMeshDefinitionOld::ReadMaterial(OldMeshReader& reader, uint32_t i) {
  OldMeshMaterial stored;
  const int r = reader.ReadMaterial(stored);
  if (r != OldMeshReader::RES_OK) return static_cast<uint32_t>(r);
  const ResourceDatabase* database = resource_ ? resource_->GetDatabase() : nullptr;
  OldMeshMaterialRecord record;
  OldMeshMaterialRecord::FromStored(stored, database ? database->GetName().Text() : "",
                                    resource_ ? resource_->GetName().Text() : "", record);
  return CreateChunkMaterial(i, record);
}

// Makes chunk i from its material and the requested sizes, and stores it in chunks_ only after its
// sizes have been checked, so later copies into it can rely on them.
uint32_t IndexedMeshDefinitionOld::CreateChunk(uint32_t i, uint32_t vertices, uint32_t primitives, uint32_t indices,
                                               uint32_t faceNormals, uint32_t geometryType, uint32_t weightsPerVertex,
                                               uint32_t hardwareWeights, uint32_t hardwareMatrices,
                                               uint32_t textureSets) {
  if (i >= materials_.size() || !materials_[i].IsValid() || !maker_) return RES_FILE_FORMAT_ERROR;
  const GeometryChunkCreateHint hint = OldMeshChunkHint::Make(buildFlags_, weightsPerVertex, hardwareSkinning_,
                                                              hardwareWeights, hardwareMatrices, textureSets);
  GeometryChunk* chunk = maker_->CreateGeometryChunk(&*materials_[i], vertices, primitives, indices, faceNormals,
                                                     geometryType, hint);
  if (!chunk) return RES_FILE_FORMAT_ERROR;
  // A chunk smaller than asked for could not take the data.
  if (chunk->GetNumVertices() < vertices || chunk->GetMaxIndices() < indices ||
      chunk->GetNumFaceNormals() < faceNormals || (indices && !chunk->GetIndexArray())) {
    // No reference holder has the chunk yet, so it has to be released by hand on this path.
    chunk->Release();
    return RES_FILE_FORMAT_ERROR;
  }
  if (display_) chunk->ResolveVertexType(display_);
  // Cutting to i first makes the new chunk land at index i exactly. Attach takes over the
  // reference that the failure path gives back.
  chunks_.resize(i);
  chunks_.emplace_back().Attach(chunk);
  return RES_MESH_OK;
}

// Checks the stored counts, creates the chunk and fills its vertex items, indices and face normals
// from the arrays of g. Vertex items the chunk was made without are skipped, so the data of the
// file need not all find a place.
uint32_t IndexedMeshDefinitionOld::ReadGeometry(OldMeshReader& reader, uint32_t i, bool& dropped) {
  OldMeshGeometry g;
  const int r = reader.ReadGeometry(g);
  if (r != OldMeshReader::RES_OK) return static_cast<uint32_t>(r);
  const int type = GeometryTypeOf(g.primitiveCode);
  if (type < 0) return RES_FILE_FORMAT_ERROR;
  // An empty chunk is left out; the next CHNK takes its index.
  dropped = g.vertexCount == 0 || g.primitiveCount == 0 || g.indexCount == 0;
  if (dropped) return RES_MESH_OK;
  // The display draws as many primitives as the chunk says: they must lie within its indices.
  if (IndicesNeeded(type, g.primitiveCount) > g.indexCount) return RES_FILE_FORMAT_ERROR;
  chunkNames_.resize(i);
  chunkNames_.push_back(g.version >= 200 && g.name.Text() ? g.name : PString(""));

  // Decided before CreateChunk, whose hint depends on it. The flag belongs to the definition, so
  // chunks after the first that turns it on are made with it too, whatever their version.
  if (g.version >= 102 && OldMeshChunkHint::HardwareSkinning(buildFlags_, maxVertexWeights_, maxChunkMatrices_,
                                                             hardwareMatrixLimit_, displayHasVertexPrograms_))
    hardwareSkinning_ = true;

  uint32_t result = CreateChunk(i, g.vertexCount, g.primitiveCount, g.indexCount, g.faceNormalCount,
                                static_cast<uint32_t>(type), g.weightsPerVertex, hardwareWeightLimit_,
                                hardwareMatrixLimit_, g.textureSetCount);
  if (result != RES_MESH_OK) return result;
  GeometryChunk& chunk = *chunks_[i];

  if (hardwareSkinning_ && g.weightsPerVertex > 0) ResetHardwareWeights(chunk, g.weightsPerVertex);
  const ChunkItem position = ChunkItem::Of(chunk, VIT_POSITION);
  const ChunkItem colour = ChunkItem::Of(chunk, VIT_COLOR0);
  // Floats per stored vertex, which is the step between vertices: with 7, vertex 10 starts at
  // float 70. Position takes the first three, then two per texture set, so set 1 starts at float 5
  // of its vertex.
  const uint32_t floats = g.VertexFloats();
  const uint32_t sets = std::min<uint32_t>(g.textureSetCount, 8);
  ChunkItem texture[8];
  for (uint32_t s = 0; s < sets; ++s) texture[s] = ChunkItem::Of(chunk, VIT_TEXTURE0 + static_cast<int>(s));
  for (uint32_t v = 0; v < g.vertexCount; ++v) {
    const float* stored = &g.vertices[size_t(v) * floats];
    if (position.base) std::memcpy(position.At(v), stored, 12);
    if (colour.base) std::memcpy(colour.At(v), &defaultColour_, 4);
    for (uint32_t s = 0; s < sets; ++s)
      if (texture[s].base) std::memcpy(texture[s].At(v), stored + 3 + 2 * s, 8);
  }
  if (g.indexCount) std::memcpy(chunk.GetIndexArray(), g.indices.data(), size_t(g.indexCount) * 2);
  if (const ChunkItem normal = ChunkItem::Of(chunk, VIT_NORMAL); normal.base)
    for (uint32_t v = 0; v < g.vertexCount; ++v) std::memcpy(normal.At(v), &g.normals[size_t(v) * 3], 12);
  // The conversion works on g.colours in place, so it has to run before the colours are copied.
  // They then replace the default colour written in the vertex loop.
  if (!g.colours.empty()) {
    // Stored with red in the low byte; the display may want blue there.
    Display::ConvertColorArray(g.colours.data(), static_cast<int>(g.colours.size()));
    if (colour.base)
      for (uint32_t v = 0; v < g.vertexCount; ++v) std::memcpy(colour.At(v), &g.colours[v], 4);
  }
  if (g.faceNormalCount && chunk.GetFaceNormalArray())
    std::memcpy(chunk.GetFaceNormalArray(), g.faceNormals.data(), size_t(g.faceNormalCount) * 12);
  chunk.SetVertexDataDirty(true, 0, -2);
  return RES_MESH_OK;
}

uint32_t IndexedMeshDefinitionOld::ReadNeighbours(OldMeshReader& reader, uint32_t i) {
  OldMeshChunk read;
  const int r = reader.ReadNeighbours(read);
  if (r != OldMeshReader::RES_OK) return static_cast<uint32_t>(r);
  if (!read.hasNeighbours || i >= chunks_.size()) return RES_MESH_OK;
  // Three values per face and four bytes each: 36 values make 12 faces and a copy of 144 bytes, so
  // FaceNeighbors has to be 12 bytes in size.
  const uint32_t faces = static_cast<uint32_t>(read.neighbours.size() / 3);
  AutoReferenceArray<GeometryChunk::FaceNeighbors> neighbours;
  neighbours.Reallocate(faces);
  neighbours.SetCount(faces);
  if (faces) std::memcpy(neighbours.Items(), read.neighbours.data(), size_t(faces) * 12);
  chunks_[i]->SetFaceNeighborArray(neighbours);
  return RES_MESH_OK;
}

// Bones come in one of two forms. A stored skeleton builds rootBone_ directly and leaves bones_
// alone; a list of influence bones fills bones_, from which BuildBoneTree makes the tree later.
uint32_t IndexedMeshDefinitionOld::ReadInfluences(OldMeshReader& reader) {
  OldMeshFile read;
  const int r = reader.ReadInfluences(read);
  if (r != OldMeshReader::RES_OK) return static_cast<uint32_t>(r);
  if (read.hasSkeleton) return ReadBone(read.skeleton, nullptr);
  if (!read.hasInfluences) return RES_MESH_OK;
  bones_.clear();
  bones_.resize(read.influenceBones.size());
  for (size_t b = 0; b < read.influenceBones.size(); ++b) {
    const OldMeshInfluenceBone& stored = read.influenceBones[b];
    InfluenceDefinition& bone = bones_[b];
    bone.name = String(stored.name.Text() ? stored.name.Text() : "");
    bone.parentName = String(stored.parentName.Text() ? stored.parentName.Text() : "");
    bone.position = stored.position;
    bone.rotation = stored.orientation;
    for (const OldMeshInfluenceEntry& e : stored.entries) {
      InfluenceDefinition::Entry entry;
      entry.chunk = e.chunk;
      entry.influences.resize(e.influences.size());
      InfluenceRecord* to = entry.influences.data();
      for (const OldMeshInfluence& inf : e.influences) *to++ = InfluenceRecord{inf.vertex, inf.weight, inf.offset};
      bone.Entries().push_back(std::move(entry));
    }
  }
  return RES_MESH_OK;
}

// Builds the bone and, by recursion, all below it. A null parent marks the root, which replaces
// the tree in rootBone_.
uint32_t IndexedMeshDefinitionOld::ReadBone(const OldMeshBone& stored, ParticleBone* parent) {
  auto* bone = new ParticleBone;
  bone->SetName(stored.name.Text() ? stored.name : PString(""));
  bone->SetReferenceFrame(stored.position, stored.orientation);
  auto* volume = new ParticleVisibleBoundingBox(bone);
  // A volume the bone does not accept still belongs to this method and is deleted.
  if (!bone->SetBoundingVolume(volume)) delete volume;
  if (parent) {
    // Attached before its children are read, so each level hangs from a parent that is already in
    // the tree.
    parent->Add(bone);
  } else {
    delete rootBone_;
    rootBone_ = bone;
  }
  for (const OldMeshBone& child : stored.children) {
    const uint32_t result = ReadBone(child, bone);
    if (result != RES_MESH_OK) return result;
  }
  return RES_MESH_OK;
}

uint32_t IndexedMeshDefinitionOld::ReadAttachments(OldMeshReader& reader) {
  OldMeshFile read;
  const int r = reader.ReadAttachments(read);
  if (r != OldMeshReader::RES_OK) return static_cast<uint32_t>(r);
  if (!read.hasAttachments) return RES_MESH_OK;
  // Only a file that has attachment points replaces the list; one without them leaves it as it
  // was.
  attachments_.clear();
  for (const OldMeshAttachment& a : read.attachments)
    attachments_.push_back(Attachment{a.orientation, a.position, a.name.Text() ? a.name : PString("")});
  return RES_MESH_OK;
}

}  // namespace Brov
