// The simulator's mesh resources on their own (no database): what they load with (render
// kernel, material manager, option bytes), how every failure reaches the resource system,
// the load state of their materials' textures and the data-size estimate.
#include "FerroxIndexedMeshLODResource.h"
#include "FerroxIndexedMeshResource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../../../brov/gfx/tests/MaterialTesting.h"
#include "FerroxLODMeshFile.h"
#include "LODMeshFileBuilder.h"
#include "OldMeshFileBuilder.h"
#include "SceneDescriptionGenerator.h"
#include "TempFolder.h"
#include "brov/base/files/File.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/scene/Particle.h"
#include "brov/model/ParticleBone.h"
#include "brov/gfx/Material.h"
#include "brov/gfx/Texture.h"
#include "brov/gfx/TextureResource.h"

using Brov::PString;
using Brov::Resource;
using fixtures::LODMeshFileOptions;
using fixtures::LODMeshLevel;
using fixtures::OldMeshFileOptions;
using Bytes = std::vector<uint8_t>;

namespace {

// LOD mesh files whose material the engine's material manager makes.
LODMeshFileOptions Lod() {
  // The name the files store for their material has to be one that the material manager can make,
  // because a LOD resource loaded with a render kernel gets its materials from that manager.
  LODMeshFileOptions o;
  o.materialName = "m.onetex";
  return o;
}

// Switches the one capability on or off and leaves the rest of the profile at its defaults, so a
// test that passes it to a kernel varies nothing else.
Brov::DisplayProfile VertexPrograms(bool on) {
  Brov::DisplayProfile p;
  p.SetCapability(Brov::SoftwareDisplay::D_HW_VERTEX_PROCESSING, on);
  return p;
}

// Each test runs on a fresh fixture, so files and resources of one test are not seen by another,
// and names need to be unique just within a test.
class FerroxMeshResources : public ::testing::Test {
 protected:
  // Returns the full path, which the tests use both as the resource's name and as the argument of
  // Load. A file that cannot be opened fails the test but still yields the path, since a function
  // with a return value cannot use ASSERT.
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = folder_ / name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << name;
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return path;
  }
  // Goes through the byte form, so the text is written in binary mode: line ends stay a single
  // "\n" and no terminating zero is added.
  std::string Write(const std::string& name, const std::string& text) {
    return Write(name, Bytes(text.begin(), text.end()));
  }

  // Declared before the kernel and therefore destroyed after it, so the files outlast whatever the
  // kernel still holds when a test ends.
  testsupport::TempFolder folder_{"fxmeshres"};
  Brov::Testing::StartedKernel k_;
};

}  // namespace

TEST_F(FerroxMeshResources, LoadKeepsTheDefinitionAndCompletesItsChunks) {
  OldMeshFileOptions o;
  o.attachments = true;
  // Lock takes no path, so the name given here must already be the full path of the file.
  FerroxIndexedMeshResource mesh(PString(Write("a.im", fixtures::BuildOldMeshFile(o)).c_str()), nullptr);
  // Has to come before the lock: without a render kernel the load fails, even for an intact file.
  mesh.SetRenderKernel(k_.kernel);
  EXPECT_EQ(mesh.GetDefinition(), nullptr);
  EXPECT_EQ(mesh.CalculateDataSize(), 0) << "nothing loaded";
  // Puts an entry in the list first, so that the null head after the lock shows the load emptied
  // it and not that the list had been empty all along.
  mesh.AppendNode(new FerroxGeometryBaseResource::ListNode);
  ASSERT_EQ(mesh.Lock(), Resource::RES_OK);
  EXPECT_EQ(mesh.GetListHead(), nullptr) << "a binary load empties the list";
  FerroxIndexedMeshDefinition* d = mesh.GetDefinition();
  ASSERT_NE(d, nullptr) << "kept after loading completed";
  ASSERT_EQ(d->GetChunkCount(), 1u);
  const Brov::GeometryChunk& chunk = *d->GetChunks()[0];
  EXPECT_TRUE(d->GetMaterials()[0].IsValid());
  EXPECT_STREQ(d->GetChunkName(0).Text(), "");
  // The size of the object alone, the same before and after loading; the mesh it holds is counted
  // by CalculateDataSize instead.
  EXPECT_EQ(mesh.CalculateSize(), int32_t(sizeof(FerroxIndexedMeshResource)));
  // One attachment record, no bone; 4 vertices and 6 indices.
  EXPECT_EQ(mesh.CalculateDataSize(), int32_t(176 + 52 + 4 * chunk.GetVertexSize(0) + 2 * 6));
  EXPECT_EQ(mesh.LoadTxt("a.im"), Resource::RES_NO_LOAD_METHOD) << "no text form";
  mesh.Unlock();
}

TEST_F(FerroxMeshResources, EveryFailureIsFailedToLoad) {
  const std::string im = Write("b.im", fixtures::BuildOldMeshFile(OldMeshFileOptions{}));
  const std::string lm = Write("b.lm", fixtures::BuildLODMeshFile(Lod()));
  const std::string notMesh = Write("c.im", std::string("JIRF but nothing else"));
  // Differs from a null kernel: the resource finds a kernel, but one that has no material manager
  // to offer, so the two cases fail at different checks.
  Brov::RenderKernel unstarted(nullptr, 8.0f);  // no display, no material manager
  // The rows fail at successive points: no kernel, a kernel without manager, no file, and contents
  // that do not fit. The flag lod picks the type of the resource, not of the file, which lets the
  // last row hand a good mesh file to the LOD reader.
  const struct {
    const char* what;
    std::string path;
    bool lod;
    Brov::RenderKernel* kernel;
  } rows[] = {
      {"mesh without render kernel", im, false, nullptr},
      {"LOD mesh without render kernel", lm, true, nullptr},
      {"mesh without material manager", im, false, &unstarted},
      {"LOD mesh without material manager", lm, true, &unstarted},
      {"no such mesh file", folder_ / "absent.im", false, k_.kernel},
      {"no such LOD file", folder_ / "absent.lm", true, k_.kernel},
      {"not a mesh", notMesh, false, k_.kernel},
      {"a mesh file read as a LOD file", im, true, k_.kernel},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<FerroxGeometryBaseResource> r;
    if (row.lod)
      r = std::make_unique<FerroxIndexedMeshLODResource>(PString(row.path.c_str()), nullptr);
    else
      r = std::make_unique<FerroxIndexedMeshResource>(PString(row.path.c_str()), nullptr);
    r->SetRenderKernel(row.kernel);
    // Load is called directly, without Lock, so a row has no lock to give back and the checks
    // below see exactly what the failed load left behind: no definition, a size of 0 and no
    // instance.
    EXPECT_EQ(r->Load(row.path.c_str()), Resource::RES_FAILED_TO_LOAD);
    EXPECT_EQ(r->GetDefinition(), nullptr);
    EXPECT_EQ(r->CalculateDataSize(), 0);
    EXPECT_EQ(r->CreateMeshInstance(), nullptr);
    EXPECT_EQ(r->LoadComplete(), Resource::RES_OK) << "nothing to complete";
  }
  // Through the lock: the resource is invalid and stays so.
  FerroxIndexedMeshResource locked(PString(im.c_str()), nullptr);
  // The file is sound; the lock fails because no render kernel was set. A failed lock takes
  // nothing, so no Unlock follows it.
  EXPECT_EQ(locked.Lock(), Resource::RES_FAILED_TO_LOAD);
  EXPECT_EQ(locked.IsAllLoaded(), Resource::RES_FAILED_TO_LOAD);

  // A LOD text whose level file is missing; the text form keeps the list.
  const std::string text = Write("d.lm.txt", std::string("version 1.00\nmesh (\"0\") { name = \"absent.im\"; }\n"));
  FerroxIndexedMeshLODResource lod(PString(text.c_str()), nullptr);
  lod.SetRenderKernel(k_.kernel);
  // Counterpart of the binary load, which empties the list: this entry must still be there after
  // LoadTxt, even though the load fails.
  lod.AppendNode(new FerroxGeometryBaseResource::ListNode);
  EXPECT_EQ(lod.LoadTxt(text.c_str()), Resource::RES_FAILED_TO_LOAD);
  EXPECT_EQ(lod.GetDefinition(), nullptr);
  EXPECT_NE(lod.GetListHead(), nullptr);
}

TEST_F(FerroxMeshResources, TheLODTextLoadsItsLevelsThroughLoadTxt) {
  fixtures::SceneDescriptionOptions small;
  small.columns = small.rows = 2;
  small.bones = 0;
  small.frames = 0;
  Write("l0.imtxt", fixtures::GenerateSceneDescription(small));
  // Level meshes agree in their bones (none) and attachment points (one).
  OldMeshFileOptions point;
  point.attachments = true;
  Write("l1.im", fixtures::BuildOldMeshFile(point));
  // The text names its level files without a folder. They are found because they lie in the same
  // folder as the text, so all three have to be written to the same place.
  const std::string text = Write(
      "e.lm.txt", std::string("version 1.00\nmesh (\"0\") { name = \"l0.imtxt\"; }\nmesh (\"25\") { name = "
                              "\"l1.im\"; }\nmultiplier = 2;\n"));
  FerroxIndexedMeshLODResource lod(PString(text.c_str()), nullptr);
  lod.SetRenderKernel(k_.kernel);
  ASSERT_EQ(lod.LoadTxt(text.c_str()), Resource::RES_OK);
  // Lock would run both halves of loading; since the test calls LoadTxt itself, it must also
  // complete the load itself before looking at the levels.
  ASSERT_EQ(lod.LoadComplete(), Resource::RES_OK);
  FerroxIndexedMeshLODDefinition* d = lod.GetDefinition();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->GetLevelCount(), 2u);
  // The quoted level names "0" and "25" become the distances, in the order of the text. The
  // multiplier of 2 is kept apart and not worked into them: the second distance stays 25, not 50
  // or 12.5.
  EXPECT_EQ(d->GetSwitchDistances(), (std::vector<float>{0.0f, 25.0f}));
  EXPECT_FLOAT_EQ(d->GetMultiplier(), 2.0f);
  EXPECT_EQ(d->GetLevels()[1].chunkCount, 1u);
}

// The option bytes reach the definition as its build options: SoftwareAnimation (bytes 2 and
// 3) counts only when both bytes are set, and keeps a skinned level off vertex programs.
TEST_F(FerroxMeshResources, OptionBytesReachTheDefinition) {
  // The kernel below is given the address of this profile, so it is declared first and outlives
  // the kernel. With vertex processing switched on, the option bytes alone decide whether a level
  // is skinned in hardware.
  const Brov::DisplayProfile profile = VertexPrograms(true);
  Brov::Testing::StartedKernel programs(&profile);
  LODMeshFileOptions o = Lod();
  // Without bones there would be no skinned level, and hardwareSkinned would say nothing about the
  // options.
  o.bones = LODMeshFileOptions::kTable;
  const std::string path = Write("f.lm", fixtures::BuildLODMeshFile(o));
  // All four combinations of the two bytes. With 1/0 the value is given but not marked as present,
  // with 0/1 it is present but off; both leave hardware skinning on, and 1/1 alone turns it off.
  const struct {
    uint8_t value, present;
    bool hardware;
  } rows[] = {{0, 0, true}, {1, 1, false}, {1, 0, true}, {0, 1, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << int(row.value) << "/" << int(row.present));
    FerroxIndexedMeshLODResource lod(PString(path.c_str()), nullptr);
    lod.SetRenderKernel(programs.kernel);
    // Set before Load, because the flags are handed over when the definition is built; how a level
    // is skinned is settled by then.
    lod.GetOptions()[2] = row.value;
    lod.GetOptions()[3] = row.present;
    ASSERT_EQ(lod.Load(path.c_str()), Resource::RES_OK);
    EXPECT_EQ(lod.GetDefinition()->GetLevels()[0].hardwareSkinned, row.hardware);
    // The flags carry both bytes unchanged, even in the rows where they have no effect. Weighing
    // the value against its presence byte happens after this point.
    const Brov::GeometryFlags flags = lod.GetLoadFlags();
    EXPECT_EQ(flags.softwareAnimation, row.value);
    EXPECT_EQ(flags.softwareAnimationSet, row.present);
  }
  // The ten bytes in their order.
  FerroxIndexedMeshResource mesh(PString("g.im"), nullptr);
  for (int i = 0; i < FerroxGeometryBaseResource::kOptionBytes; ++i) mesh.GetOptions()[i] = uint8_t(10 + i);
  // Needs neither a file nor a render kernel, as it merely copies the option bytes. They hold 10
  // to 19, all different, so two swapped fields or a shift by one would show up at the index
  // concerned.
  const Brov::GeometryFlags f = mesh.GetLoadFlags();
  const uint8_t got[] = {f.softwareLighting,   f.softwareLightingSet,   f.softwareAnimation,
                         f.softwareAnimationSet, f.dynamicVertex,       f.dynamicVertexSet,
                         f.dynamicIndex,       f.dynamicIndexSet,       f.hardwareAnimationFloatPrecision,
                         f.hardwareAnimationFloatPrecisionSet};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], 10 + i) << i;
  // None of the ten bytes belongs to the distance limit, so its flag must stay unset however they
  // are filled.
  EXPECT_EQ(f.lodDistanceLimitSet, 0);
}

TEST_F(FerroxMeshResources, LODDataSizeByHand) {
  LODMeshFileOptions o = Lod();
  // The level at -1 is the one named "open" below. It has no switch distance, which is why three
  // levels count as two distances and one named level in the sum.
  o.levels = {LODMeshLevel{10.0f, 1, {}}, LODMeshLevel{20.0f, 1, {}}, LODMeshLevel{-1.0f, 1, {}}};
  o.namedLevels = {{2, "open"}};
  o.bones = LODMeshFileOptions::kTable;
  o.attachments = true;
  const std::string path = Write("h.lm", fixtures::BuildLODMeshFile(o));
  FerroxIndexedMeshLODResource lod(PString(path.c_str()), nullptr);
  lod.SetRenderKernel(k_.kernel);
  ASSERT_EQ(lod.Lock(), Resource::RES_OK);
  const FerroxIndexedMeshLODDefinition& d = *lod.GetDefinition();
  ASSERT_EQ(d.GetLevelCount(), 3u);
  // Each level has one chunk of 4 vertices. The size of a vertex is asked of the chunk, as it
  // depends on the vertex format the load chose.
  uint32_t vertexBytes = 0;
  for (const auto& level : d.GetLevels()) vertexBytes += 4 * level.chunks[0]->GetVertexSize(0);
  // 2 bones, 2 attachments, 2 distances, 1 named level, 3 levels, 3 chunks of 6 indices; the
  // first record ("root") has 3 tables, each of one entry of 2 influences.
  const int32_t expected = 84 * 2 + 52 * 2 + 4 * 2 + 12 * 1 + 40 * 3 + 3 * (2 * 6) + 68 + 4 * 3 + 3 * (8 + 12 + 20 * 2);
  // The part worked out by hand comes to 708 bytes: 168 + 104 + 8 + 12 + 120 + 36 + 68 + 12 + 180.
  // If every vertex took 32 bytes, the vertices would add 3 * 4 * 32 = 384, making 1092.
  EXPECT_EQ(lod.CalculateDataSize(), expected + int32_t(vertexBytes));
  lod.Unlock();
}

namespace {

// A texture whose image, failure and resource a test sets.
class StateTexture : public Brov::Texture {
 public:
  // An image means loaded and missing means failed; with neither, the texture is still loading,
  // unless its resource reports a failure.
  StateTexture(bool image, bool missing, Brov::TextureResource* resource = nullptr)
      : Texture(PString("t"), nullptr), image(image), missing(missing), resource(resource) {}
  bool IsValid() override { return image; }
  bool IsMissing() override { return missing; }
  Brov::TextureResource* GetResource() const override { return resource; }
  // Counts the requests and changes nothing else, so a loading texture stays loading however often
  // it is asked.
  Brov::DisplayTexture* GetBitmapHandle() override {
    ++asked;
    return nullptr;
  }
  bool image;
  bool missing;
  Brov::TextureResource* resource;
  int asked = 0;
};

// A material that answers a given load state and holds up to two textures, one per type.
class StateMaterial : public Brov::Material {
 public:
  StateMaterial(uint32_t state, std::vector<Brov::Texture*> textures) : state(state), textures(std::move(textures)) {
    // Texture types start at 1, so textures[0] goes in as type 1. The "this->" matters: the
    // parameter has the same name and is empty once it has been moved from.
    for (size_t i = 0; i < this->textures.size(); ++i) SetTextureDefinition(int(i) + 1, PString("t"), 0.0f);
  }
  // Answers the given state whatever the textures are like, so a row can pair a loaded material
  // with a failed texture.
  Result IsLoaded() const override { return static_cast<Results>(state); }
  // With two textures, types 1 and 2 give entries 0 and 1, while 0 and 3 give null. The lower
  // bound is tested before the cast, as a negative type would turn into a huge index.
  Brov::Texture* GetTexture(int type) override {
    return type >= 1 && size_t(type) <= textures.size() ? textures[size_t(type) - 1] : nullptr;
  }
  uint32_t state;
  // Plain pointers without a reference: several materials share the same textures, and the test
  // releases them at its end.
  std::vector<Brov::Texture*> textures;
};

using MaterialArray = Brov::AutoReferenceArray<Brov::AutoReference<Brov::Material>>;

// Puts the materials into a loaded definition's array in place of its own.
void Replace(const MaterialArray& held, const std::vector<Brov::Material*>& materials) {
  // The definition hands its array out as const, but the array itself is not a const object, so
  // casting that away to change it is allowed.
  auto& array = const_cast<MaterialArray&>(held);
  array.Reallocate(uint32_t(materials.size()));
  // Attach takes over the reference that came with creating the material, so the array owns it
  // from here and callers must not release it. A material can therefore be put into one array
  // once.
  for (Brov::Material* m : materials) array.Append().Attach(m);
}

}  // namespace

TEST_F(FerroxMeshResources, LoadStateOfTheMaterialsTextures) {
  const std::string im = Write("i.im", fixtures::BuildOldMeshFile(OldMeshFileOptions{}));
  // Locking a resource whose file does not exist brings it into the failed state that one of the
  // textures below reports. The second resource is never locked and so keeps waiting.
  Brov::TextureResource failedRead(PString((folder_ / "absent.texture").c_str()), nullptr);
  EXPECT_EQ(failedRead.Lock(), Resource::RES_FAILED_TO_LOAD);
  Brov::TextureResource waiting(PString("waiting.texture"), nullptr);

  auto* withImage = new StateTexture(true, false);
  auto* loading = new StateTexture(false, false);
  auto* failed = new StateTexture(false, true);
  auto* resourceFailed = new StateTexture(false, false, &failedRead);
  auto* resourceWaiting = new StateTexture(false, false, &waiting);
  constexpr uint32_t kLoaded = Brov::Material::RES_OK, kWaiting = Brov::Material::RES_NOT_LOADED,
                     kNoTexture = Brov::Material::RES_TEX_NOT_FOUND;
  // The states are 0 for loaded, 1 for failed and 5 for partly loaded. IsAllLoaded stops at the
  // first material that is not loaded, and there at the first texture without image. LoadAll goes
  // further: with a loading texture before a failed one the state is 5, yet LoadAll answers false.
  // A failed texture in a loaded material does not count, and a failed resource behind a texture
  // gives state 1 but leaves LoadAll true.
  const struct {
    const char* what;
    std::vector<StateMaterial*> materials;
    int state;
    bool loadAll;
  } rows[] = {
      {"all loaded", {new StateMaterial(kLoaded, {failed})}, 0, true},
      {"a texture loading", {new StateMaterial(kWaiting, {withImage, loading})}, 5, true},
      {"the first texture without image failed", {new StateMaterial(kWaiting, {failed, loading})}, 1, false},
      {"a loading texture before a failed one", {new StateMaterial(kWaiting, {loading, failed})}, 5, false},
      {"its resource failed", {new StateMaterial(kWaiting, {resourceFailed})}, 1, true},
      {"its resource waits", {new StateMaterial(kWaiting, {resourceWaiting})}, 5, true},
      {"another state than waiting", {new StateMaterial(kNoTexture, {withImage})}, 1, true},
      {"the first material not loaded decides",
       {new StateMaterial(kLoaded, {}), new StateMaterial(kWaiting, {loading}), new StateMaterial(kWaiting, {failed})},
       5,
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    FerroxIndexedMeshResource r(PString(im.c_str()), nullptr);
    r.SetRenderKernel(k_.kernel);
    ASSERT_EQ(r.Lock(), Resource::RES_OK);
    // Comes after the lock, since loading is what creates the array. Each row uses a new resource,
    // so no materials are carried over.
    Replace(r.GetDefinition()->GetMaterials(), std::vector<Brov::Material*>(row.materials.begin(), row.materials.end()));
    EXPECT_EQ(r.IsAllLoaded(), row.state);
    // The texture is shared by several rows and may have been asked before, so the count restarts
    // here and covers LoadAll alone.
    loading->asked = 0;
    EXPECT_EQ(r.LoadAll(), row.loadAll);
    if (std::string(row.what) == "a texture loading") {
      EXPECT_EQ(loading->asked, 1) << "asked for its image";
    }
    r.Unlock();
  }

  // The LOD resource asks the materials of every level.
  LODMeshFileOptions o = Lod();
  o.levels = {LODMeshLevel{10.0f, 1, {}}, LODMeshLevel{20.0f, 1, {}}};
  const std::string lm = Write("i.lm", fixtures::BuildLODMeshFile(o));
  FerroxIndexedMeshLODResource lod(PString(lm.c_str()), nullptr);
  lod.SetRenderKernel(k_.kernel);
  ASSERT_EQ(lod.Lock(), Resource::RES_OK);
  // Level 0 is fully loaded, so the answers below can come from nowhere but level 1; a resource
  // that looked at the first level alone would report 0.
  Replace(lod.GetDefinition()->GetLevels()[0].materials, {new StateMaterial(kLoaded, {})});
  Replace(lod.GetDefinition()->GetLevels()[1].materials, {new StateMaterial(kWaiting, {loading})});
  EXPECT_EQ(lod.IsAllLoaded(), Resource::RES_PARTIAL_LOAD);
  Replace(lod.GetDefinition()->GetLevels()[1].materials, {new StateMaterial(kWaiting, {failed})});
  EXPECT_EQ(lod.IsAllLoaded(), Resource::RES_FAILED_TO_LOAD);
  EXPECT_FALSE(lod.LoadAll());
  lod.Unlock();

  // Neither the materials nor the resources release these textures, so the test does it itself,
  // after the last question about a load state.
  for (StateTexture* t : {withImage, loading, failed, resourceFailed, resourceWaiting}) t->Release();
}

TEST_F(FerroxMeshResources, CreateMeshInstanceByKindOfMesh) {
  OldMeshFileOptions skinned;
  skinned.tail = OldMeshFileOptions::kInfluences;  // two bones, "root" and "arm"
  // The same skinned file, with its largest matrices per chunk set to 0 below. That number lies 48
  // bytes after the tag: 4 + 4 + 4 + 28 + 4 + 4. The bones remain, so the row using it shows that
  // bones alone do not make a skinned instance.
  Bytes noMatrices = fixtures::BuildOldMeshFile(skinned);
  // INFO: tag, size, version, position, orientation, chunk count, largest weights per vertex,
  // then the largest matrices per chunk.
  fixtures::PutU32(noMatrices, fixtures::FindTag(noMatrices, "INFO") + 4 + 4 + 4 + 28 + 4 + 4, 0);

  LODMeshFileOptions lodSkinned = Lod();
  lodSkinned.bones = LODMeshFileOptions::kTable;
  // The same bones in a loop ("root" under "arm"): no record without a parent, so no root.
  FerroxLODMeshFile loop;
  {
    // Goes through the reader and writer of the format instead of patching bytes, so the changed
    // name, which is shorter by a letter, leaves the file consistent.
    const Bytes bytes = fixtures::BuildLODMeshFile(lodSkinned);
    ASSERT_EQ(loop.Read(bytes.data(), uint32_t(bytes.size())), 0);
    ASSERT_EQ(loop.bones.size(), 2u);
    loop.bones[0].parentName = PString("arm");
    Brov::File out;
    ASSERT_FALSE(out.Open((folder_ / "loop.lm").c_str(), Brov::File::kModeWrite).Failed());
    ASSERT_EQ(loop.Write(out), 0);
  }

  const struct {
    const char* what;
    std::string path;
    bool lod;
    int id;  // 0: no instance
  } rows[] = {
      {"rigid mesh", Write("r.im", fixtures::BuildOldMeshFile(OldMeshFileOptions{})), false, 17},
      {"skinned mesh", Write("s.im", fixtures::BuildOldMeshFile(skinned)), false, 18},
      {"bones without matrices per chunk", Write("n.im", noMatrices), false, 17},
      {"rigid LOD mesh", Write("r.lm", fixtures::BuildLODMeshFile(Lod())), true, 21},
      {"skinned LOD mesh", Write("s.lm", fixtures::BuildLODMeshFile(lodSkinned)), true, 22},
      {"skinned LOD mesh without root bone", folder_ / "loop.lm", true, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<FerroxGeometryBaseResource> r;
    if (row.lod)
      r = std::make_unique<FerroxIndexedMeshLODResource>(PString(row.path.c_str()), nullptr);
    else
      r = std::make_unique<FerroxIndexedMeshResource>(PString(row.path.c_str()), nullptr);
    r->SetRenderKernel(k_.kernel);
    // Succeeds in every row, also for the bones in a loop: a missing root bone does not stop the
    // load, it shows up when an instance is wanted.
    ASSERT_EQ(r->Lock(), Resource::RES_OK);
    ASSERT_NE(r->GetDefinition(), nullptr);
    // The caller owns the new instance, and destroying it is what gives its lock on the resource
    // back.
    std::unique_ptr<Brov::Particle> instance(r->CreateMeshInstance());
    if (row.id == 0) {
      EXPECT_EQ(instance, nullptr);
      EXPECT_GT(r->GetDefinition()->GetBoneCount(), 0u);
      EXPECT_EQ(r->GetDefinition()->GetRootBone(), nullptr);
    } else {
      ASSERT_NE(instance, nullptr);
      EXPECT_EQ(instance->GetID(), row.id);
      // One lock from the test and one from the instance.
      EXPECT_EQ(r->GetLockCount(), 2) << "the instance holds the resource locked";
      instance.reset();
    }
    // Holds for the row without an instance too: a creation that comes to nothing must not leave a
    // lock behind.
    EXPECT_EQ(r->GetLockCount(), 1);
    r->Unlock();
  }
  // Without render kernel: none, even with a definition.
  FerroxIndexedMeshResource mesh(PString(rows[0].path.c_str()), nullptr);
  mesh.SetRenderKernel(k_.kernel);
  ASSERT_EQ(mesh.Lock(), Resource::RES_OK);
  // Taken away after the lock, because loading needs the kernel; this way the definition is there
  // and the missing kernel is the sole reason for getting no instance.
  mesh.SetRenderKernel(nullptr);
  EXPECT_EQ(mesh.CreateMeshInstance(), nullptr);
  mesh.Unlock();
}
