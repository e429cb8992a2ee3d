// Bringing a configuration written for a build before 2.5 into the layout of build 2.8, in
// memory: tags renamed or dropped, mesh tables built from the old mesh and mode tags, bogey
// lists, attached tracks worked out from the attachment points of the asset's meshes.
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "Container.h"
#include "DataManager.h"
#include "MeshData.h"
#include "TextHelpers.h"
#include "brov/base/KeyedHash.h"
#include "values/KUID.h"

namespace OvelLib {

namespace {

// Attachment points are looked for among this many numbers at most; a mesh has far fewer.
constexpr int kMaxNumberedPoints = 100000;

// Create comes first because the callers fill the block straight away, and UpgradeInterior even
// uses its chunk without a check.
TagContainer NewBlock() {
  TagContainer block;
  block.Create();
  return block;
}

std::string Text(const TagContainer& c, const char* name) { return Str(c.GetString(name)); }

// The default KUID stands for "none". Since it is also the fallback given to GetAsKUID, a missing
// tag and a tag holding that value both count as unset.
bool IsSet(const KUID& kuid) { return kuid != KUID(); }

// The pattern with its "%d" replaced by the number (the patterns are the library's own).
std::string Numbered(const char* pattern, int n) {
  // Only the first "%d" is replaced, so "a.name%d" with 3 gives "a.name3"; a pattern without one
  // comes back unchanged.
  std::string text = pattern;
  const size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(n));
  return text;
}

// A mesh of the asset loaded briefly through the store's mesh maker; null when the path leaves
// the asset's folder, there is no maker or the mesh does not load.
std::unique_ptr<MeshData> LoadMesh(const std::string& relative) {
  DataManager* store = DataManager::Instance();
  MeshMaker* maker = DataManager::GetMeshMaker();
  if (!store || !maker || !StaysBelow(relative)) return nullptr;
  const std::string path = JoinPath(Str(store->GetAssetFolder()), relative);
  // The extension picks the kind of mesh: "lm" gets a LOD mesh, anything else a plain one. The
  // pointer owns the mesh, so it is freed when loading fails or when the caller is done with it.
  std::unique_ptr<MeshData> mesh(HasExtension(path, "lm") ? maker->MakeLODMesh() : maker->MakeMesh());
  if (!mesh || !mesh->Init(path.c_str(), nullptr)) return nullptr;
  return mesh;
}

// "body/a.track0a" gives "a.track0a"; a name without a slash is returned whole.
std::string LastComponent(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The last components of the names of a mesh's attachment points: the numbered points are
// looked up one by one, and the mesh file decides how many there are.
using PointNames = std::unordered_set<std::string, Brov::KeyedStdHash>;
// Built once per mesh so that each later test is a hash lookup instead of a walk over all the
// records. The names are copied, and points sharing a last component fold into one.
PointNames LastComponents(const MeshData& mesh) {
  PointNames names;
  const std::vector<AttachmentRecord>& records = mesh.GetAttachmentRecords();
  names.reserve(records.size());
  for (const AttachmentRecord& record : records) names.insert(LastComponent(Str(record.name)));
  return names;
}

// Whether the loaded mesh has an attachment point of that name (points: its LastComponents).
bool HasPoint(MeshData& mesh, const PointNames& points, const std::string& name) {
  // The mesh's own lookup by full name goes first; the set then catches points whose stored name
  // has a path in front of the wanted one.
  const Brov::PString wanted(name.c_str());
  if (mesh.FindByName(wanted)) return true;
  return points.count(name) > 0;
}

// One pass over the point pairs "a.<word><n>a"/"a.<word><n>b", adding an attached track for
// each pair found, until the first pair with a point missing.
void AddAttachedTracks(MeshData& mesh, TagContainer& tracks, const std::string& word, const std::string& entryWord,
                       const KUID& track, bool adjoining) {
  const PointNames points = LastComponents(mesh);
  for (int n = 0; n < kMaxNumberedPoints; ++n) {
    const std::string first = "a." + word + std::to_string(n) + "a";
    const std::string second = "a." + word + std::to_string(n) + "b";
    // The numbering must have no gaps: with pairs 0 and 2 present and 1 missing, only pair 0
    // becomes a track. One missing half ends the pass just as a missing pair does.
    if (!HasPoint(mesh, points, first) || !HasPoint(mesh, points, second)) return;
    TagContainer entry = NewBlock();
    entry.SetKUID("track", track);
    TagContainer vertices = NewBlock();
    vertices.SetString("0", first.c_str());
    vertices.SetString("1", second.c_str());
    entry.SetSubContainer("vertices", vertices);
    entry.SetBool("useadjoiningtracktype", adjoining);
    // Points count from 0 but entries from 1, so "a.road0a" and "a.road0b" make the entry "road1".
    // The entry word keeps the two passes that fill the same block from using each other's names.
    tracks.SetSubContainer((entryWord + std::to_string(n + 1)).c_str(), entry);
  }
}

// Callers make sure that icon-texture is present and thumbnails is not. The icon's value has to be
// copied into the image entry before its tag is removed at the end.
void ThumbnailFromIcon(TagContainer& c) {
  TagContainer image = NewBlock();
  image.SetString("image", c.GetString("icon-texture"));
  image.SetInt("width", 64);
  image.SetInt("height", 64);
  TagContainer thumbnails = NewBlock();
  thumbnails.SetSubContainer("0", image);
  c.SetSubContainer("thumbnails", thumbnails);
  c.RemoveSubTag("icon-texture");
}

TagContainer MeshEntry(const std::string& mesh, bool autoCreate) {
  TagContainer entry = NewBlock();
  entry.SetString("mesh", mesh.c_str());
  entry.SetBool("auto-create", autoCreate);
  return entry;
}

void UpgradeJunction(TagContainer& c) {
  const std::string m0 = Text(c, "mode0");
  const std::string m1 = Text(c, "mode1");
  // An existing table is extended, not replaced. The entries are added after the table has been
  // attached, so this code relies on the container being a handle to the same data that the
  // configuration holds.
  TagContainer table = c.GetSubContainer("mesh-table");
  if (!table.IsValid()) {
    table = NewBlock();
    c.SetSubContainer("mesh-table", table);
  }
  const auto add = [&](const std::string& mode, const char* autoCreate, const char* tag) {
    // A mode that is missing or empty gets no entry, and its tag is left alone. A mode0 of "Left"
    // becomes the entry "left" with the mesh "Left/Left.im": the key is lowered, the path keeps
    // its case.
    if (mode.empty()) return;
    TagContainer entry = NewBlock();
    entry.SetString("mesh", (mode + "/" + mode + ".im").c_str());
    entry.SetString("auto-create", autoCreate);
    table.SetSubContainer(Lower(mode).c_str(), entry);
    c.RemoveSubTag(tag);
  };
  add(m0, "1", "mode0");
  add(m1, "0", "mode1");
}

void UpgradeCrossing(TagContainer& c) {
  // Both values are read before their tags go, because the attached tracks are made from them
  // further down.
  const KUID track = c.GetAsKUID("track", KUID());
  const KUID road = c.GetAsKUID("road", KUID());
  c.RemoveSubTag("track");
  c.RemoveSubTag("road");
  std::unique_ptr<MeshData> mesh;
  if (!c.HasSubTag("mesh-table")) {
    const std::string n = Text(c, "mode0");
    // A mode0 of "gate" leads to "gate.im" in the folder "gate"; with no mode0 the file name falls
    // back to "mode0.im".
    const std::string meshPath = JoinPath(n, (n.empty() ? std::string("mode0") : n) + ".im");
    const std::string animPath = JoinPath(n, "anim.kin");
    TagContainer entry = MeshEntry(meshPath, true);
    entry.SetString("anim", animPath.c_str());
    TagContainer table = NewBlock();
    table.SetSubContainer("default", entry);
    c.SetSubContainer("mesh-table", table);
    mesh = LoadMesh(meshPath);
    // A loaded mesh proves that the store exists, since LoadMesh returns null without one; that is
    // why Instance is used here without a test. The animation is loaded before the attachment
    // points are looked up.
    if (mesh) mesh->LoadAnimation(JoinPath(Str(DataManager::Instance()->GetAssetFolder()), animPath).c_str());
    c.RemoveSubTag("mode0");
    c.RemoveSubTag("mode1");
  }
  // The mesh is loaded only when the table was built above, so a configuration that came with its
  // own mesh-table gets no attached tracks here. Without matching points the block is still set,
  // but empty.
  if (!c.HasSubTag("attached-track") && mesh) {
    TagContainer tracks = NewBlock();
    AddAttachedTracks(*mesh, tracks, "road", "road", road, true);
    AddAttachedTracks(*mesh, tracks, "track", "track", track, true);
    c.SetSubContainer("attached-track", tracks);
  }
}

void UpgradeTurntable(TagContainer& c) {
  std::unique_ptr<MeshData> outer, inner;
  if (!c.HasSubTag("mesh-table")) {
    const std::string m0 = Text(c, "mode0");
    const std::string m1 = Text(c, "mode1");
    const std::string p0 = JoinPath(m0, m0 + ".im");
    const std::string p1 = JoinPath(m1, m1 + ".im");
    TagContainer table = NewBlock();
    TagContainer first = MeshEntry(p0, true);
    table.SetSubContainer("default", first);
    TagContainer second = NewBlock();
    second.SetString("mesh", p1.c_str());
    table.SetSubContainer("turntable", second);
    c.SetSubContainer("mesh-table", table);
    outer = LoadMesh(p0);
    inner = LoadMesh(p1);
    c.RemoveSubTag("mode0");
    c.RemoveSubTag("mode1");
  }
  // Both meshes must have loaded, otherwise no track is attached and the track tag stays. The
  // outer mesh's "a.otrack0a" and "a.otrack0b" give "tracko1", the inner mesh's "a.itrack0a" and
  // "a.itrack0b" give "tracki1".
  if (!c.HasSubTag("attached-track") && outer && inner) {
    const KUID track = c.GetAsKUID("track", KUID());
    TagContainer tracks = NewBlock();
    AddAttachedTracks(*outer, tracks, "otrack", "tracko", track, false);
    AddAttachedTracks(*inner, tracks, "itrack", "tracki", track, false);
    c.SetSubContainer("attached-track", tracks);
    c.RemoveSubTag("track");
  }
}

void UpgradeTrainCar(TagContainer& c, const std::string& af) {
  if (!af.empty() && !c.HasSubTag("mesh-table")) {
    TagContainer table = NewBlock();
    // An asset-filename of "loco" gives "loco_body/loco_body.pm" for the body and
    // "loco_shadow/loco_shadow.pm" for the shadow.
    TagContainer body = MeshEntry(JoinPath(af + "_body", af + "_body.pm"), true);
    TagContainer shadow = MeshEntry(JoinPath(af + "_shadow", af + "_shadow.pm"), false);
    table.SetSubContainer("default", body);
    table.SetSubContainer("shadow", shadow);
    c.SetSubContainer("mesh-table", table);
  }
  if (!c.HasSubTag("bogeys")) {
    TagContainer bogeys = NewBlock();
    // Shared by all calls of take, so the entries are numbered without gaps in the order found,
    // whatever numbers the old tags had.
    int counter = 0;
    // The bogey tags taken, removed together at the end (an old configuration may hold any
    // number of them).
    std::vector<Brov::PString> taken;
    // Takes the bogey tag when set: an entry for it, and the tag goes.
    const auto take = [&](const std::string& name, bool reversed) {
      const KUID kuid = c.GetAsKUID(name.c_str(), KUID());
      // An unset tag uses up no number and is not listed for removal.
      if (!IsSet(kuid)) return false;
      TagContainer entry = NewBlock();
      entry.SetKUID("bogey", kuid);
      entry.SetBool("reversed", reversed);
      bogeys.SetSubContainer(std::to_string(counter++).c_str(), entry);
      taken.emplace_back(name.c_str());
      return true;
    };
    // The two calls stand apart because joining them with || would skip the second once the first
    // succeeds. If either tag is found, the numbered ones are read from 1, otherwise from 0. For
    // example, "bogey" and "bogey-1-r" give entry "0" unreversed and entry "1" reversed, and the
    // pass for 2 ends the loop.
    const bool plain = take("bogey", false);
    const bool reversed = take("bogey-r", true);
    // Every pass that finds a tag takes it, so the loop ends within the configuration's size.
    for (int k = plain || reversed ? 1 : 0;; ++k) {
      const bool a = take("bogey-" + std::to_string(k), false);
      const bool b = take("bogey-" + std::to_string(k) + "-r", true);
      if (!a && !b) break;
    }
    // Removal waits until the loop is over; the loop moves on by its number and does not need the
    // tags gone. The bogeys block is set even when none was found.
    c.RemoveSubTags(taken);
    c.SetSubContainer("bogeys", bogeys);
  }
  c.RemoveSubTag("running-numbers");
}

void UpgradeScenery(Container& container, TagContainer& c, const std::string& af) {
  TagContainer entry = MeshEntry(af + ".im", true);
  if (c.GetBool("auto-animation", false)) {
    entry.SetString("anim", "anim.kin");
    entry.SetFloat("animation-loop-speed", 1.0f);
  }
  c.RemoveSubTag("auto-animation");
  DataManager* store = DataManager::Instance();
  const std::string meshPath = JoinPath(store ? Str(store->GetAssetFolder()) : std::string(), af + ".im");
  // The path is tested here because CountNumberedAttachments loads whatever path it is given. A
  // count of 2 means that "a.name0" and "a.name1" exist, and they become the effects "0" and "1".
  const int count = StaysBelow(af) ? container.CountNumberedAttachments(meshPath.c_str(), "a.name%d") : 0;
  if (count > 0) {
    // The font tags are still present at this point; UpgradeOlderConfiguration drops them only
    // after this function has run. Empty ones are not copied into the effects.
    const std::string color = Text(c, "fontcolor");
    const std::string size = Text(c, "fontsize");
    TagContainer effects = NewBlock();
    for (int i = 0; i < count; ++i) {
      TagContainer effect = NewBlock();
      effect.SetString("kind", "name");
      effect.SetString("att", Numbered("a.name%d", i).c_str());
      if (!color.empty()) effect.SetString("fontcolor", color.c_str());
      if (!size.empty()) effect.SetString("fontsize", size.c_str());
      effect.SetString("name", "name");
      effects.SetSubContainer(std::to_string(i).c_str(), effect);
    }
    entry.SetSubContainer("effects", effects);
  }
  TagContainer table = NewBlock();
  table.SetSubContainer("default", entry);
  if (c.HasSubTag("night")) {
    const std::string night = Text(c, "night");
    c.RemoveSubTag("night");
    TagContainer nightEntry = NewBlock();
    // The night mesh follows the folder pattern, so "lamp" gives "lamp/lamp.im", and it names the
    // "default" entry above as its base.
    nightEntry.SetString("mesh", (night + "/" + night + ".im").c_str());
    nightEntry.SetString("night-mesh-base", "default");
    table.SetSubContainer("night", nightEntry);
  }
  c.SetSubContainer("mesh-table", table);
}

void UpgradeInterior(TagContainer& c) {
  const TagContainer attachments = c.GetSubContainer("attachment");
  if (attachments.IsValid()) {
    TagContainer table = NewBlock();
    const ACSChunkRef chunk = attachments.GetChunk();
    for (int i = 0; i < attachments.GetSubTagCount(); ++i) {
      const ACSChunkRef sub = chunk->GetSubTagAt(i);
      if (!sub) continue;
      if (sub->GetFormat() == ACSFormatSoup) {
        TagContainer entry(sub);
        // The container wraps the same chunk that is inserted below, so the added parent travels
        // with it. An entry that has no att, or already names a parent, is left as it is.
        if (entry.HasSubTag("att") && !entry.HasSubTag("att-parent")) entry.SetString("att-parent", "default");
      }
      // Inserting the chunk itself moves every tag over under its old name, including those that
      // are not blocks.
      table.GetChunk()->InsertSubTag(attachments.GetSubTagName(i), sub);
    }
    c.RemoveSubTag("attachment");
    c.SetSubContainer("mesh-table", table);
  }
  // This follows the attachment step so that the mesh joins the table just built. Its entry is
  // "default", the very name given as parent to the attachments above.
  if (c.HasSubTag("mesh")) {
    TagContainer table = c.GetSubContainer("mesh-table");
    if (!table.IsValid()) {
      table = NewBlock();
      c.SetSubContainer("mesh-table", table);
    }
    TagContainer entry = MeshEntry(Text(c, "mesh"), true);
    table.SetSubContainer("default", entry);
    c.RemoveSubTag("mesh");
  }
  if (c.HasSubTag("camera")) {
    TagContainer cameras = c.GetSubContainer("cameralist");
    if (!cameras.IsValid()) {
      cameras = NewBlock();
      c.SetSubContainer("cameralist", cameras);
    }
    TagFloatArray values;
    c.GetFloatArray("camera", values);
    // The old camera's values are kept and two zeros are appended, so an array of five values
    // becomes one of seven.
    values.Add(0.0f);
    values.Add(0.0f);
    // The number is the count of cameras already listed: "camera0" in a new list, "camera2" after
    // two others.
    cameras.SetFloatArray(("camera" + std::to_string(cameras.GetSubTagCount())).c_str(), values);
    c.RemoveSubTag("camera");
  }
  if (!c.HasSubTag("cameradefault")) c.SetInt("cameradefault", 0);
}

}  // namespace

int Container::CountNumberedAttachments(const Brov::File::Path& meshPath, const char* pattern) {
  MeshMaker* maker = DataManager::GetMeshMaker();
  if (!maker || !pattern) return 0;
  std::unique_ptr<MeshData> mesh(maker->MakeMesh());
  if (!mesh || !mesh->Init(meshPath.Text(), nullptr)) return 0;
  // The number of records bounds the search: with 3 records there are at most 3 different names,
  // so numbers 0 to 3 are enough to meet a missing one.
  const int records = static_cast<int>(mesh->GetAttachmentRecords().size());
  const PointNames points = LastComponents(*mesh);
  int i = 0;
  for (; i <= records; ++i)
    if (!points.count(Numbered(pattern, i))) break;
  // The first missing number equals the count of the unbroken run from 0: points 0, 1 and 3 give
  // 2. A missing maker, pattern or mesh gives 0.
  return i;
}

void Container::UpgradeOlderConfiguration(TagContainer& c) {
  c.Create();
  if (c.HasSubTag("scriptlibrary")) {
    c.SetString("script", c.GetString("scriptlibrary"));
    c.RemoveSubTag("scriptlibrary");
  }
  if (c.HasSubTag("classlibrary")) {
    c.SetString("class", c.GetString("classlibrary"));
    c.RemoveSubTag("classlibrary");
  }
  // Taken out of the configuration but kept here, because the steps for the separate kinds build
  // their mesh and texture paths from it. When it is empty, most of those steps are skipped.
  const std::string af = Text(c, "asset-filename");
  c.RemoveSubTag("asset-filename");
  const std::string kind = Text(c, "kind");
  const auto is = [&](const char* k) { return EqualNoCase(kind, k); };
  c.SetFloat("ferrox-build", 2.8f);

  if (is("bogey") && !af.empty() && !c.HasSubTag("mesh-table")) {
    TagContainer table = NewBlock();
    TagContainer main = MeshEntry(af + ".pm", true);
    // Only the folder carries the suffix here: "b1" gives "b1_shadow/b1.pm", unlike the shadow of
    // a train car.
    TagContainer shadow = MeshEntry(af + "_shadow/" + af + ".pm", false);
    table.SetSubContainer("default", main);
    table.SetSubContainer("shadow", shadow);
    c.SetSubContainer("mesh-table", table);
    for (const char* name : {"origin", "objremarks", "origregion", "orgname", "light"}) c.RemoveSubTag(name);
  }
  if (is("hornsound")) c.RemoveSubTag("objremarks");
  if (is("behavior") && c.HasSubTag("icon-texture") && !c.HasSubTag("thumbnails")) ThumbnailFromIcon(c);
  if (is("groundtexture") || is("texture")) {
    c.RemoveSubTag("rgb");
    // An asset-filename of "grass" gives the texture "grass.texture"; a texture already named is
    // kept.
    if (!af.empty() && !c.HasSubTag("texture")) c.SetString("texture", (af + ".texture").c_str());
  }
  if (is("mojunction")) UpgradeJunction(c);
  if (is("mocrossing")) UpgradeCrossing(c);
  if (is("turntable")) UpgradeTurntable(c);
  if (is("traincar")) UpgradeTrainCar(c, af);
  if (is("track") && !af.empty()) c.RemoveSubTag("height");
  if ((is("track") || is("bridge")) && !af.empty()) c.RemoveSubTag("mini");
  if (is("scenery") && !af.empty() && !c.HasSubTag("mesh-table")) UpgradeScenery(*this, c, af);
  if (is("interior")) UpgradeInterior(c);

  // These removals must stay behind the kind steps, since UpgradeScenery copies both values into
  // its name effects.
  c.RemoveSubTag("fontsize");
  c.RemoveSubTag("fontcolor");
  const TagContainer table = c.GetSubContainer("mesh-table");
  if (table.IsValid()) {
    // Removed for any kind that has a mesh table by now; UpgradeScenery has already turned its own
    // night tag into an entry.
    c.RemoveSubTag("night");
    for (int i = 0; i < table.GetSubTagCount(); ++i) {
      const TagContainer effects = table.GetSubContainerAt(i).GetSubContainer("effects");
      for (int e = 0; e < effects.GetSubTagCount(); ++e) {
        // A name effect without a name takes the name of its own tag. The change is made through
        // this handle and nothing is written back, so the handle has to share the table's data.
        TagContainer effect = effects.GetSubContainerAt(e);
        if (effect.IsValid() && EqualNoCase(Text(effect, "kind"), "name") && Text(effect, "name").empty())
          effect.SetString("name", effects.GetSubTagName(e));
      }
    }
  }
  c.RemoveSubTag("type");
  if (!is("map")) c.RemoveSubTag("region");
  const TagContainer soundscript = c.GetSubContainer("soundscript");
  for (int i = 0; i < soundscript.GetSubTagCount(); ++i) {
    TagContainer entry = soundscript.GetSubContainerAt(i);
    const TagContainer sound = entry.GetSubContainer("sound");
    if (!sound.IsValid()) continue;
    // The list is built anew because tags may change their names. A tag without text holds its
    // value in its name, so "a.wav" standing first becomes "0" with the text "a.wav"; a tag with
    // text is copied as it is.
    TagContainer rebuilt = NewBlock();
    for (int s = 0; s < sound.GetSubTagCount(); ++s) {
      const Brov::PString name = sound.GetSubTagName(s);
      const Brov::PString text = sound.GetString(name);
      if (text.Length() == 0)
        rebuilt.SetString(std::to_string(s).c_str(), name);
      else
        rebuilt.SetString(name, text);
    }
    entry.RemoveSubTag("sound");
    entry.SetSubContainer("sound", rebuilt);
  }
  // The category defaults fill only what is missing or empty; values already set stay.
  if (Text(c, "category-era").empty()) c.SetString("category-era", "1800s");
  if (Text(c, "category-class").empty()) c.SetString("category-class", "ZX");
  if (Text(c, "category-region").empty()) c.SetString("category-region", "00");
  // A behavior handled above has lost its icon-texture by now, so no thumbnail is made twice.
  if (c.HasSubTag("icon-texture") && !c.HasSubTag("thumbnails")) ThumbnailFromIcon(c);
  // Only tags at the top level go; the "name" inside an effect is untouched.
  for (const char* name : {"name", "name-ru", "name-es", "name-fr", "name-pl", "name-de", "name-it", "name-cz", "name-cn",
                           "name-nl", "velquin", "company", "ferrox"})
    c.RemoveSubTag(name);
  if (c.HasSubTag("auteur")) {
    c.SetString("author", c.GetString("auteur"));
    c.RemoveSubTag("auteur");
  }
}

}  // namespace OvelLib
