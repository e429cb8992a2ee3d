// Older mesh definitions filled from a text scene description: the description's chunks,
// materials, bones and attachment points taken over as a binary file's would be.
#include <algorithm>
#include <vector>

#include "brov/base/ConfigData.h"
#include "brov/base/ConfigParser.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/VertexElement.h"
#include "brov/load/ResourceDatabase.h"
#include "brov/model/ChunkItem.h"
#include "brov/model/GeometryBaseResource.h"
#include "brov/model/GeometryConfigData.h"
#include "brov/model/IndexedMeshDefinitionOld.h"
#include "brov/model/OldMeshChunkHint.h"

namespace Brov {

// Builds the mesh from a text file, or from a tree that is already parsed. LoadText resolves the
// name, parses the file and hands the tree to LoadFromConfig, which keeps the display, material
// maker and resource in members because the building steps read them from there.
// BuildFromDescription then makes each chunk's material before the chunk itself, with bones and
// attachment points after the last chunk. A step that fails ends the load with its code, and what
// was built by then stays in the members.
uint32_t IndexedMeshDefinitionOld::LoadText(Display* display, MeshMaterialMaker* materials,
                                            GeometryBaseResource* resource, const char* name) {
  const PString given(name ? name : "");
  name_ = resource && resource->GetDatabase() ? resource->GetDatabase()->GetFileName(given) : given;
  ConfigParser parser;
  const uint32_t parsed = parser.Parse(name_.Text() ? name_.Text() : "").Code();
  if (parsed == ConfigParser::RES_OK) {
    if (!parser.GetRoot() || !parser.GetRoot()->HasChildren()) return RES_FILE_FORMAT_ERROR;
    return LoadFromConfig(display, materials, resource, *parser.GetRoot(), name_.Text());
  }
  // These three parser codes go out unchanged; other failures become RES_UNKNOWN.
  if (parsed == ConfigParser::RES_FILE_OPEN_ERROR || parsed == ConfigParser::RES_FILE_FORMAT_ERROR ||
      parsed == ConfigParser::RES_FILE_VERSION_ERROR)
    return parsed;
  return RES_UNKNOWN;
}

uint32_t IndexedMeshDefinitionOld::LoadFromConfig(Display* display, MeshMaterialMaker* materials,
                                                  GeometryBaseResource* resource, const ConfigData& tree,
                                                  const char* name) {
  display_ = display;
  maker_ = materials;
  resource_ = resource;
  defaultColour_ = display ? display->GetVertexColor() : 0xFFFFFFFFu;
  name_ = PString(name ? name : "");
  // Checked before any building, because CreateMaterialFromConfig dereferences maker_ before
  // CreateChunkMaterial gets to test it.
  if (!materials) return RES_NO_MATERIAL_MANAGER;

  GeometryConfigData description;
  // A description that fails to load is still used if it holds at least one chunk; only a failure
  // with no chunks ends here.
  if (!description.LoadConfigData(tree, true, true, true, name_.Text() ? name_.Text() : "") &&
      description.GetNumChunks() == 0)
    return RES_FILE_FORMAT_ERROR;
  // Both calls come before the build: CreateChunkMaterial applies the options text, and
  // BuildChunkFromConfig passes the matrix limit to the skinning choice.
  ComputeMatrixLimit(display);
  ReadOptionsText(name);
  const uint32_t result = BuildFromDescription(description);
  if (result != RES_MESH_OK) return result;
  return FinishLoad();
}

uint32_t IndexedMeshDefinitionOld::BuildFromDescription(const GeometryConfigData& description) {
  position_ = description.GetPosition();
  orientation_ = description.GetOrientation();
  maxVertexWeights_ = description.GetMaxVertexInfluences();
  maxChunkMatrices_ = description.GetMaxChunkBones();
  // Cleared together so that index i means the same chunk in all three lists.
  chunks_.clear();
  materials_.clear();
  chunkNames_.clear();
  for (uint32_t i = 0; i < description.GetNumChunks(); ++i) {
    // The material must come first: applying the mesh options to it merges their switches into
    // buildFlags_, which BuildChunkFromConfig then reads to choose the skinning.
    uint32_t result = CreateMaterialFromConfig(description, i);
    if (result == RES_MESH_OK) result = BuildChunkFromConfig(description, i);
    if (result != RES_MESH_OK) return result;
  }
  uint32_t result = BuildBonesFromConfig(description);
  if (result == RES_MESH_OK) result = BuildAttachmentsFromConfig(description);
  if (result != RES_MESH_OK) return result;
  SumTotals();
  return RES_MESH_OK;
}

// Creates the chunk at its final size, then has the description write each vertex element straight
// into the chunk's memory. An element whose destination address is null is passed over.
uint32_t IndexedMeshDefinitionOld::BuildChunkFromConfig(const GeometryConfigData& description, uint32_t i) {
  const uint32_t vertices = description.GetNumVertices(i);
  const uint32_t indices = description.GetNumIndices(i);
  const uint32_t faceNormals = description.GetNumFaceNormals(i);
  const uint32_t sets = description.GetNumTextureSets(i);
  const uint32_t influences = description.GetMaxInfluences(i);
  // The choice rests on mesh-wide limits, not on this chunk's own influences. The flag is only
  // turned on here, so later chunks keep it.
  if (OldMeshChunkHint::HardwareSkinning(buildFlags_, maxVertexWeights_, maxChunkMatrices_, hardwareMatrixLimit_,
                                         displayHasVertexPrograms_))
    hardwareSkinning_ = true;
  // Trimming to i and adding one puts this chunk's empty name at exactly index i.
  chunkNames_.resize(i);
  chunkNames_.push_back(PString(""));
  // A triangle list takes three indices a face, so 36 indices give 12 faces.
  const uint32_t result = CreateChunk(i, vertices, indices / 3, indices, faceNormals, Material::GT_TRIANGLE_LIST,
                                      influences, influences, maxChunkMatrices_, sets);
  if (result != RES_MESH_OK) return result;
  GeometryChunk& chunk = *chunks_[i];
  if (hardwareSkinning_ && influences > 0) ResetHardwareWeights(chunk, influences);

  StridedDestination at;
  if ((at = ChunkItem::Of(chunk, VIT_POSITION).Destination()).address) description.GetPositions(i, at);
  // Item numbers follow on from VIT_TEXTURE0, so set 2 fills VIT_TEXTURE0 + 2; sets past the
  // eighth are not copied.
  for (uint32_t k = 0; k < sets && k < 8; ++k)
    if ((at = ChunkItem::Of(chunk, VIT_TEXTURE0 + static_cast<int>(k)).Destination()).address) description.GetTextureCoordinates(i, k, at);
  if (indices) description.GetIndices(i, chunk.GetIndexArray());
  if ((at = ChunkItem::Of(chunk, VIT_NORMAL).Destination()).address) description.GetNormals(i, at);
  // The last argument tells the two colour items apart: true for VIT_COLOR0, false for VIT_COLOR1.
  if ((at = ChunkItem::Of(chunk, VIT_COLOR0).Destination()).address) description.GetColours(i, at, defaultColour_, true);
  if ((at = ChunkItem::Of(chunk, VIT_COLOR1).Destination()).address) description.GetColours(i, at, defaultColour_, false);
  if (faceNormals && chunk.GetFaceNormalArray()) description.GetFaceNormals(i, &chunk.GetFaceNormalArray()->x);
  chunk.SetVertexDataDirty(true, 0, -2);
  return RES_MESH_OK;
}

// Bones keep the description's order and name their parent by text, so a parent may come later in
// the list than its child.
uint32_t IndexedMeshDefinitionOld::BuildBonesFromConfig(const GeometryConfigData& description) {
  bones_.clear();
  const uint32_t n = description.GetNumBones();
  bones_.resize(n);
  for (uint32_t b = 0; b < n; ++b) {
    InfluenceDefinition& bone = bones_[b];
    const PString name = description.GetBoneName(b), parent = description.GetBoneParentName(b);
    bone.name = String(name.Text() ? name.Text() : "");
    bone.parentName = String(parent.Text() ? parent.Text() : "");
    bone.position = description.GetBonePosition(b);
    description.GetBoneOrientation(b).ToMatrix3(bone.rotation);
    for (uint32_t k = 0; k < description.GetNumBoneChunks(b); ++k) {
      const uint32_t count = description.GetNumBoneInfluences(b, k);
      // A bone gets one entry for each chunk it influences: counts of 4, 0 and 2 over three chunks
      // give two entries.
      if (count == 0) continue;
      std::vector<GeometryConfigData::BoneInfluence> read(count);
      description.GetBoneInfluences(b, k, read.data());
      InfluenceDefinition::Entry entry;
      entry.chunk = description.GetBoneChunk(b, k);
      entry.influences.reserve(count);
      for (const GeometryConfigData::BoneInfluence& r : read)
        entry.influences.push_back(InfluenceRecord{r.vertex, r.weight, Vector3(r.offset[0], r.offset[1], r.offset[2])});
      bone.Entries().push_back(std::move(entry));
    }
  }
  return RES_MESH_OK;
}

uint32_t IndexedMeshDefinitionOld::BuildAttachmentsFromConfig(const GeometryConfigData& description) {
  attachments_.clear();
  for (uint32_t a = 0; a < description.GetNumAttachments(); ++a) {
    Attachment point;
    const PString name = description.GetAttachmentName(a);
    // A name without text is stored as an empty string, so readers of the list need no null check.
    point.name = name.Text() ? name : PString("");
    description.GetAttachmentOrientation(a).ToMatrix3(point.rotation);
    point.position = description.GetAttachmentPosition(a);
    attachments_.push_back(point);
  }
  return RES_MESH_OK;
}

}  // namespace Brov
