// The LOD text: a configuration text naming one mesh file per level and further meshes reached
// by name. Each file is loaded as its own definition, its skeleton merged into this one's
// influence mesh, and its chunks and materials kept as a level entry.
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "brov/base/ArrayReserve.h"
#include "brov/base/ConfigData.h"
#include "brov/base/ConfigParser.h"
#include "brov/base/files/FilePath.h"
#include "brov/base/KeyedHash.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/load/Resource.h"
#include "brov/load/ResourceDatabase.h"
#include "brov/model/IndexedMeshLODDefinition.h"
#include "brov/model/IndexedMeshTxtDefinition.h"
#include "brov/model/InfluenceMesh.h"
#include "brov/model/MeshMaterialMaker.h"
#include "brov/model/ParticleBone.h"

namespace Brov {

namespace {

// A "Mesh" value that names a level: only digits and dots (the empty text too).
bool IsDistance(const String& value) {
  for (const char* p = value.Text(); p && *p; ++p)
    if (!std::strchr("1234567890.", *p)) return false;
  return true;
}

std::string Lower(const char* text) {
  std::string out = text ? text : "";
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool Missing(const ConfigData& node) { return &node == &ConfigData::unknownItem; }

std::string Text(const PString& text) { return text.Text() ? text.Text() : ""; }

// The influence levels copied for distances repeating a file may hold this many times what the
// distinct files' levels hold plus the shortest entry's length for each entry of the text; a
// text asking for more is refused.
constexpr uint64_t kRepeatedLevelFactor = 8;
constexpr uint64_t kLeastEntryBytes = 26;

// A bone's names and rest pose, without its levels.
void CopyBoneRest(const InfluenceMesh::InfluenceBone& from, InfluenceMesh::InfluenceBone& to) {
  to.name = from.name;
  to.parentName = from.parentName;
  to.restPosition = from.restPosition;
  to.restOrientation = from.restOrientation;
}

}  // namespace

uint32_t IndexedMeshLODDefinition::LoadText(RenderKernel* kernel, const char* fileName) {
  UseKernel(kernel);
  return LoadTextWith(kernel, fileName);
}

uint32_t IndexedMeshLODDefinition::LoadText(Display* display, MeshMaterialMaker* maker, const char* fileName) {
  display_ = display;
  maker_ = maker;
  return LoadTextWith(nullptr, fileName);
}

uint32_t IndexedMeshLODDefinition::LoadTextWith(RenderKernel* kernel, const char* fileName) {
  path_ = String(fileName ? fileName : "");
  textPath_ = path_;
  const String file = FileNameOf(path_.Text());
  ConfigParser parser;
  const uint32_t parsed = parser.Parse(file.Text()).Code();
  if (parsed == 2 || parsed == 3 || parsed == 4) return parsed;
  if (parsed != 0) return RES_UNKNOWN;
  // Version 1.00 as its hundredths truncated, compared as a float: a version of any size or
  // not a number is simply another version.
  const float hundredths = parser.GetVersion() * 100.0f;
  if (!(hundredths >= 100.0f && hundredths < 101.0f)) return RES_FILE_VERSION_ERROR;
  if (!parser.GetRoot()) return RES_FILE_FORMAT_ERROR;
  return ReadLODText(kernel, *parser.GetRoot(), fileName);
}

uint32_t IndexedMeshLODDefinition::ReadLODText(RenderKernel* kernel, const ConfigData& root, const char* fileName) {
  UseKernel(kernel);
  if (fileName && !*textPath_.Text()) textPath_ = String(fileName);
  const PString meshKey("Mesh");
  const PString nameKey("Name");
  // The entries gathered in one pass: finding each by its number would walk the children
  // again for every entry.
  std::vector<const ConfigData*> entries;
  for (int c = 0;; ++c) {
    const ConfigData& child = root.Find(c);
    if (Missing(child)) break;
    if (child.Name() == meshKey) entries.push_back(&child);
  }
  const int count = static_cast<int>(entries.size());
  if (count <= 0) return RES_FILE_FORMAT_ERROR;
  levels_.Reallocate(static_cast<uint32_t>(count));
  namedMeshes_.Reallocate(static_cast<uint32_t>(count));
  distances_.Clear();
  ReserveMore(distances_, static_cast<uint32_t>(count));
  // The file each level entry was loaded from, by entry index, and each file's first level.
  std::vector<PString> loadedFrom;
  std::unordered_map<std::string, uint32_t, KeyedStdHash> firstLevelOf;
  uint64_t levelsRead = 0, levelsCopied = 0;

  // Levels, in increasing distance.
  int i = 0;
  float previous = 0.0f;
  for (; i < count; ++i) {
    const ConfigData& entry = *entries[size_t(i)];
    String value;
    entry >> value;
    if (!IsDistance(value)) break;
    float distance = 0.0f;
    entry >> distance;
    const ConfigData& nameNode = entry.Find(nameKey);
    if (Missing(nameNode)) return RES_FILE_FORMAT_ERROR;
    PString name;
    nameNode >> name;
    const bool first = distances_.Count() == 0;
    if (!first && buildFlags_.lodDistanceLimitSet && distance > buildFlags_.lodDistanceLimit) {
      previous = distance;
      continue;
    }
    if (!first && !(distance > previous)) return RES_FILE_FORMAT_ERROR;
    const auto earlier = firstLevelOf.find(Text(name));
    if (earlier != firstLevelOf.end()) {
      // Loaded once, shared by every distance that names it; its influence level is copied.
      levelsCopied += InfluenceLevelBytes(earlier->second);
      if (levelsCopied > kRepeatedLevelFactor * (levelsRead + kLeastEntryBytes * uint64_t(count)))
        return RES_FILE_FORMAT_ERROR;
      RepeatLevel(earlier->second);
    } else {
      const uint32_t loaded = LoadLevel(kernel, name.Text(), true);
      if (loaded != RES_MESH_OK) return loaded;
      firstLevelOf.emplace(Text(name), levels_.Count() - 1);
      levelsRead += InfluenceLevelBytes(levels_.Count() - 1);
    }
    loadedFrom.push_back(name);
    distances_.Add(distance);
    previous = distance;
  }
  if (distances_.Count() == 0) return RES_FILE_FORMAT_ERROR;

  // Meshes reached by name; each name once.
  std::unordered_set<std::string, KeyedStdHash> meshNames;
  for (; i < count; ++i) {
    const ConfigData& entry = *entries[size_t(i)];
    String value;
    entry >> value;
    if (IsDistance(value)) return RES_FILE_FORMAT_ERROR;
    const PString meshName(Lower(value.Text()).c_str());
    if (!meshNames.insert(Text(meshName)).second) return RES_FILE_FORMAT_ERROR;
    bool animated = false;
    entry.Find(PString("Animated")) >> animated;
    const ConfigData& nameNode = entry.Find(nameKey);
    if (Missing(nameNode)) return RES_FILE_FORMAT_ERROR;
    PString file;
    nameNode >> file;
    uint32_t index = 0;
    const auto earlier = firstLevelOf.find(Text(file));
    if (earlier != firstLevelOf.end()) {
      index = earlier->second;
    } else {
      const uint32_t loaded = LoadLevel(kernel, file.Text(), false);
      if (loaded != RES_MESH_OK) return loaded;
      loadedFrom.push_back(file);
      index = levels_.Count() - 1;
      firstLevelOf.emplace(Text(file), index);
    }
    NamedMesh& named = namedMeshes_.Append();
    named.name = meshName;
    named.levelIndex = index;
    named.animated = animated;
  }

  calcPoint_ = 0;
  offset_ = 0.0f;
  multiplier_ = 1.0f;
  animationCutOff_ = 0.0f;
  root.Find(PString("Offset")) >> offset_;
  root.Find(PString("Multiplier")) >> multiplier_;
  root.Find(PString("AnimationCutOff")) >> animationCutOff_;
  const ConfigData& calcPoint = root.Find(PString("CalcPoint"));
  if (!Missing(calcPoint)) {
    String text;
    calcPoint >> text;
    const std::string point = Lower(text.Text());
    calcPoint_ = point == "near" ? 1 : point == "far" ? 2 : 0;
  }

  const Level& last = levels_[distances_.Count() - 1];
  chunks_ = last.chunks;
  chunkMaterials_ = last.materials;
  if (influence_) influence_->LinkHierarchy();
  return RES_MESH_OK;
}

bool IndexedMeshLODDefinition::ResolveLevelName(const char* name, String& path) const {
  if (!name || !*name) return false;
  File::Path checked;
  if (owner_ && owner_->GetDatabase()) {
    // Beside the owner's file, inside its database: a name that climbs above the database's
    // root is refused here as well as by the database.
    String converted(name);
    owner_->ConvertResourceName(converted);
    const char* relative = converted.Text();
    if (relative && (*relative == '/' || *relative == '\\')) ++relative;
    if (!File::Path::JoinUnder(checked, "root", relative)) return false;
    path = converted;
    return true;
  }
  // No database: the file lies under the LOD text's own folder.
  File::Path folder(textPath_.Text());
  folder.DelName(true);
  if (folder.IsEmpty()) folder = ".";
  if (!File::Path::JoinUnder(checked, folder.Text(), name)) return false;
  path = String(checked.Text());
  return true;
}

uint32_t IndexedMeshLODDefinition::LoadLevel(RenderKernel* kernel, const char* name, bool level) {
  String path;
  if (!ResolveLevelName(name, path)) return RES_FILE_FORMAT_ERROR;
  IndexedMeshDefinition* sub = LoadLevelMesh(kernel, path.Text());
  if (!sub) return RES_FILE_FORMAT_ERROR;
  if (level) {
    position_ = sub->GetPosition();
    orientation_ = sub->GetOrientation();
    bounds_ = sub->GetBounds();
    // The file's bone list, when there is one, belongs to the tree being replaced.
    for (uint32_t b = 0; b < bones_.Count(); ++b)
      if (bones_[b] != rootBone_ && !bones_[b]->GetParent()) delete bones_[b];
    bones_.Clear();
    boneParents_.Clear();
    delete rootBone_;
    rootBone_ = sub->GetRootBone() ? static_cast<ParticleBone*>(sub->GetRootBone()->CreateInstance()) : nullptr;
    referencePoints_.Clear();
    const Array<ReferencePoint, 8>& points = sub->GetReferencePoints();
    ReserveMore(referencePoints_, points.Count());
    for (uint32_t p = 0; p < points.Count(); ++p) referencePoints_.Add(points[p]);
  }
  if (!MergeSkeleton(levels_.Count(), *sub)) {
    delete sub;
    return RES_FILE_FORMAT_ERROR;
  }
  Level& entry = levels_.Append();
  entry.chunkCount = sub->GetChunks().Count();
  entry.chunks = sub->GetChunks();
  entry.materials = sub->GetChunkMaterials();
  delete sub;
  return RES_MESH_OK;
}

uint64_t IndexedMeshLODDefinition::InfluenceLevelBytes(uint32_t level) const {
  uint64_t bytes = 0;
  if (influence_)
    for (uint32_t r = 0; r < influence_->GetRecordCount(); ++r) {
      const InfluenceMesh::InfluenceBone& bone = influence_->GetRecord(r);
      bytes += sizeof(InfluenceMesh::InfluenceLevel);
      if (level < bone.levels.size()) bytes += bone.levels[level].chunks.size() * sizeof(InfluenceMesh::ChunkInfluence);
    }
  return bytes;
}

void IndexedMeshLODDefinition::RepeatLevel(uint32_t level) {
  const Level shared = levels_[level];
  // Each record's new level shares the influence arrays of the repeated one.
  if (influence_)
    for (uint32_t r = 0; r < influence_->GetRecordCount(); ++r) {
      InfluenceMesh::InfluenceBone& bone = influence_->GetRecord(r);
      if (level < bone.levels.size() && bone.levels.size() == levels_.Count()) {
        const InfluenceMesh::InfluenceLevel repeated = bone.levels[level];
        bone.levels.push_back(repeated);
      }
    }
  levels_.Append() = shared;
}

IndexedMeshDefinition* IndexedMeshLODDefinition::LoadLevelMesh(RenderKernel* kernel, const char* fileName) {
  UseKernel(kernel);
  const File::Path name(fileName ? fileName : "");
  if (name.IsExt("imtxt")) {
    auto* sub = new IndexedMeshTxtDefinition(owner_);
    sub->SetBuildFlags(buildFlags_, false);
    if (sub->LoadText(display_, maker_, fileName) != RES_MESH_OK) {
      delete sub;
      return nullptr;
    }
    return sub;
  }
  auto* sub = new IndexedMeshDefinition(owner_);
  uint32_t r = sub->Load(fileName);
  if (r == RES_MESH_OK) {
    sub->SetBuildFlags(buildFlags_, false);
    r = sub->Prepare(display_, maker_);
  }
  if (r == RES_MESH_OK) r = sub->Finish();
  if (r != RES_MESH_OK) {
    delete sub;
    return nullptr;
  }
  return sub;
}

bool IndexedMeshLODDefinition::MergeSkeleton(uint32_t levelIndex, IndexedMeshDefinition& sub) {
  const InfluenceMesh* theirs = sub.GetInfluence();
  if (theirs && !influence_) {
    influence_ = new InfluenceMesh;
    influence_->Allocate(theirs->GetRecordCount(), levelIndex + 1);
    for (uint32_t r = 0; r < theirs->GetRecordCount(); ++r) {
      const InfluenceMesh::InfluenceBone& from = theirs->GetRecord(r);
      InfluenceMesh::InfluenceBone& to = influence_->GetRecord(r);
      CopyBoneRest(from, to);
      for (InfluenceMesh::InfluenceLevel& slot : to.levels) slot.hardware = true;
    }
  } else if (theirs) {
    if (influence_->GetRecordCount() > 0 && influence_->GetRecord(0).levels.size() != levelIndex) return false;
    GrowInfluenceLevels(levelIndex + 1);
  } else {
    if (influence_) GrowInfluenceLevels(levelIndex + 1);
    return true;
  }
  if (influence_->GetRecordCount() != theirs->GetRecordCount()) return false;
  for (uint32_t r = 0; r < theirs->GetRecordCount(); ++r) {
    const InfluenceMesh::InfluenceBone& from = theirs->GetRecord(r);
    InfluenceMesh::InfluenceBone& to = influence_->GetRecord(r);
    if (!(to.name == from.name) || !(to.parentName == from.parentName)) return false;
    if (from.levels.empty() || levelIndex >= to.levels.size()) return false;
    to.levels[levelIndex] = from.levels[0];
  }
  return true;
}

void IndexedMeshLODDefinition::GrowInfluenceLevels(uint32_t levels) {
  if (!influence_) return;
  auto* grown = new InfluenceMesh;
  grown->Allocate(influence_->GetRecordCount(), levels);
  for (uint32_t r = 0; r < influence_->GetRecordCount(); ++r) {
    const InfluenceMesh::InfluenceBone& from = influence_->GetRecord(r);
    InfluenceMesh::InfluenceBone& to = grown->GetRecord(r);
    CopyBoneRest(from, to);
    for (size_t l = 0; l < from.levels.size() && l < to.levels.size(); ++l) to.levels[l] = from.levels[l];
    if (!to.levels.empty()) to.levels.back().hardware = true;
  }
  delete influence_;
  influence_ = grown;
}

}  // namespace Brov
