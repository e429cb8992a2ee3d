// Reading the scene description: options, textures, materials, node walks, bones,
// attachments and the animation.
#include "brov/model/GeometryConfigData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "brov/base/CaseTables.h"
#include "brov/base/ConfigData.h"

namespace Brov {

namespace {

const ConfigData& Child(const ConfigData& node, const char* name) { return node.Find(PString(name)); }

bool Missing(const ConfigData& node) { return &node == &ConfigData::unknownItem; }

// The text of a string value, null for any other kind.
const char* StringValue(const ConfigData& node) {
  if (node.GetType() != ConfigData::TYPE_STRING) return nullptr;
  const char* t = node.GetStringData()->Text();
  return t ? t : "";
}

bool SameIgnoringCase(const char* a, const char* b) { return PString(a).CompareIgnoreCase(b) == 0; }

// Text keys under which MergeMaterials files materials: two materials that MaterialsEqual may
// find equal always share the key looked up. Numbers go in by their bits, with -0 taken as 0
// (they compare equal); a NaN equals nothing, so any bits do. Names and file names go in with
// every byte through the code page's lower-case table: texts equal ignoring case compare
// byte by byte through that table, or byte for byte, so they give the same key.
struct MaterialMergeKeys {
  static void Add(std::string& key, const void* data, size_t size) {
    key.append(static_cast<const char*>(data), size);
  }
  static void AddFloat(std::string& key, float value) {
    if (value == 0.0f) value = 0.0f;
    Add(key, &value, sizeof value);
  }
  static void AddColour(std::string& key, const Color& c) {
    AddFloat(key, c.r);
    AddFloat(key, c.g);
    AddFloat(key, c.b);
    AddFloat(key, c.a);
  }
  static void AddFolded(std::string& key, const char* text) {
    key += static_cast<char>(0);
    for (const char* p = text ? text : ""; *p; ++p)
      key += static_cast<char>(ToLowerChar(static_cast<unsigned char>(*p)));
  }
  // The fields MaterialsEqual compares both ways.
  static void Fields(const GeometryConfigData::Material& m, std::string& key) {
    key.clear();
    Add(key, &m.slotCount, sizeof m.slotCount);
    key += m.twoSided ? '1' : '0';
    AddFloat(key, m.opacity);
    AddColour(key, m.colours.ambient);
    AddColour(key, m.colours.diffuse);
    AddColour(key, m.colours.specular);
    AddColour(key, m.colours.emissive);
    AddFloat(key, m.colours.power);
  }
  static void WithName(const std::string& fields, const char* name, std::string& key) {
    key = fields;
    key += 'n';
    AddFolded(key, name);
  }
  static void WithMap(const std::string& fields, const GeometryConfigData::TextureMap& map, std::string& key) {
    key = fields;
    key += 'm';
    Add(key, &map.type, sizeof map.type);
    AddFloat(key, map.amount);
    AddFolded(key, map.fileName.Text());
  }
  static bool Decorated(const GeometryConfigData::Material& m) {
    return m.name.Text() && std::strstr(m.name.Text(), "m.") != nullptr;
  }
};

void ReadVector(const ConfigData& node, Vector3& out) {
  const GeometryConfigData::Numbers n = GeometryConfigData::Numbers::Of(node);
  if (n.count >= 3) out = Vector3(n.F(0), n.F(1), n.F(2));
}

void ReadQuaternion(const ConfigData& node, Quaternion& out) {
  const GeometryConfigData::Numbers n = GeometryConfigData::Numbers::Of(node);
  if (n.count >= 4) out = Quaternion(n.F(0), n.F(1), n.F(2), n.F(3));
}

// Four floats, the fourth 1.0 when only three are given.
void ReadColour(const ConfigData& node, Color& out) {
  const GeometryConfigData::Numbers n = GeometryConfigData::Numbers::Of(node);
  if (n.count >= 3) out = Color(n.F(0), n.F(1), n.F(2), n.count >= 4 ? n.F(3) : 1.0f);
}

int32_t MapTypeOf(const ConfigData& node) {
  static const char* const kNames[] = {"AmbientMap", "DiffuseMap", "SpecularMap", "ShininessMap",
                                       "ShineStrengthMap", "SelfIllumMap", "OpacityMap", "FilterColorMap",
                                       "BumpMap", "ReflectMap", "RefractMap"};
  PString text;
  node >> text;
  if (!text.Text()) return -1;
  for (int32_t i = 0; i < 11; ++i)
    if (SameIgnoringCase(text.Text(), kNames[i])) return i;
  return -1;
}

uint32_t EventTypeOf(const char* text) {
  static const char* const kNames[] = {"Sound", "SoundSync", "Sync", "3DSys", "Generic", "Effect",
                                       "Attach", "Detach", "Transfer", "AnimComplete", "LoopComplete", "Destroyed"};
  for (uint32_t i = 0; i < 12; ++i)
    if (SameIgnoringCase(text, kNames[i])) return i;
  return 0;
}

}  // namespace

GeometryConfigData::Numbers GeometryConfigData::Numbers::Of(const ConfigData& node) {
  Numbers n;
  switch (node.GetType()) {
    case ConfigData::TYPE_INT: n.ints = node.GetIntegerData(); n.count = 1; break;
    case ConfigData::TYPE_FLOAT: n.floats = node.GetFloatData(); n.count = 1; break;
    case ConfigData::TYPE_INT_ARRAY: n.ints = node.GetIntegerData(); n.count = node.DataCount(); break;
    case ConfigData::TYPE_FLOAT_ARRAY: n.floats = node.GetFloatData(); n.count = node.DataCount(); break;
    default: break;
  }
  return n;
}

int32_t GeometryConfigData::Numbers::I(uint32_t i) const {
  if (ints) return ints[i];
  // Indices written as floats: truncated, with values outside the integers made invalid.
  const float f = floats[i];
  if (!(f > -2147483648.0f && f < 2147483648.0f)) return -1;
  return static_cast<int32_t>(f);
}

GeometryConfigData::GeometryConfigData() = default;

GeometryConfigData::~GeometryConfigData() = default;

bool GeometryConfigData::LoadConfigData(const ConfigData& root, bool useTextureText, bool dropDegenerate,
                                        bool readXRef, const char* prefix) {
  bool ok = true;
  dropDegenerate_ = dropDegenerate;
  prefix_ = prefix ? prefix : "";

  const ConfigData& scene = Child(Child(root, "Scenes"), "Scene");
  const ConfigData& options = Child(scene, "ExporterOptions");
  Child(options, "BuildNeighborArray") >> buildNeighborArray_;
  Child(options, "DefaultMaterialColor") >> defaultMaterialColor_;
  Child(options, "DisableAutoBillboard") >> disableAutoBillboard_;
  Child(options, "TexturesRoot") >> texturesRoot_;
  if (readXRef) {
    Child(scene, "XRefFileName") >> xrefFileName_;
    crossReference_ = xrefFileName_.Length() != 0;
  }

  const ConfigData& textureList = Child(root, "Textures");
  const PString textureKey("Texture");
  std::vector<const ConfigData*> textureNodes;
  textureList.FindAll(textureKey, textureNodes);
  textures_.resize(textureNodes.size());
  for (size_t i = 0; i < textureNodes.size(); ++i) ReadTexture(textures_[i], *textureNodes[i]);
  textureById_.clear();
  for (size_t i = 0; i < textures_.size(); ++i)
    textureById_.emplace(textures_[i].id, static_cast<uint32_t>(i));  // the first of an id answers

  const ConfigData& materialList = Child(root, "Materials");
  const PString materialKey("Material");
  std::vector<const ConfigData*> materialNodes;
  materialList.FindAll(materialKey, materialNodes);
  const uint32_t n = static_cast<uint32_t>(materialNodes.size());
  materials_.resize(size_t(n) + 1);
  for (uint32_t i = 0; i < n; ++i)
    if (!ReadMaterial(materials_[i], *materialNodes[i], useTextureText, defaultMaterialColor_)) ok = false;
  {
    // The default material reads the empty node with no scene textures.
    std::vector<Texture> sceneTextures;
    sceneTextures.swap(textures_);
    ReadMaterial(materials_[n], ConfigData::unknownItem, false, true);
    sceneTextures.swap(textures_);
  }
  materialMap_.resize(size_t(n) + 1);
  for (uint32_t i = 0; i <= n; ++i) materialMap_[i] = i;
  MergeMaterials();
  materialById_.clear();
  for (uint32_t i = 0; i < n; ++i) materialById_.emplace(materials_[i].id, i);  // the first of an id answers
  chunkRecords_.assign(size_t(n) + 1, Chunk());

  int start = 0, end = -1;
  Child(scene, "AnimationStartFrame") >> start;
  Child(scene, "AnimationEndFrame") >> end;
  if (start <= end) {
    const int64_t frames = int64_t(end) - start + 1;
    animation_.frameCount = frames > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(frames);
  }
  Child(scene, "AnimationCompressionErrorTolerance") >> animation_.compressionTolerance;
  Child(scene, "AnimationCompressionErrorToleranceUser") >> animation_.compressionToleranceUser;
  Child(Child(scene, "Units"), "Meters") >> unitFactor_;

  if (!ReadBoneNodes(scene)) ok = false;
  if (!ReadGeometryNodes(scene)) ok = false;

  const uint32_t built = static_cast<uint32_t>(vertices_.size());
  order_.resize(built);
  remap_.resize(built);
  for (uint32_t i = 0; i < built; ++i) order_[i] = remap_[i] = i;

  if (!ReadAnimation(root)) ok = false;
  if (!faces_.empty()) {
    if (!SortVertices()) ok = false;
    if (!MergeVertices()) ok = false;
  }
  if (!BuildChunks()) ok = false;
  if (animation_.boneCount != 0) MakeKeysLocal(rootBone_);
  return ok;
}

void GeometryConfigData::ReadTexture(Texture& t, const ConfigData& node) {
  t.node = &node;
  Child(node, "Name") >> t.name;
  Child(node, "Id") >> t.id;
  Child(node, "Bitmap") >> t.bitmap;
  Child(node, "UVW_U_Offset") >> t.uOffset;
  Child(node, "UVW_V_Offset") >> t.vOffset;
  Child(node, "UVW_U_Tiling") >> t.uTiling;
  Child(node, "UVW_V_Tiling") >> t.vTiling;
  Child(node, "CROP_Apply") >> t.crop;
  if (t.crop) {
    Child(node, "CROP_U_Offset") >> t.cropUOffset;
    Child(node, "CROP_V_Offset") >> t.cropVOffset;
    Child(node, "CROP_U_Width") >> t.cropUWidth;
    Child(node, "CROP_V_Height") >> t.cropVHeight;
    PString mode("Crop");
    Child(node, "CROP_Crop_Place_Mode") >> mode;
    t.cropModeCrop = mode.Text() && SameIgnoringCase(mode.Text(), "Crop");
    if (!t.cropModeCrop) t.crop = false;
  }
  float angle = 0;
  Child(node, "UVW_Angle") >> angle;
  if (std::fabs(angle) > 1.1920929e-07f) {
    const float c = std::cos(angle), s = std::sin(angle);
    t.rotation[0] = c;
    t.rotation[1] = s;
    t.rotation[2] = -s;
    t.rotation[3] = c;
  }
}

bool GeometryConfigData::ReadMaterial(Material& m, const ConfigData& node, bool useTextureText, bool fixedColours) {
  const PString textureKey("Texture");
  m.prefix = prefix_;
  m.node = &node;
  m.slotCount = static_cast<uint32_t>(node.Count(textureKey));
  if (Missing(node)) {
    m.colours.ambient = m.colours.diffuse = Color(1, 1, 1, 1);
    return true;
  }
  Child(node, "Name") >> m.name;
  Child(node, "Id") >> m.id;
  Child(node, "TwoSided") >> m.twoSided;
  Child(node, "Opacity") >> m.opacity;
  if (fixedColours) {
    m.colours.ambient = m.colours.diffuse = Color(1, 1, 1, 1);
    m.colours.specular = m.colours.emissive = Color(0, 0, 0, 1);
    m.colours.power = 32.0f;
  } else {
    ReadColour(Child(node, "Ambient"), m.colours.ambient);
    ReadColour(Child(node, "Diffuse"), m.colours.diffuse);
    ReadColour(Child(node, "Specular"), m.colours.specular);
    ReadColour(Child(node, "Emissive"), m.colours.emissive);
    Child(node, "Shininess") >> m.colours.power;
  }
  m.slotTextures.assign(m.slotCount, -1);
  std::vector<const ConfigData*> slots;
  node.FindAll(textureKey, slots);
  for (uint32_t i = 0; i < m.slotCount; ++i) {
    const ConfigData& slot = *slots[i];
    int32_t id = -1;
    Child(slot, "Id") >> id;
    // The first scene texture of the id.
    if (id >= 0)
      if (const auto found = textureById_.find(id); found != textureById_.end() && found->second < textures_.size())
        m.slotTextures[i] = static_cast<int32_t>(found->second);
    PString textureText;
    Child(slot, "TextureTxt") >> textureText;
    if (m.slotTextures[i] < 0) return false;
    const Texture& texture = textures_[static_cast<size_t>(m.slotTextures[i])];
    const int32_t type = MapTypeOf(Child(slot, "Type"));
    if (useTextureText && type == OpacityMap) continue;
    TextureMap map;
    map.type = type;
    map.fileName = useTextureText && textureText.Length() ? textureText : texture.bitmap;
    Child(slot, "Amount") >> map.amount;
    m.maps.Add(map);
    if (type == DiffuseMap) m.primaryTexture = m.slotTextures[i];
  }
  return true;
}

bool GeometryConfigData::MaterialsEqual(const Material& a, const Material& b) const {
  const char* an = a.name.Text() ? a.name.Text() : "";
  const char* bn = b.name.Text() ? b.name.Text() : "";
  if ((std::strstr(an, "m.") || std::strstr(bn, "m.")) && !SameIgnoringCase(an, bn)) return false;
  if (a.slotCount != b.slotCount || a.twoSided != b.twoSided || a.opacity != b.opacity || a.colours != b.colours)
    return false;
  for (auto i = a.maps.Begin(); i != a.maps.End(); ++i) {
    bool found = false;
    for (auto j = b.maps.Begin(); !found && j != b.maps.End(); ++j)
      found = i->type == j->type && i->amount == j->amount &&
              PString(i->fileName).CompareIgnoreCase(j->fileName) == 0;
    if (!found) return false;
  }
  return true;
}

void GeometryConfigData::MergeMaterials() {
  // Each material goes to the first earlier one it equals (MaterialsEqual(later, earlier)), or
  // stays itself. The test is one-sided (every map of the later one is found among the
  // earlier one's), so equal materials need not agree on their maps, only on the fields
  // compared both ways and on whatever one of them has that the other must match. Candidates
  // are looked up by such keys and then tested in order; whatever a key leaves out is tested as
  // before, so the first equal one is the same.
  //  - byName: every material under its fields and its name folded the way the name test
  //    compares; a later one whose name holds "m." can equal only these.
  //  - plainBySym: the materials whose names hold no "m.", under their fields: a later one with
  //    no map and no "m." equals the first of these (names and maps do not matter then).
  //  - plainByMap: the same materials under their fields and each of their maps: a later one
  //    with maps and no "m." can equal only those holding its first map.
  // A later one with no "m." can also equal an earlier one whose name holds "m." and matches
  // its own: those are in byName.
  using Bucket = std::vector<uint32_t>;
  std::unordered_map<std::string, Bucket, KeyedStdHash> byName, plainBySym, plainByMap;
  const size_t n = materials_.size() - 1;
  std::string sym, key;
  for (size_t j = 0; j <= n; ++j) {
    const Material& later = materials_[j];
    const char* name = later.name.Text() ? later.name.Text() : "";
    const bool decorated = std::strstr(name, "m.") != nullptr;
    MaterialMergeKeys::Fields(later, sym);
    // The first earlier material of a bucket that this one equals, past those already below
    // the best found.
    uint32_t best = static_cast<uint32_t>(j);
    auto search = [&](const std::unordered_map<std::string, Bucket, KeyedStdHash>& table, const std::string& at,
                      bool decoratedOnly) {
      const auto found = table.find(at);
      if (found == table.end()) return;
      for (const uint32_t i : found->second) {
        if (i >= best) break;
        if (decoratedOnly && !MaterialMergeKeys::Decorated(materials_[i])) continue;
        if (MaterialsEqual(later, materials_[i])) {
          best = i;
          break;
        }
      }
    };
    MaterialMergeKeys::WithName(sym, name, key);
    search(byName, key, !decorated);
    if (!decorated) {
      if (later.maps.Count() == 0) {
        search(plainBySym, sym, false);
      } else {
        MaterialMergeKeys::WithMap(sym, *later.maps.Begin(), key);
        search(plainByMap, key, false);
      }
    }
    if (best != j) materialMap_[j] = best;
    if (j == n) break;  // the default material is never an earlier one

    const uint32_t self = static_cast<uint32_t>(j);
    MaterialMergeKeys::WithName(sym, name, key);
    byName[key].push_back(self);
    if (!decorated) {
      plainBySym[sym].push_back(self);
      for (auto map = later.maps.Begin(); map != later.maps.End(); ++map) {
        MaterialMergeKeys::WithMap(sym, *map, key);
        Bucket& bucket = plainByMap[key];
        if (bucket.empty() || bucket.back() != self) bucket.push_back(self);  // one entry for maps alike
      }
    }
  }
}

bool GeometryConfigData::ReadBoneNodes(const ConfigData& node) {
  bool ok = true;
  const PString key("Node");
  std::vector<const ConfigData*> children;
  node.FindAll(key, children);
  for (const ConfigData* found : children) {
    const ConfigData& child = *found;
    const char* kind = StringValue(child);
    if (kind && std::strcmp(kind, "Bone") == 0) {
      if (!ReadBone(child)) ok = false;
    } else {
      ReadBoneNodes(child);
    }
  }
  return ok;
}

bool GeometryConfigData::ReadGeometryNodes(const ConfigData& node) {
  bool ok = true;
  const PString key("Node");
  std::vector<const ConfigData*> children;
  node.FindAll(key, children);
  for (const ConfigData* found : children) {
    const ConfigData& child = *found;
    const char* kind = StringValue(child);
    if (kind && std::strcmp(kind, "Geometry") == 0) {
      if (!ReadGeometry(child)) ok = false;
    } else if (kind && std::strcmp(kind, "Attachment") == 0) {
      if (!ReadAttachment(child)) ok = false;
    } else {
      ReadGeometryNodes(child);
    }
  }
  return ok;
}

bool GeometryConfigData::ReadBone(const ConfigData& node) {
  int32_t id = -1;
  Child(node, "Id") >> id;
  if (id >= 0 && FindBone(id) < 0) {
    Bone b;
    b.id = id;
    Child(node, "Name") >> b.name;
    Child(node, "ParentId") >> b.parentId;
    ReadVector(Child(node, "Position"), b.position);
    ReadQuaternion(Child(node, "Orientation"), b.orientation);
    ReadVector(Child(node, "RestPosition"), b.restPosition);
    ReadQuaternion(Child(node, "RestOrientation"), b.restOrientation);
    b.position *= unitFactor_;
    b.restPosition *= unitFactor_;
    boneById_.emplace(id, static_cast<int32_t>(bones_.size()));
    bones_.push_back(std::move(b));
  }
  return ReadBoneNodes(node);
}

bool GeometryConfigData::ReadAttachment(const ConfigData& node) {
  int32_t id = -1;
  Child(node, "Id") >> id;
  if (id >= 0) {
    Attachment a;
    a.id = id;
    Child(node, "Name") >> a.name;
    ReadVector(Child(node, "Position"), a.position);
    a.position *= unitFactor_;
    ReadQuaternion(Child(node, "Orientation"), a.orientation);
    attachments_.push_back(std::move(a));
  }
  return true;
}

void GeometryConfigData::DropAnimation() {
  animation_.boneCount = 0;
  for (Bone& b : bones_) b.keys.clear();
}

bool GeometryConfigData::ReadAnimation(const ConfigData& root) {
  const ConfigData& anim = Child(Child(root, "Animations"), "Animation");
  if (Missing(anim)) return true;
  Animation& a = animation_;
  Child(anim, "Name") >> a.name;
  Child(anim, "Type") >> a.type;
  Child(anim, "LinkId") >> a.linkId;
  Child(anim, "NumBones") >> a.boneCount;
  Child(anim, "Scale") >> a.scale;
  Child(anim, "Duration") >> a.duration;
  Child(anim, "Rate") >> a.rate;
  a.hasScaleKeys = true;
  if (a.boneCount == 0 || a.duration == 0.0f || a.rate == 0) {
    a.boneCount = 0;
    return true;
  }
  const uint64_t frames = a.frameCount;
  bool ok = true;
  uint32_t tracks = 0;
  const PString trackKey("Track");
  std::vector<const ConfigData*> trackNodes;
  anim.FindAll(trackKey, trackNodes);
  for (const ConfigData* trackNode : trackNodes) {
    const ConfigData& track = *trackNode;
    ++tracks;
    int32_t boneId = -1;
    Child(track, "BoneId") >> boneId;
    const int32_t bone = FindBone(boneId);
    const ConfigData& timeNode = Child(track, "Time");
    const ConfigData& positionNode = Child(track, "Position");
    const ConfigData& orientationNode = Child(track, "Orientation");
    const ConfigData& scaleNode = Child(track, "Scale");
    const Numbers time = Numbers::Of(timeNode);
    const Numbers position = Numbers::Of(positionNode);
    const Numbers orientation = Numbers::Of(orientationNode);
    const Numbers scale = Numbers::Of(scaleNode);
    const bool hasScale = !Missing(scaleNode) && scale.count == frames * 3;
    if (!hasScale) a.hasScaleKeys = false;
    if (bone < 0 || Missing(timeNode) || Missing(positionNode) || Missing(orientationNode) || time.count != frames ||
        position.count != frames * 3 || orientation.count != frames * 4) {
      ok = false;
      continue;
    }
    std::vector<Key>& keys = bones_[static_cast<size_t>(bone)].keys;
    // A bone whose keys pass the frame count is refused below; growth stops there.
    if (keys.size() >= frames) {
      ok = false;
      continue;
    }
    const size_t first = keys.size();
    keys.resize(first + frames);
    for (uint32_t k = 0; k < frames; ++k) {
      Key& key = keys[first + k];
      key.time = time.F(k);
      key.position = Vector3(position.F(3 * k), position.F(3 * k + 1), position.F(3 * k + 2)) * a.scale;
      key.orientation = Quaternion(orientation.F(4 * k), orientation.F(4 * k + 1), orientation.F(4 * k + 2),
                                   orientation.F(4 * k + 3));
    }
    if (a.hasScaleKeys && hasScale)
      for (uint32_t k = 0; k < frames; ++k)
        keys[k].scale = Vector3(scale.F(3 * k), scale.F(3 * k + 1), scale.F(3 * k + 2));
  }
  if (ok && tracks < a.boneCount) {
    DropAnimation();
    return false;
  }
  // Making keys local walks every bone's F keys: a bone that is not animated exactly once
  // (a second track, or none) leaves the animation unusable.
  for (const Bone& b : bones_)
    if (b.keys.size() != frames) ok = false;

  const ConfigData& events = Child(anim, "Events");
  const PString eventKey("Event");
  std::vector<const ConfigData*> eventNodes;
  events.FindAll(eventKey, eventNodes);
  for (const ConfigData* eventNode : eventNodes) {
    const ConfigData& node = *eventNode;
    Event e;
    Child(node, "Name") >> e.name;
    Child(node, "Time") >> e.time;
    const ConfigData& type = Child(node, "Type");
    if (const char* text = StringValue(type))
      e.type = EventTypeOf(text);
    else
      type >> e.type;
    events_.push_back(std::move(e));
  }
  if (!ok) {
    DropAnimation();
    return false;
  }
  return true;
}

uint32_t GeometryConfigData::FindMaterial(int32_t id) const {
  const auto found = materialById_.find(id);
  return materialMap_[found == materialById_.end() ? materials_.size() - 1 : found->second];
}

int32_t GeometryConfigData::FindBone(int32_t id) const {
  if (id < 0) return -1;
  const auto found = boneById_.find(id);
  return found == boneById_.end() ? -1 : found->second;
}

int32_t GeometryConfigData::FindChunk(uint32_t material) const {
  if (material >= materials_.size()) return -1;
  // Chunks come out in ascending material order.
  const auto at = std::lower_bound(chunks_.begin(), chunks_.end(), material,
                                   [](const Chunk& c, uint32_t m) { return c.material < m; });
  return at != chunks_.end() && at->material == material ? static_cast<int32_t>(at - chunks_.begin()) : -1;
}

int32_t GeometryConfigData::FindBoneChunk(uint32_t bone, uint32_t k) const {
  const std::vector<BoneChunk>& lists = bones_[bone].lists;
  for (size_t i = 0; i < lists.size(); ++i)
    if (lists[i].chunk >= 0 && k-- == 0) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace Brov
