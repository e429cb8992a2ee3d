/*
 * Loads an indexed mesh from a binary file or from a config description, and turns it into chunks,
 * materials, a bone tree and attachment points. For a file, LoadFile opens the data and Load then
 * parses it; LoadFromConfig does its work in one call. Both end with the same steps: skeleton,
 * hardware weights, bounds, arrays. Textures are held back in pending_ while materials are made,
 * and LoadComplete attaches them, so it has to be called after loading. SetBoneTable can impose a
 * matrix order, but must be called before the load that should use it.
 */
#include "FerroxIndexedMeshDefinition.h"

#include <algorithm>
#include <cstring>

#include "brov/base/Chunk.h"
#include "brov/base/ConfigData.h"
#include "brov/base/Exception.h"
#include "brov/base/files/File.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/VertexElement.h"
#include "brov/load/ResourceDatabase.h"
#include "brov/model/GeometryBaseResource.h"
#include "brov/model/GeometryConfigData.h"
#include "brov/model/MeshMaterialMaker.h"
#include "brov/model/MeshSource.h"
#include "brov/model/OldMeshMaterialRecord.h"
#include "brov/model/OldMeshReader.h"
#include "brov/model/OldMeshRecords.h"
#include "brov/model/ParticleBone.h"
#include "brov/scene/AttachmentPoint.h"
#include "brov/scene/AxisAlignedBox.h"
#include "brov/scene/ITree.h"
#include "brov/scene/ParticleStructure.h"
#include "brov/scene/ParticleVisibleBoundingBox.h"

using Brov::RES_FILE_FORMAT_ERROR;
using Brov::RES_FILE_OPEN_ERROR;
using Brov::RES_MESH_OK;
using Brov::RES_NO_MATERIAL_MANAGER;

namespace {

constexpr float kBoneBox = 5.0f;

// Turns a null text pointer into an empty string, so results can go straight to C string
// functions.
const char* Text(const Brov::PString& text) { return text.Text() ? text.Text() : ""; }

}  // namespace

// Gives every particle under the root, bones or not, the same local box reaching 5 units each way
// from its origin. Existing volumes are kept and only resized; a null root does nothing.
void FerroxIndexedMeshDefinition::SetBoneBoxes(Brov::ParticleBone* root) {
  using Tree = Brov::ITree<Brov::Particle>;
  const Brov::AxisAlignedBox box(Brov::Vector3(-kBoneBox, -kBoneBox, -kBoneBox),
                                 Brov::Vector3(kBoneBox, kBoneBox, kBoneBox));
  for (Brov::Particle* p = root; p; p = Tree::IteratorNext(p, root)) {
    if (!p->GetBoundingVolume()) {
      auto* volume = new Brov::ParticleVisibleBoundingBox(p);
      // If the particle refuses the volume, it is still ours to delete, and the particle is left
      // without a box.
      if (!p->SetBoundingVolume(volume)) {
        delete volume;
        continue;
      }
    }
    p->GetBoundingVolume()->SetLocalVolume(box);
  }
}

FerroxIndexedMeshDefinition::FerroxIndexedMeshDefinition(const Brov::GeometryFlags& flags)
    : Brov::IndexedMeshDefinitionOld(flags) {
  hardwareMatrixLimit_ = kMatrixLimit;
}

FerroxIndexedMeshDefinition::~FerroxIndexedMeshDefinition() = default;

void FerroxIndexedMeshDefinition::SetBoneTable(const FerroxBoneRecord* records, uint32_t count) {
  // Only the pointer is kept. The records must stay alive and unchanged until
  // AssignHardwareWeights has read them during loading.
  boneTable_ = records;
  boneTableCount_ = records ? count : 0;
}

uint32_t FerroxIndexedMeshDefinition::LoadFile(Brov::GeometryBaseResource* resource, const char* name) {
  const Brov::PString given(name ? name : "");
  // With a database, the given name is mapped to its file name; otherwise it is used as it stands.
  name_ = resource && resource->GetDatabase() ? resource->GetDatabase()->GetFileName(given) : given;
  // Drops the data of an earlier file first, so a failed open can't leave Load parsing the old
  // mesh.
  fileData_.Close();
  try {
    Brov::File file;
    if (file.Open(Text(name_), Brov::File::kModeRead).Failed()) return RES_FILE_OPEN_ERROR;
    if (!fileData_.Open(file, false, 0)) return RES_FILE_OPEN_ERROR;
  } catch (const Brov::FileEx&) {
    fileData_.Close();
    return RES_FILE_OPEN_ERROR;
  }
  return RES_MESH_OK;
}

// Needs a successful LoadFile first, or it returns RES_FILE_OPEN_ERROR. The display may be null,
// which selects the lower-capability path; the material maker may not.
uint32_t FerroxIndexedMeshDefinition::Load(Brov::Display* display, Brov::MeshMaterialMaker* materials,
                                           Brov::GeometryBaseResource* resource, const char*,
                                           uint32_t defaultColour) {
  display_ = display;
  maker_ = materials;
  resource_ = resource;
  defaultColour_ = defaultColour;
  displayHasVertexPrograms_ = display && display->HasCapability(Brov::Display::D_HW_VERTEX_PROCESSING);
  hardwareMatrixLimit_ = displayHasVertexPrograms_ ? kVertexProgramMatrixLimit : kMatrixLimit;
  if (!materials) return RES_NO_MATERIAL_MANAGER;
  if (!fileData_.IsOpen()) return RES_FILE_OPEN_ERROR;
  options_.clear();

  // Parsing starts at the beginning wherever an earlier load left the position.
  fileData_.Seek(0, Brov::FileSeekBegin);
  Brov::MeshSource source(fileData_);
  source_ = &source;
  // The source is a local object, while source_ is a member that ReadGeometry uses. This guard
  // nulls the member on every way out, so it never points at a dead object.
  struct Forget {
    Brov::MeshSource*& source;
    ~Forget() { source = nullptr; }
  } forget{source_};

  Brov::OldMeshReader reader(source);
  uint32_t result = ReadContents(reader);
  if (result != RES_MESH_OK) return result;

  result = BuildSkeleton();
  if (result != RES_MESH_OK) return result;
  AssignHardwareWeights();
  ComputeBounds();
  CollectArrays();
  return RES_MESH_OK;
}

uint32_t FerroxIndexedMeshDefinition::LoadFromConfig(Brov::Display* display, Brov::MeshMaterialMaker* materials,
                                                     Brov::GeometryBaseResource* resource,
                                                     const Brov::ConfigData& tree, const char* name) {
  display_ = display;
  maker_ = materials;
  resource_ = resource;
  // Opaque white stands in when there is no display to ask for its vertex colour.
  defaultColour_ = display ? display->GetVertexColor() : 0xFFFFFFFFu;
  name_ = Brov::PString(name ? name : "");
  if (!materials) return RES_NO_MATERIAL_MANAGER;

  Brov::GeometryConfigData description;
  // A failed load is accepted as long as it yielded at least one chunk; only a description with
  // none is a format error.
  if (!description.LoadConfigData(tree, true, true, name_.Length() != 0, nullptr) && description.GetNumChunks() == 0)
    return RES_FILE_FORMAT_ERROR;
  // Asked again for the weights' sake; the matrix limit stays what it was.
  displayHasVertexPrograms_ = display && display->HasCapability(Brov::Display::D_HW_VERTEX_PROCESSING);
  options_.clear();

  uint32_t result = BuildFromDescription(description);
  if (result != RES_MESH_OK) return result;
  result = BuildSkeleton();
  if (result != RES_MESH_OK) return result;
  AssignHardwareWeights();
  ComputeBounds();
  CollectArrays();
  return RES_MESH_OK;
}

uint32_t FerroxIndexedMeshDefinition::BuildSkeleton() {
  // Later parentless records are named children of the first, for the skeleton and for the
  // influence records instances skin with.
  const Brov::InfluenceDefinition* root = nullptr;
  // Leaves one root for BuildBoneTree. With bones Hip (no parent), Leg (parent Hip) and Prop (no
  // parent), Hip becomes the root and Prop's parent name is set to Hip.
  for (Brov::InfluenceDefinition& bone : bones_) {
    if (bone.parentName.Text() && *bone.parentName.Text()) continue;
    if (!root)
      root = &bone;
    else
      bone.parentName = root->name;
  }
  const uint32_t result = BuildBoneTree();
  // Boxes need the finished tree, so they are set only after it was built.
  if (result == RES_MESH_OK) SetBoneBoxes(rootBone_);
  return result;
}

uint32_t FerroxIndexedMeshDefinition::ReadGeometry(Brov::OldMeshReader& reader, uint32_t i, bool& dropped) {
  // Only a GEOM of version 201 whose flag word has bit 0 set carries the extra stream: the
  // header tells without reading the chunk twice.
  const uint32_t start = source_ ? source_->Tell() : 0;
  bool extra = false;
  if (source_) {
    // Zeroed, so a chunk too short to fill all five words fails the test below and counts as
    // having no extra stream.
    uint32_t words[5] = {};
    for (uint32_t& w : words)
      if (!source_->ReadU32(w)) break;
    extra = words[0] == Brov::ChunkTag("GEOM") && words[2] == 201 && (words[4] & 1) != 0;
    // The base class must read the chunk from its first byte, so the peek is undone.
    source_->Seek(start);
  }
  const uint32_t result = Brov::IndexedMeshDefinitionOld::ReadGeometry(reader, i, dropped);
  // A dropped geometry has no chunk to receive the extra vectors.
  if (result != RES_MESH_OK || dropped || !extra) return result;
  return ReadAttrib3(reader, i, start);
}

// Copies one vector of three floats per vertex from the end of the geometry chunk into the vertex
// stream. Expects the base class to have made chunk i already and the source to stand just behind
// the geometry, a position it restores.
uint32_t FerroxIndexedMeshDefinition::ReadAttrib3(Brov::OldMeshReader& reader, uint32_t i, uint32_t start) {
  // The vectors follow the face normals: read the chunk again for the bytes behind them.
  const uint32_t end = source_->Tell();
  source_->Seek(start);
  Brov::OldMeshGeometry g;
  const int read = reader.ReadGeometry(g);
  // Done before the result is tested, so the source is back behind this geometry even when the
  // second read fails.
  source_->Seek(end);
  if (read != Brov::OldMeshReader::RES_OK) return static_cast<uint32_t>(read);
  if (g.vertexCount == 0) return RES_MESH_OK;
  // The stream must lie within the chunk.
  if (g.trailing.size() < size_t(g.vertexCount) * 12) return RES_FILE_FORMAT_ERROR;
  if (i >= chunks_.size() || !chunks_[i].IsValid()) return RES_MESH_OK;
  Brov::GeometryChunk& chunk = *chunks_[i];
  const int32_t offset = chunk.GetItemOffset(Brov::VIT_ATTRIB3, 0);
  // A vertex format without this element is no error: the vectors are just not stored.
  if (offset < 0) return RES_MESH_OK;
  const int stream = chunk.GetItemStream(Brov::VIT_ATTRIB3, 0);
  auto* data = static_cast<uint8_t*>(chunk.GetVertexData(0, stream));
  if (!data) return RES_MESH_OK;
  const uint32_t stride = chunk.GetVertexSize(stream);
  // The chunk may hold fewer vertices than the file lists, so the smaller count bounds the writes.
  const uint32_t vertices = std::min(g.vertexCount, chunk.GetNumVertices());
  for (uint32_t v = 0; v < vertices; ++v) {
    float value[3];
    for (int k = 0; k < 3; ++k) {
      const uint8_t* b = &g.trailing[size_t(v) * 12 + size_t(k) * 4];
      // Puts the bytes together as little-endian whatever the host's byte order: 00 00 80 3F
      // becomes 0x3F800000, which is 1.0f. Copying the bits with memcpy avoids an aliasing cast.
      const uint32_t bits = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
      std::memcpy(&value[k], &bits, 4);
    }
    // Vertices are interleaved, so each vector lands one stride further on: with offset 20 and
    // stride 32, vertex 2 is written at byte 84.
    std::memcpy(data + offset + size_t(v) * stride, value, 12);
  }
  // The data was written behind the chunk's back, so it has to be told that this stream changed.
  chunk.SetVertexDataDirty(true, 0, stream);
  return RES_MESH_OK;
}

uint32_t FerroxIndexedMeshDefinition::ReadMaterial(Brov::OldMeshReader& reader, uint32_t i) {
  Brov::OldMeshMaterial stored;
  const int r = reader.ReadMaterial(stored);
  if (r != Brov::OldMeshReader::RES_OK) return static_cast<uint32_t>(r);
  const Brov::ResourceDatabase* database = resource_ ? resource_->GetDatabase() : nullptr;
  Brov::OldMeshMaterialRecord record;
  Brov::OldMeshMaterialRecord::FromStored(stored, database ? Text(database->GetName()) : "",
                                          resource_ ? Text(resource_->GetName()) : "", record);
  Brov::DisplayMaterial& colours = record.displayMaterial;
  // Version 102 materials get no specular colour and a fixed power of 10. Others keep their
  // shininess but not below 10: a stored 4 becomes 10, a stored 25 stays 25.
  if (stored.version == 102) {
    colours.specular = Brov::Color(0, 0, 0, 0);
    colours.power = 10.0f;
  } else {
    colours.power = std::max(stored.shininess, 10.0f);
  }
  // Lends the stored list to CreateChunkMaterial, which prefers it to the record's textures. It
  // points at a local, so it is cleared right after the call.
  storedTextures_ = &stored.textures;
  const uint32_t result = CreateChunkMaterial(i, record);
  storedTextures_ = nullptr;
  return result;
}

uint32_t FerroxIndexedMeshDefinition::CreateChunkMaterial(uint32_t i, const Brov::OldMeshMaterialRecord& record) {
  // The material is found or made without its textures; they wait for LoadComplete.
  Brov::OldMeshMaterialRecord bare = record;
  bare.textures = Brov::Material::TextureList();
  const uint32_t result = Brov::IndexedMeshDefinitionOld::CreateChunkMaterial(i, bare);
  // A failed or invalid material queues no textures; the base class's result is passed on
  // unchanged.
  if (result != RES_MESH_OK || i >= materials_.size() || !materials_[i].IsValid()) return result;

  PendingTextures pending;
  pending.material = materials_[i];
  // Name, resource and display are kept with each entry because LoadComplete runs later, when the
  // record is gone.
  pending.resource = resource_;
  pending.materialName = record.name;
  pending.display = display_;
  if (storedTextures_) {
    for (const Brov::OldMeshTexture& t : *storedTextures_)
      pending.textures.push_back(Brov::Material::TextureDef{static_cast<int>(t.slot), t.fileName, t.value});
  } else {
    for (uint32_t t = 0; t < record.textures.Count(); ++t) pending.textures.push_back(record.textures[t]);
  }
  if (pending.textures.empty()) return RES_MESH_OK;
  // Grows by 128 entries at a time, so meshes with many materials move the queue less often.
  if (pending_.size() == pending_.capacity()) pending_.reserve(pending_.size() + 128);
  pending_.push_back(std::move(pending));
  return RES_MESH_OK;
}

// Attaches the queued textures and then prepares the chunks for the display. A texture that can't
// be set doesn't stop the rest; it is noted in failedTextures_. The queue is emptied, so a second
// call attaches nothing more.
void FerroxIndexedMeshDefinition::LoadComplete(Brov::Display* display) {
  for (PendingTextures& p : pending_) {
    if (!maker_ || !p.material.IsValid()) continue;
    const Brov::ResourceDatabase* database = p.resource ? p.resource->GetDatabase() : nullptr;
    const char* resourceName = p.resource ? Text(p.resource->GetName()) : "";
    for (const Brov::Material::TextureDef& t : p.textures) {
      // Texture files are looked for beside the mesh, whatever folder they name.
      const Brov::PString file =
          t.name.Length() ? Brov::OldMeshMaterialRecord::TextureBesideMesh(Text(t.name), resourceName) : Brov::PString("");
      if (maker_->SetTexture(&*p.material, static_cast<uint32_t>(t.type), database, file, t.value) != 0)
        failedTextures_.push_back(t);
    }
  }
  pending_.clear();
  PrepareChunks(display);
}

// Without a bone table the base class numbers the matrices by the order of bones_. With one, it is
// given a reordered copy instead: bones A, B, C and a table naming C, A, B are presented as C, A,
// B.
void FerroxIndexedMeshDefinition::AssignHardwareWeights() {
  if (!boneTable_) {
    Brov::IndexedMeshDefinitionOld::AssignHardwareWeights();
    return;
  }
  // Bone b takes the record named as the table's b-th entry (record b when none is, or past
  // the table's end), so matrix numbers follow the table's order.
  std::vector<Brov::InfluenceDefinition> ordered(bones_.size());
  for (size_t b = 0; b < bones_.size(); ++b) {
    size_t pick = b;
    if (b < boneTableCount_) {
      const Brov::PString& wanted = boneTable_[b].name;
      for (size_t r = 0; r < bones_.size(); ++r)
        if (wanted.Length() != 0 && std::strcmp(Text(wanted), bones_[r].name.Text() ? bones_[r].name.Text() : "") == 0) {
          pick = r;
          break;
        }
    }
    ordered[b] = bones_[pick];
  }
  // The base class works on bones_ itself, so the reordered list takes its place for the call. The
  // second swap brings back the loaded order for everything else that indexes bones_.
  bones_.swap(ordered);
  Brov::IndexedMeshDefinitionOld::AssignHardwareWeights();
  bones_.swap(ordered);
}

Brov::PString FerroxIndexedMeshDefinition::GetChunkName(uint32_t chunk) const {
  return chunk < chunkNames_.size() ? chunkNames_[chunk] : Brov::PString("");
}

// Makes a new point for each attachment whose name starts with a or A, in either case, and adds it
// to the given structure. It can be called for many structures, as the stored attachments are not
// changed.
void FerroxIndexedMeshDefinition::AddAttachmentPoints(Brov::ParticleStructure& structure) const {
  for (const Attachment& a : attachments_) {
    const char* name = a.name.Text();
    if (!name || (name[0] != 'a' && name[0] != 'A')) continue;
    Brov::PString part, target;
    Brov::AttachmentPoint::GetSubNames(a.name, part, target);
    auto* point = new Brov::AttachmentPoint(part, target);
    Brov::Vector3 position = a.position;
    Brov::Quaternion orientation;
    orientation.Set(a.rotation);
    // Without a skeleton there is no bone to convert to, so the stored position and rotation are
    // used directly.
    if (!rootBone_) {
      structure.AddAttachmentPoint(point, false);
      point->SetReferenceFrame(position, orientation);
      continue;
    }
    if (structure.AddAttachmentPoint(point, true)) {
      // The point hangs under a bone: its frame is given in the mesh's space.
      if (Brov::Particle* parent = point->GetParent()) parent->GlobalToLocal(position, orientation);
      point->SetReferenceFrame(position, orientation);
    } else {
      // The structure found no place for the point under a bone, so it is added to the structure
      // itself with its frame left in mesh space.
      point->SetReferenceFrame(position, orientation);
      structure.Add(point);
    }
  }
}
