// Turning a loaded definition into render objects: mesh options, skinning choice, materials
// and chunks, the bulk data read by offset, bone weights and the influence mesh.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "brov/base/ArrayReserve.h"
#include "brov/base/ConfigData.h"
#include "brov/base/ConfigParser.h"
#include "brov/base/Exception.h"
#include "brov/base/files/FilePath.h"
#include "brov/base/KeyedHash.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/MaterialConfig.h"
#include "brov/gfx/MaterialSpec.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/gfx/VertexElement.h"
#include "brov/load/Resource.h"
#include "brov/load/ResourceDatabase.h"
#include "brov/model/ChunkItem.h"
#include "brov/model/GeometryBaseResource.h"
#include "brov/model/IndexedMeshDefinition.h"
#include "brov/model/InfluenceMesh.h"
#include "brov/model/MeshMaterialMaker.h"
#include "brov/model/ParticleBone.h"

namespace Brov {

namespace {

// Shared by all definitions. Zero means not yet known, so a capacity that really comes out as 0 is
// worked out again at the next call.
std::atomic<uint32_t> g_paletteCapacity{0};

// The palette slot a weight-index byte can name below the free mark 254.
constexpr uint32_t kMaxPaletteSlots = 84;
// Marks the place after the last used one while FillSkinWeights adds bones to a vertex. Index
// bytes are three times the slot, so slot 84 gives 252 and stays below the mark, while slot 85
// would give 255.
constexpr uint8_t kFree = 254;

// Tells whether a stored layout already carries bone indices as one four-byte item. FillChunk then
// leaves the weights as read instead of having FillSkinWeights rebuild them.
bool HasPackedWeightIndex(const GeometryStreamLayout& layout) {
  for (uint32_t s = 0; s < layout.Count(); ++s)
    for (uint32_t i = 0; i < layout[s].items.Count(); ++i) {
      const GeometryStreamType::Item& item = layout[s].items[i];
      if (item.name.Text() && std::strcmp(item.name.Text(), "WeightIndex") == 0 && item.dataType == DVIDT_UBYTE4 &&
          item.components == 1)
        return true;
    }
  return false;
}

// A null text is taken as empty, because building a std::string from a null pointer is undefined.
PString Concat(const PString& a, const char* b, const char* c = "") {
  std::string text = a.Text() ? a.Text() : "";
  text += b;
  text += c;
  return PString(text.c_str());
}

}  // namespace

uint32_t IndexedMeshDefinition::GetPaletteCapacity() { return g_paletteCapacity.load(); }

// Back at zero, the next ComputePaletteCapacity asks its display again.
void IndexedMeshDefinition::ResetPaletteCapacityForTests() { g_paletteCapacity.store(0); }

uint32_t IndexedMeshDefinition::ComputePaletteCapacity(Display* display) {
  // The display is asked only while no capacity is stored, so the first display giving a nonzero
  // result decides for the later ones. Without a display, or without hardware vertex processing,
  // the stored value is returned unchanged.
  if (g_paletteCapacity.load() == 0 && display && display->HasCapability(Display::D_HW_VERTEX_PROCESSING)) {
    int constants = 0;
    if (DisplayProgramCapabilities* caps = display->GetProgramCapabilities(0)) {
      constants = caps->GetValue(0);
      caps->Release();
    }
    // Three constant registers per matrix after the 20 the programs keep for themselves; a
    // weight-index byte names at most slot 84 below its free mark.
    const uint32_t capacity = constants < 20 ? 0 : std::min<uint32_t>(uint32_t(constants - 20) / 3, kMaxPaletteSlots);
    // With 256 constants, 236 / 3 gives 78 matrices; with 300 the quotient is 93 and the cap
    // brings it down to 84.
    g_paletteCapacity.store(capacity);
  }
  return g_paletteCapacity.load();
}

uint32_t IndexedMeshDefinition::Prepare(RenderKernel* kernel) {
  return Prepare(kernel ? kernel->GetDisplay() : nullptr, MeshMaterialMaker::Get());
}

// The order matters. display_ is set before the options are read because material extensions are
// checked against it, and both the palette capacity and the build flags must be in place before
// BuildHint uses them. CreateChunks comes last, with the finished hint and the material values the
// options file may have changed.
uint32_t IndexedMeshDefinition::Prepare(Display* display, MeshMaterialMaker* maker) {
  display_ = display;
  maker_ = maker;
  ComputePaletteCapacity(display);
  const uint32_t options = ReadMeshOptions();
  if (options != RES_MESH_OK) return options;
  BuildHint(display);
  if (!CreateChunks(display, maker, geometry_, hint_)) return RES_FAIL_CHUNK_CREATE;
  return RES_MESH_OK;
}

uint32_t IndexedMeshDefinition::ReadMeshOptions() {
  File::Path name(path_.Text());
  name.SetExt("mesh.txt");
  const String path = FileNameOf(name.Text());
  ConfigParser parser;
  const uint32_t parsed = parser.Parse(path.Text()).Code();
  // The options file is optional, so one that cannot be opened counts as success. One that opens
  // but does not parse, or has no root, fails the preparation.
  if (parsed == ConfigParser::RES_FILE_OPEN_ERROR) return RES_MESH_OK;
  if (parsed != 0 || !parser.GetRoot()) return RES_FILE_FORMAT_ERROR;
  buildFlags_.ReadMeshSection(parser.GetRoot()->Find(PString("Mesh")));
  ApplyMaterialOptions(*parser.GetRoot());
  return RES_MESH_OK;
}

void IndexedMeshDefinition::ApplyMaterialOptions(const ConfigData& root) {
  const PString materialKey("Material");
  const PString extensionKey("Extension");
  const MaterialConfig config;
  // The records not yet configured, by name (names are interned: one node per text), each
  // name's in record order: entry after entry takes the next of its name.
  struct Waiting {
    std::vector<MaterialRecord*> records;
    size_t next = 0;
  };
  std::unordered_map<const void*, Waiting> waiting;
  // The lists are filled before any entry is applied, so a record renamed by its entry does not
  // turn up under its new name in this pass. Unnamed records and those already configured are left
  // out.
  for (uint32_t m = 0; m < materials_.Count(); ++m)
    if (!materials_[m]->configured && materials_[m]->name.Length() != 0)
      waiting[materials_[m]->name.GetNode()].records.push_back(materials_[m]);
  std::vector<const ConfigData*> entries, extensions;
  root.FindAll(materialKey, entries);
  for (const ConfigData* entryNode : entries) {
    const ConfigData& entry = *entryNode;
    PString name;
    entry >> name;
    // Each record is configured by the first entry naming it; later entries of the same name
    // go to later records of that name, or nowhere. Only this loop configures a record, and
    // only the one it takes, so the next of a name is the first of that name not configured.
    MaterialRecord* record = nullptr;
    // With records A, B, A and three entries named A, the first entry takes record 0, the second
    // record 2, and the third finds none left and is skipped.
    if (name.Length() != 0) {
      auto found = waiting.find(name.GetNode());
      if (found != waiting.end() && found->second.next < found->second.records.size())
        record = found->second.records[found->second.next++];
    }
    if (!record) continue;
    ApplyMaterialSpec(config, entry, *record);
    entry.FindAll(extensionKey, extensions);
    // Extensions are applied after the entry itself so that their values override it. The first
    // one the display supports ends the search, so their order in the file is their order of
    // preference; without a display none is applied.
    for (const ConfigData* extensionNode : extensions) {
      const ConfigData& extension = *extensionNode;
      PString wanted;
      extension >> wanted;
      if (wanted.Length() == 0 || !display_ || !display_->CheckExtensionString(wanted)) continue;
      ApplyMaterialSpec(config, extension, *record);
      break;
    }
    // Keeps a later call from configuring this record a second time.
    record->configured = true;
  }
}

// Only what the node gives is written, and the rest of the record keeps its values. This is what
// lets an extension be laid over an entry that has already been applied.
void IndexedMeshDefinition::ApplyMaterialSpec(const MaterialConfig& config, const ConfigData& node,
                                              MaterialRecord& record) const {
  std::unique_ptr<MaterialSpec> settings(config.ExtractMaterialSpec(node));
  if (!settings) return;
  // The node's own text names the record (or the extension); "Rename" gives the new name.
  if (settings->rename.Length() != 0) record.name = settings->rename;
  if (settings->given[MaterialSpec::GIVEN_AMBIENT]) record.ambient = settings->ambient;
  if (settings->given[MaterialSpec::GIVEN_DIFFUSE]) record.diffuse = settings->diffuse;
  if (settings->given[MaterialSpec::GIVEN_SPECULAR]) record.specular = settings->specular;
  if (settings->given[MaterialSpec::GIVEN_EMISSIVE]) record.emissive = settings->emissive;
  if (settings->given[MaterialSpec::GIVEN_SHININESS]) record.shininess = settings->shininess;
  if (settings->given[MaterialSpec::GIVEN_OPACITY]) record.opacity = settings->opacity;
  if (settings->given[MaterialSpec::GIVEN_TWO_SIDED]) record.twoSided = settings->twoSided;
  // A given map replaces the file of the record's first texture of its type, or is added; a
  // given property the value of the record's first property of its name, or is added. A file
  // may give any number of either, so the first of each type and name is kept in a map beside
  // the record's list (by index: the list may move as it grows).
  if (settings->textures.Count() != 0) {
    // Makes room for the case where each given texture is added, so the list need not grow step by
    // step.
    ReserveMore(record.textures, settings->textures.Count());
    std::unordered_map<uint32_t, uint32_t, KeyedStdHash> firstOfType;
    // emplace leaves an existing key alone, so when a type occurs twice the lower index stays in
    // the map.
    for (uint32_t k = 0; k < record.textures.Count(); ++k) firstOfType.emplace(record.textures[k].mapType, k);
    for (uint32_t t = 0; t < settings->textures.Count(); ++t) {
      const Material::TextureDef& def = settings->textures[t];
      String file(def.name.Text() ? def.name.Text() : "");
      // Only a non-empty name is converted, and only when there is an owner to convert it.
      if (owner_ && def.name.Length() != 0) owner_->ConvertResourceName(file);
      const uint32_t mapType = static_cast<uint32_t>(def.type);
      const auto same = firstOfType.find(mapType);
      if (same != firstOfType.end()) {
        // Just the file changes; the amount of the existing texture is kept, even if the settings
        // give another.
        record.textures[same->second].fileName = PString(file.Text());
      } else {
        TextureEntry entry;
        entry.mapType = mapType;
        entry.fileName = PString(file.Text());
        entry.amount = def.value;
        record.textures.Add(entry);
        // The added entry is entered in the map too, so a second texture of the same type in these
        // settings replaces its file instead of being added again.
        firstOfType.emplace(mapType, record.textures.Count() - 1);
      }
    }
  }
  if (settings->properties.Count() != 0) {
    // Names are interned: a name is its node, and every empty name is one name.
    const auto key = [](const PString& name) -> const void* { return name.Length() == 0 ? nullptr : name.GetNode(); };
    ReserveMore(record.properties, settings->properties.Count());
    std::unordered_map<const void*, uint32_t> firstOfName;
    // As with the textures, the first property of a name is the one that gets a new value.
    for (uint32_t k = 0; k < record.properties.Count(); ++k) firstOfName.emplace(key(record.properties[k].name), k);
    for (uint32_t p = 0; p < settings->properties.Count(); ++p) {
      const Material::Property& given = settings->properties[p];
      const auto same = firstOfName.find(key(given.name));
      if (same != firstOfName.end()) {
        record.properties[same->second].value = given.value;
      } else {
        record.properties.Add(Property{given.name, given.value});
        firstOfName.emplace(key(given.name), record.properties.Count() - 1);
      }
    }
  }
}

// hardwareSkinning_ is only switched on here, not cleared, and Finish later picks the kind of
// level setup by it.
void IndexedMeshDefinition::BuildHint(Display* display) {
  bool hardware = false;
  hint_ = MakeHint(display, maxVertexInfluences_, maxChunkBones_, hardware);
  if (hardware) hardwareSkinning_ = true;
}

// The hint starts from processor skinning and moves to hardware only if each condition holds. With
// a capacity of 78, four influences and 30 bones go to the hardware; five influences, or 79 bones,
// stay on the processor.
GeometryChunkCreateHint IndexedMeshDefinition::MakeHint(Display* display, uint32_t maxInfluences, uint32_t maxBones,
                                                        bool& hardware) const {
  StandardChunkHint hint;
  if (buildFlags_.dynamicVertexSet) hint.vertexUsage = buildFlags_.dynamicVertex;
  if (buildFlags_.dynamicIndexSet) hint.indexUsage = buildFlags_.dynamicIndex;
  if (buildFlags_.softwareLightingSet && buildFlags_.softwareLighting) hint.options |= GeometryChunkCreateHint::kVertexColours;
  hint.options |= GeometryChunkCreateHint::kProcessorSkinning;
  const bool forcedSoftware = buildFlags_.softwareAnimationSet && buildFlags_.softwareAnimation;
  hardware = false;
  // A mesh without influences fails the lower bound and so does not count as hardware skinned.
  // GetPaletteCapacity only reads the stored value, so ComputePaletteCapacity has to run earlier.
  if (!forcedSoftware && display && display->HasCapability(Display::D_HW_VERTEX_PROCESSING) && maxInfluences >= 1 &&
      maxInfluences <= 4 && maxBones <= GetPaletteCapacity()) {
    hint.options &= uint8_t(~GeometryChunkCreateHint::kProcessorSkinning);
    hardware = true;
  }
  // When the flag is not set, the choice that StandardChunkHint starts with stands.
  if (buildFlags_.hardwareAnimationFloatPrecisionSet) {
    if (buildFlags_.hardwareAnimationFloatPrecision)
      hint.options |= GeometryChunkCreateHint::kFloatWeights;
    else
      hint.options &= uint8_t(~GeometryChunkCreateHint::kFloatWeights);
  }
  // The definition's hint is for a rigid chunk; CreateChunks adds the skinned bit for the blocks
  // that have bones.
  hint.options &= uint8_t(~GeometryChunkCreateHint::kSkinned);
  hint.weights = static_cast<int32_t>(maxInfluences);
  hint.bones = static_cast<int32_t>(maxBones);
  hint.last = 0;
  return hint;
}

// Stops at the first failure and returns false, with the blocks before it already holding their
// chunks. Materials are made on demand, so records that no block uses are not created here.
bool IndexedMeshDefinition::CreateChunks(Display* display, MeshMaterialMaker* maker,
                                         Array<LoadGeometryData*, 13>& list, const GeometryChunkCreateHint& hint) {
  for (uint32_t i = 0; i < list.Count(); ++i) {
    LoadGeometryData& block = *list[i];
    // The index must name a loaded record before it is used on the list.
    if (block.materialIndex >= materials_.Count()) return false;
    MaterialRecord& record = *materials_[block.materialIndex];
    if (!CreateMaterial(maker, record)) return false;
    // Each block starts from the definition's hint: a rigid block after a skinned one must
    // not be made skinned.
    GeometryChunkCreateHint blockHint = hint;
    if (block.boneCount > 0) {
      blockHint.options |= GeometryChunkCreateHint::kSkinned;
      blockHint.weights = static_cast<int32_t>(block.maxInfluences);
      blockHint.bones = static_cast<int32_t>(block.boneCount);
      // A chunk skinned on the processor needs the per-bone vertex lists, and this flag makes
      // Finish read them.
      if (blockHint.options & GeometryChunkCreateHint::kProcessorSkinning) block.needsInfluenceData = true;
    }
    blockHint.last = static_cast<int32_t>(block.hintValue);
    GeometryChunk* chunk =
        maker->CreateGeometryChunk(&*record.material, block.vertexCount, block.primitiveCount, block.indexCount,
                                   block.faceNormalCount, block.geometryType, blockHint);
    if (!chunk) return false;
    // The block takes the chunk before the vertex type is resolved, so it still holds the chunk if
    // that step fails.
    block.chunk.Attach(chunk);
    if (!chunk->ResolveVertexType(display)) return false;
  }
  return true;
}

bool IndexedMeshDefinition::CreateMaterial(MeshMaterialMaker* maker, MaterialRecord& record) {
  // Blocks that share a record also share its material: the first one creates it and the others
  // return here.
  if (record.material.IsValid()) return true;
  if (!maker) return false;
  Material* material = maker->FindOrCreate(record.name);
  if (!material) {
    auto* resource = dynamic_cast<GeometryBaseResource*>(owner_);
    if (!resource) return false;
    // The name is noted even when the load then fails, so the resource can tell which materials
    // were missing.
    resource->missingMaterials.Add(record.name);
    if (!resource->allowMissingMaterials) return false;
    PString base, decoration;
    maker->SplitDecoratedName(record.name, base, decoration);
    const PString fallback = Concat(base, "m.", maker->DefaultDecoration().Text() ? maker->DefaultDecoration().Text() : "");
    material = maker->FindOrCreate(fallback);
    if (!material) return false;
    maker->SetRequestName(material, record.name);
  }
  if (owner_) {
    maker->SetResourcePriority(material, owner_->GetPriority());
    for (uint32_t t = 0; t < record.textures.Count(); ++t) {
      const TextureEntry& texture = record.textures[t];
      const uint32_t answer =
          maker->SetTexture(material, texture.mapType, owner_->GetDatabase(), texture.fileName, texture.amount);
      // The answers 0 and 2 let the loop go on to the next texture; any other makes it give up
      // this material.
      if (answer == 0 || answer == 2) continue;
      // The material refuses the texture: the untextured kind of the same base stands in.
      material->Release();
      PString base, decoration;
      maker->SplitDecoratedName(record.name, base, decoration);
      material = maker->FindOrCreate(Concat(base, "m.notex"));
      if (!material) return false;
      maker->SetCreationType(material, decoration);
      maker->SetRequestName(material, record.name);
      break;
    }
  }
  // Starting from the material's present values keeps whatever the assignments below do not
  // replace.
  DisplayMaterial colours = material->GetDisplayMaterial();
  colours.ambient = record.ambient;
  colours.diffuse = record.diffuse;
  colours.specular = record.specular;
  colours.emissive = record.emissive;
  colours.power = record.shininess;
  material->SetDisplayMaterialProperties(colours);
  maker->SetTwoSided(material, record.twoSided);
  maker->SetOpacity(material, record.opacity);
  for (uint32_t p = 0; p < record.properties.Count(); ++p)
    maker->AddProperty(material, record.properties[p].name, record.properties[p].value);
  // The record gets the material only at the end, so after a failure above it is still empty and a
  // later call tries again.
  record.material.Attach(material);
  return true;
}

// Works on chunks_, which CollectChunks fills during Finish; before that the loop finds nothing to
// do.
void IndexedMeshDefinition::PrepareForDisplay(Display* display) {
  if (!display) return;
  for (uint32_t i = 0; i < chunks_.Count(); ++i)
    if (chunks_[i].IsValid()) chunks_[i]->CreateStaticBuffers(display, true);
}

// All chunks are filled first, because FillChunk decides the two flags that the second loop reads.
// The file must stay open until the influences are read, and is closed after the chunks are
// collected. A failure returns early, before CloseFile is reached.
uint32_t IndexedMeshDefinition::Finish() {
  for (uint32_t i = 0; i < geometry_.Count(); ++i)
    if (!FillChunk(*geometry_[i])) return RES_FILE_FORMAT_ERROR;
  for (uint32_t i = 0; i < geometry_.Count(); ++i) {
    LoadGeometryData& block = *geometry_[i];
    if (!block.needsInfluenceData) continue;
    if (ReadInfluences(block) != RES_MESH_OK) return RES_FILE_FORMAT_ERROR;
    if (block.needsWeightFill && !FillSkinWeights(block)) return RES_FILE_FORMAT_ERROR;
  }
  CollectChunks();
  CloseFile();
  // A mesh without bones is complete at this point and gets no influence mesh.
  if (maxChunkBones_ == 0) return RES_MESH_OK;
  if (!BuildInfluenceMesh(1)) return RES_FILE_FORMAT_ERROR;
  // With an empty bone list BuildInfluenceMesh succeeds without making a mesh, and both setups
  // return false when there is none. A file that claims chunk bones but lists no bones therefore
  // fails here.
  const bool level = hardwareSkinning_ ? SetupHardwareLevel(0, geometry_) : SetupSoftwareLevel(0, geometry_);
  return level ? RES_MESH_OK : RES_FILE_FORMAT_ERROR;
}

// Entry i of both lists comes from block i, so a chunk and its material are found by the same
// index. A block whose material index is out of range still gets an entry, left empty, to keep the
// lists in step.
void IndexedMeshDefinition::CollectChunks() {
  chunks_.Reallocate(geometry_.Count());
  chunkMaterials_.Reallocate(geometry_.Count());
  for (uint32_t i = 0; i < geometry_.Count(); ++i) {
    LoadGeometryData& block = *geometry_[i];
    chunks_.Append() = block.chunk;
    AutoReference<Material>& material = chunkMaterials_.Append();
    if (block.materialIndex < materials_.Count()) material = materials_[block.materialIndex]->material;
  }
}

// Fills one chunk from the file: indices first, then vertices, then the optional face normals and
// neighbours. The chunk must already exist from CreateChunks and the file must be open.
bool IndexedMeshDefinition::FillChunk(LoadGeometryData& block) {
  if (!block.chunk.IsValid() || !file_.IsOpen()) return false;
  GeometryChunk& chunk = *block.chunk;
  auto readAt = [&](uint32_t offset, void* out, uint64_t bytes) {
    if (bytes == 0) return true;
    // The sum is done in 64 bits, so an offset of 0xFFFFFFF0 plus 32 bytes is seen to pass the end
    // instead of wrapping round to 16.
    if (bytes > 0xFFFFFFFFu || uint64_t(offset) + bytes > endPosition_) return false;
    file_.Seek(static_cast<long>(offset), FileSeekBegin);
    // The position is read back after the seek, so data from the wrong place is not taken for the
    // block's.
    return file_.Tell() == offset && file_.Read(out, 1, static_cast<uint32_t>(bytes)) == 1;
  };
  // File exceptions from anywhere in the block are turned into the same false that the other
  // failures give.
  try {
    uint32_t chosen = 0;
    bool exact = false;
    // The chunk picks one of the layouts stored in the file. exact decides between reading
    // straight into its streams and reading into buffers that LoadChunkData takes over from.
    if (!chunk.GetLoadChunkDataType(block.layouts, chosen, exact)) return false;
    if (chosen >= block.layoutOffsets.Count()) return false;
    const GeometryStreamLayout& layout = block.layouts[chosen];
    const Array<uint32_t, 4>& offsets = block.layoutOffsets[chosen];

    // The chunk's own sizes are compared with the block's before any read, since the reads below
    // write as much as the block claims.
    if (chunk.GetMaxIndices() < block.indexCount || chunk.GetNumVertices() < block.vertexCount) return false;
    if (block.indexCount) {
      uint16_t* indices = chunk.GetIndexArray();
      if (!indices || !readAt(block.indexOffset, indices, uint64_t(block.indexCount) * 2)) return false;
      // Each index is checked once here, so no triangle can reach past the block's vertices. An
      // index equal to vertexCount is already too large.
      for (uint32_t i = 0; i < block.indexCount; ++i)
        if (indices[i] >= block.vertexCount) return false;
    }

    if (exact) {
      for (uint32_t s = 0; s < layout.Count(); ++s) {
        void* to = chunk.GetVertexData(0, static_cast<int>(s));
        // The streams are read as one run of bytes, which fits only if the stride in the file
        // equals that in memory.
        if (!to || chunk.GetVertexSize(static_cast<int>(s)) != layout[s].stride) return false;
        if (!readAt(offsets[s], to, uint64_t(layout[s].stride) * block.vertexCount)) return false;
      }
      // The data was written directly into the chunk's memory, so the chunk has to be told that it
      // changed.
      chunk.SetVertexDataDirty(true, 0, -2);
    } else {
      // The buffers own the bytes that pointers refers to and must live until LoadChunkData
      // returns.
      std::vector<std::vector<uint8_t>> buffers(layout.Count());
      std::vector<const void*> pointers(layout.Count());
      for (uint32_t s = 0; s < layout.Count(); ++s) {
        buffers[s].resize(size_t(layout[s].stride) * block.vertexCount);
        if (!readAt(offsets[s], buffers[s].data(), buffers[s].size())) return false;
        pointers[s] = buffers[s].data();
      }
      if (!chunk.LoadChunkData(layout, pointers.data())) return false;
    }

    if (block.boneCount > 0 && chunk.GetItemOffset(VIT_WEIGHTINDEX, 0) >= 0) {
      // A chunk with a weight index needs its indices and weights filled from the influence
      // records, unless the file's layout already has them packed. In that case both flags are
      // cleared, including the request CreateChunks may have made.
      block.needsInfluenceData = block.needsWeightFill = true;
      if (HasPackedWeightIndex(layout)) block.needsInfluenceData = block.needsWeightFill = false;
    }

    // Stored colours have red in the low byte; the display may want blue there.
    for (int item : {VIT_COLOR0, VIT_COLOR1}) {
      const ChunkItem colours = ChunkItem::Of(chunk, item);
      if (colours.base) Display::ConvertColorBytes(static_cast<int>(block.vertexCount), static_cast<int>(colours.stride), colours.base);
    }

    // The normals are read only if the chunk has room for exactly as many as the file holds. A
    // different count is passed over without failing the load; each normal takes 12 bytes.
    if (block.faceNormalCount && block.faceNormalCount == chunk.GetNumFaceNormals()) {
      if (!readAt(block.faceNormalOffset, chunk.GetFaceNormalArray(), uint64_t(block.faceNormalCount) * 12))
        return false;
    }
    // Neighbours follow the same rule, with one 12-byte record for each primitive of the chunk.
    if (block.neighborCount && block.neighborCount == chunk.GetNumPrimitives()) {
      AutoReferenceArray<GeometryChunk::FaceNeighbors> neighbours;
      neighbours.Reallocate(block.neighborCount);
      neighbours.SetCount(block.neighborCount);
      if (!readAt(block.neighborOffset, neighbours.Items(), uint64_t(block.neighborCount) * 12)) return false;
      chunk.SetFaceNeighborArray(neighbours);
    }
  } catch (const FileEx&) {
    return false;
  }
  return true;
}

// Works in three passes: each vertex gets a starting value, then the records are added bone by
// bone, and at the end byte weights are topped up to a sum of 255. boneIndices and influences run
// in parallel, so their sizes must agree with boneCount.
bool IndexedMeshDefinition::FillSkinWeights(LoadGeometryData& block) {
  if (block.boneCount != block.boneIndices.Count() || block.boneCount != block.influences.size()) return false;
  if (!block.chunk.IsValid()) return false;
  GeometryChunk& chunk = *block.chunk;
  // A chunk that takes no influence matrices, or has no weight index, has nothing to fill, which
  // is not an error.
  if (chunk.GetFlags() & GeometryChunk::kNoInfluenceMatrices) return true;
  const ChunkItem index = ChunkItem::Of(chunk, VIT_WEIGHTINDEX);
  if (!index.base) return true;
  const ChunkItem bytes = ChunkItem::Of(chunk, VIT_WEIGHTS4B);
  ChunkItem floats;
  uint32_t floatCount = 0;
  // The first float weight item found tells the number of weights per vertex by its distance from
  // VIT_WEIGHTS1: two steps on means three floats. If the chunk has byte weights too, those are
  // the ones filled.
  for (int item = VIT_WEIGHTS1; item <= VIT_WEIGHTS4 && !floats.base; ++item) {
    floats = ChunkItem::Of(chunk, item);
    floatCount = uint32_t(item - VIT_WEIGHTS1 + 1);
  }
  // The smaller count keeps the writes inside the chunk and bounds the vertex numbers accepted
  // from the records.
  const uint32_t vertices = std::min(block.vertexCount, chunk.GetNumVertices());

  for (uint32_t v = 0; v < vertices; ++v) {
    if (bytes.base) {
      // Vertices that no record names keep these starting values, which already add up to full
      // weight.
      const uint8_t init[4] = {0, 0, 0, 255};
      std::memcpy(bytes.At(v), init, 4);
    } else if (floats.base) {
      float init[4] = {1, 0, 0, 0};
      std::memcpy(floats.At(v), init, floatCount * sizeof(float));
    }
    std::memset(index.At(v), 0, 4);
  }

  for (uint32_t k = 0; k < block.boneCount; ++k) {
    const uint32_t bone = block.boneIndices[k];
    if (bone >= bones_.Count()) return false;
    // The slot is requested before the test for missing records, so a bone that moves no vertex of
    // the block still gets one.
    const int slot = chunk.AddInfluenceMatrix(static_cast<int>(bone));
    // The byte holds three times the slot, in step with three constant registers per matrix: slot
    // 5 is stored as 15.
    const uint8_t code = static_cast<uint8_t>(3 * slot);
    if (!block.influences[k]) continue;
    for (const InfluenceRecord& r : *block.influences[k]) {
      // Records naming a vertex past the block are passed over.
      if (r.vertex >= vertices) continue;
      uint8_t* ix = index.At(r.vertex);
      // A weight that is not a number counts as 0 (one outside [0, 1] is clamped as a byte),
      // so no undefined conversion reaches the weights.
      const float weight = std::isnan(r.weight) ? 0.0f : r.weight;
      // With room for a single weight no free mark is needed, and if several records name the
      // vertex the last one stays.
      if (floats.base && !bytes.base && floatCount == 1) {
        std::memcpy(floats.At(r.vertex), &weight, sizeof(float));
        ix[0] = code;
        ix[1] = ix[2] = ix[3] = 0;
        continue;
      }
      // The free mark shows where the next bone goes. The first record finds none and takes place
      // 0, leaving the bytes code, 254, 0, 0; the second finds the mark at 1 and moves it to 2.
      // Once place 3 is taken there is no mark left.
      const int place = ix[3] == kFree ? 3 : ix[2] == kFree ? 2 : ix[1] == kFree ? 1 : 0;
      ix[place] = code;
      if (place < 3) ix[place + 1] = kFree;
      if (place == 0) ix[2] = ix[3] = 0;
      if (bytes.base) {
        uint8_t* w = bytes.At(r.vertex);
        // The first record of a vertex clears the starting weights, or the 255 in the last byte
        // would count towards the sum.
        if (place == 0) w[1] = w[2] = w[3] = 0;
        // The conversion truncates, so 0.3 becomes 76.5 and is stored as 76. The last pass makes
        // up for what is lost this way.
        w[place] = static_cast<uint8_t>(std::clamp(weight * 255.0f, 0.0f, 255.0f));
      } else if (floats.base) {
        float* w = reinterpret_cast<float*>(floats.At(r.vertex));
        if (place == 0)
          for (uint32_t c = 1; c < floatCount; ++c) w[c] = 0;
        // A place past the item's last float keeps its index byte but stores no weight.
        if (static_cast<uint32_t>(place) < floatCount) w[place] = weight;
      }
    }
  }

  if (bytes.base) {
    for (uint32_t v = 0; v < vertices; ++v) {
      const uint8_t* ix = index.At(v);
      uint8_t* w = bytes.At(v);
      // The remaining free mark tells how many bones the vertex has. A vertex without records has
      // four zero index bytes and counts as 4, but its sum is already 255 and nothing is added.
      const int used = ix[1] == kFree ? 1 : ix[2] == kFree ? 2 : ix[3] == kFree ? 3 : 4;
      // A single bone gets the full weight whatever its record said.
      if (used == 1) {
        w[0] = 255;
        continue;
      }
      int sum = w[0] + w[1] + w[2] + w[3];
      // The missing units are handed out one at a time over the used places. Two weights of 0.5
      // are stored as 127 each, sum 254, and one turn makes them 128 and 127. A sum above 255 is
      // left as it is.
      for (int turn = 0; sum < 255; ++turn, ++sum) ++w[turn % used];
    }
  }
  chunk.SetVertexDataDirty(true, 0, -2);
  return true;
}

// Makes one record per bone, under the same index as in bones_, and replaces any earlier influence
// mesh. Names and rest poses come from the bones, the hierarchy from boneParents_.
bool IndexedMeshDefinition::BuildInfluenceMesh(uint32_t levelCount) {
  const uint32_t count = bones_.Count();
  if (count == 0) return true;
  delete influence_;
  influence_ = new InfluenceMesh;
  influence_->Allocate(count, levelCount);
  for (uint32_t i = 0; i < count; ++i) {
    InfluenceMesh::InfluenceBone& record = influence_->GetRecord(i);
    const ParticleBone* bone = bones_[i];
    record.name = bone->GetName();
    // A bone past the end of the parent list is treated as having no parent.
    const int32_t parent = i < boneParents_.Count() ? boneParents_[i] : -1;
    // A parent number outside the bone list is handled like a missing one, and the bone is set as
    // root.
    if (parent >= 0 && static_cast<uint32_t>(parent) < count) {
      record.parentName = bones_[static_cast<uint32_t>(parent)]->GetName();
      // The parent keeps a pointer to the child's record, so the records must not move in memory
      // after Allocate.
      influence_->GetRecord(static_cast<uint32_t>(parent)).children.push_back(&record);
    } else {
      influence_->SetRoot(i);
    }
    record.restPosition = bone->GetFramePosition();
    record.restOrientation = bone->GetFrameOrientation();
  }
  return true;
}

// Gives each influence record the chunks its bone moves, for skinning on the processor. level must
// exist in the records; Finish allocates one level and uses number 0.
bool IndexedMeshDefinition::SetupSoftwareLevel(uint32_t level, Array<LoadGeometryData*, 13>& list) {
  if (!influence_) return false;
  const uint32_t count = influence_->GetRecordCount();
  for (uint32_t r = 0; r < count; ++r) {
    InfluenceMesh::InfluenceBone& record = influence_->GetRecord(r);
    if (level >= record.levels.size()) return false;
    record.levels[level].hardware = false;
    // Emptying the lists first keeps a second setup of the same level from entering each chunk
    // twice.
    record.levels[level].chunks.clear();
  }
  for (uint32_t k = 0; k < list.Count(); ++k) {
    const LoadGeometryData& block = *list[k];
    for (uint32_t j = 0; j < block.boneIndices.Count(); ++j) {
      const uint32_t bone = block.boneIndices[j];
      if (bone >= count) return false;
      InfluenceMesh::ChunkInfluence item;
      // The chunk is named by its position in list. For geometry_ this is also its index in
      // chunks_, as CollectChunks keeps the order.
      item.chunk = k;
      // A bone whose records were not read is still added to the level, with no influences
      // attached.
      if (j < block.influences.size()) item.influences = block.influences[j];
      influence_->AddInfluence(bone, level, item);
    }
  }
  return true;
}

// For hardware skinning the bones are entered on the chunks themselves and no chunk lists are
// built in the records, which are only marked. The bones go in by the order of boneIndices, the
// same order FillSkinWeights uses.
bool IndexedMeshDefinition::SetupHardwareLevel(uint32_t level, Array<LoadGeometryData*, 13>& list) {
  if (!influence_) return false;
  const uint32_t count = influence_->GetRecordCount();
  for (uint32_t r = 0; r < count; ++r) {
    InfluenceMesh::InfluenceBone& record = influence_->GetRecord(r);
    if (level >= record.levels.size()) return false;
    record.levels[level].hardware = true;
  }
  for (uint32_t k = 0; k < list.Count(); ++k) {
    LoadGeometryData& block = *list[k];
    for (uint32_t j = 0; j < block.boneIndices.Count(); ++j) {
      // Bone numbers must name a record of the influence mesh. The test comes before the chunk is
      // touched, and a bad number fails the whole setup.
      if (block.boneIndices[j] >= count) return false;
      if (block.chunk.IsValid()) block.chunk->AddInfluenceMatrix(static_cast<int>(block.boneIndices[j]));
    }
  }
  return true;
}

}  // namespace Brov
