/*
 * Builds an indexed mesh out of a configuration text. The parsed tree becomes a geometry
 * description, which is read in stages: bones, attachments, material records and one geometry
 * block per chunk, then the chunks with their indices, vertices and skin weights, and last the
 * influence mesh and the bounds. The stages hand results on through members such as bones_,
 * materials_ and geometry_, so the order in LoadFromConfig matters: attachments look their bones
 * up in bones_, and filling needs the chunk held by each block. A failing stage ends the load with
 * an error code and does not undo what earlier stages stored.
 */
#include "brov/model/IndexedMeshTxtDefinition.h"

#include <cfloat>
#include <cstdio>
#include <string>
#include <vector>

#include "brov/base/ArrayReserve.h"
#include "brov/model/ChunkItem.h"
#include "MeshNames.h"
#include "brov/scene/AttachmentPoint.h"
#include "brov/base/ConfigParser.h"
#include "brov/gfx/Display.h"
#include "brov/model/GeometryConfigData.h"
#include "brov/model/MeshMaterialMaker.h"
#include "brov/model/ParticleBone.h"
#include "brov/base/Rand.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/load/Resource.h"
#include "brov/load/ResourceDatabase.h"
#include "brov/model/StridedDestination.h"

namespace Brov {

namespace {

}  // namespace

// The display comes from the kernel when there is one; the material maker is the shared one in
// either case.
uint32_t IndexedMeshTxtDefinition::LoadText(RenderKernel* kernel, const char* fileName) {
  return LoadText(kernel ? kernel->GetDisplay() : nullptr, MeshMaterialMaker::Get(), fileName);
}

uint32_t IndexedMeshTxtDefinition::LoadText(Display* display, MeshMaterialMaker* maker, const char* fileName) {
  // Handed to GetColours as the default vertex colour; without a display it has all bits set.
  const uint32_t defaultColour = display ? display->GetVertexColor() : 0xFFFFFFFFu;
  path_ = String(fileName ? fileName : "");
  const String file = FileNameOf(path_.Text());
  ConfigParser parser;
  const uint32_t parsed = parser.Parse(file.Text()).Code();
  // These parser codes go to the caller unchanged. Any other failure becomes RES_UNKNOWN, so that
  // no further parser number is mistaken for a mesh result.
  if (parsed == 2 || parsed == 3 || parsed == 4) return parsed;
  if (parsed != 0) return RES_UNKNOWN;
  if (!parser.GetRoot()) return RES_FILE_FORMAT_ERROR;
  return LoadFromConfig(display, maker, *parser.GetRoot(), fileName, defaultColour);
}

// Also usable on a tree that is already parsed. A null fileName is accepted and treated as empty;
// otherwise its stem goes into the generated material names.
uint32_t IndexedMeshTxtDefinition::LoadFromConfig(Display* display, MeshMaterialMaker* maker, const ConfigData& root,
                                                  const char* fileName, uint32_t defaultColour) {
  path_ = String(fileName ? fileName : "");
  if (!maker) return RES_NO_MATERIAL_MANAGER;
  GeometryConfigData description;
  if (!description.LoadConfigData(root, true, true, true, fileName ? fileName : "")) return RES_FILE_FORMAT_ERROR;
  if (description.GetMaxVertices() == 0) return RES_FILE_FORMAT_ERROR;
  position_ = Vector3(0, 0, 0);
  orientation_ = Quaternion(0, 0, 0, 1);
  if (!CreateBones(description) || !CreateAttachments(description) ||
      !CreateMaterialRecords(description, fileName, *maker) || !CreateGeometryBlocks(description))
    return RES_FILE_FORMAT_ERROR;
  display_ = display;
  maker_ = maker;
  ComputePaletteCapacity(display);
  const uint32_t options = ReadMeshOptions();
  if (options != RES_MESH_OK) return options;
  BuildHint(display);
  if (!CreateChunks(display, maker, geometry_, hint_)) return RES_FAIL_CHUNK_CREATE;
  if (!FillChunks(description, defaultColour)) return RES_FILE_FORMAT_ERROR;
  CollectChunks();
  // A text describes a single level, so the influence mesh gets one level, set up at index 0. That
  // is the slot the LOD definition copies from when it merges this skeleton into its own.
  if (maxChunkBones_ > 0) {
    if (!BuildInfluenceMesh(1)) return RES_FILE_FORMAT_ERROR;
    const bool level = hardwareSkinning_ ? SetupHardwareLevel(0, geometry_) : SetupSoftwareLevel(0, geometry_);
    if (!level) return RES_FILE_FORMAT_ERROR;
  }
  ComputeBounds();
  return RES_MESH_OK;
}

// Accepts either no bones or exactly one tree. The bones stay in a local list until the parent
// links are checked, so a refused skeleton leaves bones_, boneParents_ and rootBone_ untouched.
bool IndexedMeshTxtDefinition::CreateBones(const GeometryConfigData& description) {
  const uint32_t n = description.GetNumBones();
  if (n == 0) return true;
  std::vector<ParticleBone*> made;
  for (uint32_t i = 0; i < n; ++i) {
    const Vector3 position = description.GetBonePosition(i);
    const Quaternion orientation = description.GetBoneOrientation(i);
    ParticleBone* bone = new ParticleBone;
    bone->SetName(description.GetBoneName(i));
    // The current frame starts equal to the reference frame, so a fresh skeleton stands in its
    // rest pose.
    bone->SetReferenceFrame(position, orientation);
    bone->SetFramePosition(position);
    bone->SetFrameOrientation(orientation);
    made.push_back(bone);
  }
  // Parents first, links only once the whole skeleton is known to be a tree.
  std::vector<int32_t> parents(n, -1);
  int32_t root = -1;
  bool ok = true;
  for (uint32_t i = 0; i < n && ok; ++i) {
    const PString parentName = description.GetBoneParentName(i);
    // An empty parent name marks the root; a second one makes the skeleton invalid.
    if (!parentName.Text() || !*parentName.Text()) {
      if (root >= 0) ok = false;
      root = static_cast<int32_t>(i);
      continue;
    }
    int32_t found = -1;
    // The first bone with the wanted name wins when names repeat. The bone itself is skipped, so
    // naming itself as parent does not count as a match.
    for (uint32_t j = 0; j < n && found < 0; ++j)
      if (j != i && made[j]->GetName() == parentName) found = static_cast<int32_t>(j);
    if (found < 0) ok = false;
    parents[i] = found;
  }
  if (root < 0) ok = false;
  // A bone may not become its own ancestor: every chain must reach the root within n steps.
  for (uint32_t i = 0; i < n && ok; ++i) {
    // A valid chain takes at most n - 1 steps. With three bones, where 0 is the root and 1 and 2
    // name each other, the walk from 1 never meets a -1, stops once steps is 4, and the skeleton
    // is refused.
    int32_t at = static_cast<int32_t>(i);
    uint32_t steps = 0;
    while (at >= 0 && parents[static_cast<uint32_t>(at)] >= 0 && steps <= n) {
      at = parents[static_cast<uint32_t>(at)];
      ++steps;
    }
    if (steps > n) ok = false;
  }
  if (!ok) {
    // Nothing is linked yet, so each bone is deleted separately without reaching another one
    // through a parent.
    for (ParticleBone* bone : made) delete bone;
    return false;
  }
  ReserveMore(bones_, n);
  ReserveMore(boneParents_, n);
  // Both arrays keep the order of the description: entry i of boneParents_ is the parent index of
  // bones_[i], or -1 for the root. Influence data refers to bones by this same index.
  for (uint32_t i = 0; i < n; ++i) {
    bones_.Add(made[i]);
    boneParents_.Add(parents[i]);
  }
  for (uint32_t i = 0; i < n; ++i)
    if (parents[i] >= 0) made[static_cast<uint32_t>(parents[i])]->Add(made[i]);
  rootBone_ = made[static_cast<uint32_t>(root)];
  return true;
}

// Sorts attachments into points hung on a bone and reference points of the whole mesh. It relies
// on bones_ being filled already.
bool IndexedMeshTxtDefinition::CreateAttachments(const GeometryConfigData& description) {
  for (uint32_t i = 0; i < description.GetNumAttachments(); ++i) {
    const PString name = description.GetAttachmentName(i);
    const Vector3 position = description.GetAttachmentPosition(i);
    const Quaternion orientation = description.GetAttachmentOrientation(i);
    const char* text = name.Text();
    // Only a name starting with a or A is split into a part and a bone name; any other, or a
    // missing one, becomes a reference point under its full name.
    if (!text || (text[0] != 'a' && text[0] != 'A')) {
      AddDoubling(referencePoints_, ReferencePoint(name.Text() ? name : PString(""), position, orientation));
      continue;
    }
    PString part, boneName;
    AttachmentPoint::GetSubNames(name, part, boneName);
    ParticleBone* bone = nullptr;
    for (uint32_t b = 0; b < bones_.Count() && !bone; ++b)
      if (bones_[b]->GetName() == boneName) bone = bones_[b];
    // An unknown bone name is not an error: the point is kept as a reference point under its part
    // name alone.
    if (bone) {
      AttachmentPoint* point = new AttachmentPoint(part, boneName);
      point->SetReferenceFrame(position, orientation);
      bone->Add(point);
    } else {
      AddDoubling(referencePoints_, ReferencePoint(part, position, orientation));
    }
  }
  return true;
}

// Makes one record per chunk, in chunk order, which is why a geometry block can use its own number
// as materialIndex.
bool IndexedMeshTxtDefinition::CreateMaterialRecords(const GeometryConfigData& description, const char* fileName,
                                                     MeshMaterialMaker& maker) {
  ReserveMore(materials_, description.GetNumChunks());
  for (uint32_t i = 0; i < description.GetNumChunks(); ++i) {
    MaterialRecord* record = new MaterialRecord;
    materials_.Add(record);
    DisplayMaterial colours;
    description.GetDisplayMaterial(i, colours);
    record->ambient = colours.ambient;
    record->diffuse = colours.diffuse;
    record->specular = colours.specular;
    record->emissive = colours.emissive;
    // The description's power is scaled by 128, so 0.5 gives a shininess of 64.
    record->shininess = colours.power * 128.0f;
    record->twoSided = description.IsTwoSided(i);
    record->opacity = description.GetOpacity(i);
    const GeometryConfigData::TextureMapList& maps = description.GetMaterialTextures(i);
    ReserveMore(record->textures, maps.Count());
    for (auto it = maps.Begin(); it.item; ++it) {
      TextureEntry entry;
      entry.mapType = static_cast<uint32_t>(it.item->type);
      // Only the bare file name is kept; folders written in the text are dropped.
      entry.fileName = PString(MeshNames::WithoutFolders(it.item->fileName.Text()).c_str());
      entry.amount = it.item->amount;
      record->textures.Add(entry);
    }
    // The same textures in the form the maker expects, since the material name is verified against
    // them.
    Material::TextureList definitions;
    for (uint32_t t = 0; t < record->textures.Count(); ++t)
      definitions.Add(Material::TextureDef{static_cast<int>(record->textures[t].mapType),
                                           record->textures[t].fileName, record->textures[t].amount});
    record->name = MeshNames::TextMaterialName(maker, fileName, description.GetMaterialName(i), definitions);
  }
  return true;
}

// Records the sizes and bone influences of each chunk ahead of chunk creation. The vertex data
// itself is copied later by FillChunks.
bool IndexedMeshTxtDefinition::CreateGeometryBlocks(const GeometryConfigData& description) {
  maxVertexInfluences_ = description.GetMaxVertexInfluences();
  maxChunkBones_ = description.GetMaxChunkBones();
  const uint32_t chunks = description.GetNumChunks();
  ReserveMore(geometry_, chunks);
  for (uint32_t i = 0; i < chunks; ++i) {
    LoadGeometryData* block = new LoadGeometryData;
    geometry_.Add(block);
    block->materialIndex = i;
    block->geometryType = 0;
    block->vertexCount = description.GetNumVertices(i);
    block->indexCount = description.GetNumIndices(i);
    // Three indices make a triangle; a remainder is not counted, so 10 indices give 3 primitives.
    block->primitiveCount = block->indexCount / 3;
    block->faceNormalCount = description.GetNumFaceNormals(i);
    // Holds the number of texture sets, which FillChunks uses as its loop bound.
    block->hintValue = description.GetNumTextureSets(i);
    block->maxInfluences = description.GetMaxInfluences(i);
  }
  // The description lists chunks under bones, while a block lists bones under a chunk, so this
  // turns the relation round. Bones are visited in rising order, and each block's boneIndices
  // follow that order.
  for (uint32_t b = 0; b < description.GetNumBones(); ++b) {
    for (uint32_t k = 0; k < description.GetNumBoneChunks(b); ++k) {
      const uint32_t chunk = description.GetBoneChunk(b, k);
      // A bone may refer to a chunk number that does not exist; that reference is ignored and the
      // load goes on.
      if (chunk >= chunks) continue;
      const uint32_t n = description.GetNumBoneInfluences(b, k);
      std::vector<GeometryConfigData::BoneInfluence> read(n);
      if (n) description.GetBoneInfluences(b, k, read.data());
      auto records = std::make_shared<std::vector<InfluenceRecord>>(n);
      for (uint32_t r = 0; r < n; ++r) {
        (*records)[r].vertex = read[r].vertex;
        (*records)[r].weight = read[r].weight;
        (*records)[r].offset = Vector3(read[r].offset[0], read[r].offset[1], read[r].offset[2]);
      }
      LoadGeometryData& block = *geometry_[chunk];
      ++block.boneCount;
      AddDoubling(block.boneIndices, b);
      // Parallel to boneIndices: a bone without influences still adds a null entry, or later
      // entries would shift to the wrong bone.
      block.influences.push_back(n ? records : nullptr);
    }
  }
  return true;
}

// Copies the description into the chunks already attached to the blocks. It fails if a block has
// no chunk or its chunk is too small.
bool IndexedMeshTxtDefinition::FillChunks(const GeometryConfigData& description, uint32_t defaultColour) {
  for (uint32_t i = 0; i < description.GetNumChunks() && i < geometry_.Count(); ++i) {
    LoadGeometryData& block = *geometry_[i];
    if (!block.chunk.IsValid()) return false;
    GeometryChunk& chunk = *block.chunk;
    // GetIndices receives only a bare address and no capacity, so the room has to be checked
    // before anything is written.
    if (chunk.GetMaxIndices() < block.indexCount || chunk.GetNumVertices() < block.vertexCount) return false;
    if (block.indexCount) description.GetIndices(i, chunk.GetIndexArray());
    // A null address means there is nowhere to write that item, and it is skipped. The same test
    // guards each vertex item below.
    StridedDestination at = ChunkItem::Of(chunk, VIT_POSITION).Destination();
    if (at.address) description.GetPositions(i, at);
    if ((at = ChunkItem::Of(chunk, VIT_NORMAL).Destination()).address) description.GetNormals(i, at);
    if ((at = ChunkItem::Of(chunk, VIT_COLOR0).Destination()).address) description.GetColours(i, at, defaultColour, true);
    if ((at = ChunkItem::Of(chunk, VIT_COLOR1).Destination()).address) description.GetColours(i, at, defaultColour, false);
    // At most eight texture sets are copied, even if the description holds more.
    for (uint32_t k = 0; k < block.hintValue && k < 8; ++k)
      if ((at = ChunkItem::Of(chunk, VIT_TEXTURE0 + static_cast<int>(k)).Destination()).address) description.GetTextureCoordinates(i, k, at);
    // Face normals are copied only if the chunk has room for all of them; otherwise they are left
    // out without failing the load.
    if (chunk.GetNumFaceNormals() > 0 && chunk.GetNumFaceNormals() >= description.GetNumFaceNormals(i))
      description.GetFaceNormals(i, &chunk.GetFaceNormalArray()->x);
    chunk.SetVertexDataDirty(true, 0, -2);
    // Weights are written only when the chunk's vertices have a weight index item, some bone
    // influences it, and its flags do not rule out influence matrices.
    if (chunk.GetItemOffset(VIT_WEIGHTINDEX, 0) >= 0 && block.boneCount > 0 &&
        !(chunk.GetFlags() & GeometryChunk::kNoInfluenceMatrices)) {
      block.needsInfluenceData = block.needsWeightFill = true;
      if (!FillSkinWeights(block)) return false;
    }
  }
  return true;
}

// Computes an axis-aligned box over the positions of all valid chunks, reading them back from
// chunks_, so it has to run after they are filled.
void IndexedMeshTxtDefinition::ComputeBounds() {
  Vector3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  for (uint32_t c = 0; c < chunks_.Count(); ++c) {
    if (!chunks_[c].IsValid()) continue;
    const GeometryChunk& chunk = *chunks_[c];
    auto positions = chunk.GetVector3Ptr(VIT_POSITION, 0);
    if (chunk.GetItemOffset(VIT_POSITION, 0) < 0) continue;
    for (uint32_t v = 0; v < chunk.GetNumVertices(); ++v) {
      const Vector3& p = positions[v];
      lo = Vector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
      hi = Vector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
  }
  bounds_ = OrientedBox();
  // Still at its starting value when no vertex was seen. The default box is kept then, as the
  // subtraction below would overflow.
  if (lo.x == FLT_MAX) return;
  // Extents are half sizes: x running from -1 to 3 gives a centre of 1 and an extent of 2.
  bounds_.centre = Vector3((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
  bounds_.extents[0] = (hi.x - lo.x) * 0.5f;
  bounds_.extents[1] = (hi.y - lo.y) * 0.5f;
  bounds_.extents[2] = (hi.z - lo.z) * 0.5f;
}

}  // namespace Brov
