// The mesh resources on their own (no database): loading and completing newer-layout meshes
// and LOD meshes of both forms, their failures, build options reaching the chunks, the load
// state of their materials' textures and the data-size estimate.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../../gfx/tests/MaterialTesting.h"
#include "FakeMeshMaterialMaker.h"
#include "LodTextWriter.h"
#include "NewMeshFileBuilder.h"
#include "OldMeshFileBuilder.h"
#include "TempFolder.h"
#include "brov/scene/AttachmentPoint.h"
#include "brov/model/DynamicIndexedMeshInstance.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/model/DynamicIndexedMeshLODInstance.h"
#include "brov/model/IndexedMeshInstance.h"
#include "brov/model/IndexedMeshLODInstance.h"
#include "brov/model/IndexedMeshLODResource.h"
#include "brov/model/IndexedMeshResource.h"
#include "brov/model/InfluenceMesh.h"
#include "brov/gfx/Material.h"
#include "brov/model/ParticleBone.h"
#include "brov/hub/PluginType.h"
#include "brov/load/ResourceType.h"
#include "brov/gfx/Texture.h"
#include "brov/gfx/TextureResource.h"

using Brov::IndexedMeshLODResource;
using Brov::IndexedMeshResource;
using Brov::PString;
using Brov::Resource;
using fixtures::NewMeshBlock;
using fixtures::NewMeshFileBuilder;
using fixtures::NewMeshFileOptions;

namespace {

// Several tests count on this sample's contents: two blocks, the root bone "bRoot", the points
// "hook" and "ref", and the position (1, 2, 3).
NewMeshFileOptions Skinned() { return NewMeshFileBuilder::TwoBoneSkinned(); }

// Gives each test a fresh folder and a started kernel. Resources made in a test body are destroyed
// before these members, so the kernel they point to outlives them.
class MeshResources : public ::testing::Test {
 protected:
  // Returns the full path, which the resources take as their name. It uses EXPECT and not ASSERT
  // because a fatal assertion needs a function that returns void. Binary mode keeps line ends in
  // the bytes as they are.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder_ / name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << name;
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return path;
  }
  std::string Write(const std::string& name, const std::string& text) {
    return Write(name, std::vector<uint8_t>(text.begin(), text.end()));
  }

  testsupport::TempFolder folder_{"meshres"};
  Brov::Testing::StartedKernel k_;
};

}  // namespace

TEST_F(MeshResources, ANewerLayoutMeshCompletesAndKeepsItsData) {
  IndexedMeshResource r(PString(Write("a.im", NewMeshFileBuilder::Build(Skinned())).c_str()), nullptr);
  // Must be set before Lock: the file can be read without a kernel, but the load cannot be
  // completed.
  r.renderKernel = k_.kernel;
  ASSERT_EQ(r.Lock(), Resource::RES_OK);
  EXPECT_FALSE(r.HasDefinition()) << "the definition goes once its data is taken over";
  EXPECT_FALSE(r.IsLegacy());
  ASSERT_EQ(r.GetChunks().Count(), 2u);
  ASSERT_EQ(r.GetMaterials().Count(), 2u);
  EXPECT_TRUE(r.GetChunks()[1].IsValid());
  EXPECT_TRUE(r.GetMaterials()[1].IsValid());
  EXPECT_EQ(r.GetMeshPosition().x, 1.0f);
  EXPECT_EQ(r.GetMeshPosition().z, 3.0f);
  EXPECT_EQ(r.GetBounds().extents[0], 0.5f);
  ASSERT_NE(r.GetRootBone(), nullptr);
  EXPECT_STREQ(r.GetRootBone()->GetName().Text(), "bRoot");
  // The two points of the sample end up in different places: "hook" is found in the bone tree,
  // while "ref" is the single entry of the reference points.
  EXPECT_NE(r.GetRootBone()->FindByName(PString("hook")), nullptr);
  ASSERT_NE(r.GetInfluenceMesh(), nullptr);
  EXPECT_EQ(r.GetInfluenceMesh()->GetRecordCount(), 2u);
  ASSERT_EQ(r.GetReferencePoints().Count(), 1u);
  EXPECT_STREQ(r.GetReferencePoints()[0].name.Text(), "ref");
  // Only the object itself is counted here. The vertex and index data show up in
  // CalculateDataSize.
  EXPECT_EQ(r.CalculateSize(), static_cast<int32_t>(sizeof(IndexedMeshResource)));
  // Asked while the test still holds its lock, so this has to stay before Unlock.
  EXPECT_FALSE(r.Unload());
  EXPECT_EQ(r.LoadTxt("a.im"), Resource::RES_NO_LOAD_METHOD);
  r.Unlock();
}

TEST_F(MeshResources, EveryDefinitionFailureIsFailedToLoad) {
  // An index past the vertices: the headers read, the bulk data does not.
  NewMeshFileOptions badBulk;
  // Only the last of the six indices is changed, to 9. Load still answers RES_OK for this file,
  // and the error shows only when the load is completed.
  badBulk.blocks[0].indices = {0, 1, 2, 0, 2, 9};
  NewMeshFileOptions older;
  older.firstTag = "INFO";
  // The files are written while this table is being built, so they all exist before the loop runs.
  // The checks after the loop use bulk.im and old.im again.
  const struct {
    const char* what;
    std::string path;
    int load;
    bool legacy;
  } rows[] = {
      {"no file", folder_ / "absent.im", Resource::RES_FAILED_TO_LOAD, false},
      {"not a mesh", Write("text.im", std::string("JIRF but nothing else")), Resource::RES_FAILED_TO_LOAD, false},
      {"newer version", Write("v.im", [] {
         NewMeshFileOptions o;
         o.infoVersion = 101;
         return NewMeshFileBuilder::Build(o);
       }()),
       Resource::RES_FAILED_TO_LOAD, false},
      {"older layout", Write("old.im", NewMeshFileBuilder::Build(older)), Resource::RES_OK, true},
      {"an index past the vertices", Write("bulk.im", NewMeshFileBuilder::Build(badBulk)), Resource::RES_OK, false},
  };
  for (const auto& row : rows) {
    IndexedMeshResource r(PString(row.path.c_str()), nullptr);
    EXPECT_EQ(r.Load(row.path.c_str()), row.load) << row.what;
    EXPECT_EQ(r.IsLegacy(), row.legacy) << row.what;
    // An older-layout file loads with RES_OK and yet leaves no definition of the newer kind, so
    // the load result alone does not decide this.
    EXPECT_EQ(r.HasDefinition(), row.load == Resource::RES_OK && !row.legacy) << row.what;
  }
  // A definition that fails while completing goes, and the answer is still 1.
  IndexedMeshResource bulk(PString((folder_ / "bulk.im").c_str()), nullptr);
  // With the kernel set, the failure below can come only from the bulk data and not from a missing
  // kernel.
  bulk.renderKernel = k_.kernel;
  EXPECT_EQ(bulk.Lock(), Resource::RES_FAILED_TO_LOAD);
  EXPECT_FALSE(bulk.HasDefinition());

  // An older-layout mesh file is no LOD mesh.
  IndexedMeshLODResource lod(PString((folder_ / "old.im").c_str()), nullptr);
  // The same file that the plain mesh resource accepts as older layout is refused here.
  EXPECT_EQ(lod.Load((folder_ / "old.im").c_str()), Resource::RES_FAILED_TO_LOAD);
  EXPECT_FALSE(lod.HasDefinition());
}

// Reading and completing are separate steps. Without a kernel the first succeeds and the second
// fails, for plain and LOD meshes alike, and no instance can be made from either.
TEST_F(MeshResources, WithoutRenderKernelNothingCompletes) {
  const std::string path = Write("a.im", NewMeshFileBuilder::Build(Skinned()));
  IndexedMeshResource r(PString(path.c_str()), nullptr);
  EXPECT_EQ(r.Lock(), Resource::RES_FAILED_TO_LOAD);
  // Differs from a completion that fails on bad bulk data, where the definition is dropped.
  EXPECT_TRUE(r.HasDefinition()) << "kept until the resource goes";
  EXPECT_EQ(r.GetChunks().Count(), 0u);
  EXPECT_EQ(r.CreateMeshInstance(), nullptr);

  IndexedMeshLODResource lod(PString("x.lm"), nullptr);
  // The text is read from the path passed in, so the resource's own name "x.lm" needs no file. A
  // text with nothing but its version line is accepted.
  EXPECT_EQ(lod.LoadTxt(Write("x.lm.txt", std::string("version 1.00\n")).c_str()), Resource::RES_OK);
  EXPECT_EQ(lod.LoadComplete(), Resource::RES_FAILED_TO_LOAD);
  EXPECT_EQ(lod.CreateMeshInstance(), nullptr);
}

// Three sources are ranked: a value in the options file wins, then the value set on the resource,
// and with neither the chunk gets no processor lighting. A file that exists but does not name the
// option counts as silent.
TEST_F(MeshResources, OptionsOfTheResourceYieldToTheMeshOptionsFile) {
  const struct {
    const char* what;
    int resource;  // -1: not set on the resource
    const char* file;
    bool processorLighting;
  } rows[] = {
      {"file true over resource false", 0, "Mesh { SoftwareLighting = true; }\n", true},
      {"file false over resource true", 1, "Mesh { SoftwareLighting = false; }\n", false},
      {"file silent keeps resource true", 1, "Mesh { DynamicIndex = false; }\n", true},
      {"file silent keeps resource false", 0, nullptr, false},
      {"neither", -1, nullptr, false},
  };
  int n = 0;
  for (const auto& row : rows) {
    // The options file is found by the stem of the mesh, as o1.mesh.txt for o1.im. A new stem per
    // row keeps a row without a file from picking up the options of an earlier one.
    const std::string stem = "o" + std::to_string(++n);
    const std::string path = Write(stem + ".im", NewMeshFileBuilder::Build(NewMeshFileOptions{}));
    if (row.file) Write(stem + ".mesh.txt", std::string("version 1.00\n") + row.file);
    IndexedMeshResource r(PString(path.c_str()), nullptr);
    r.renderKernel = k_.kernel;
    // The value and its "set" bit go together. For -1 neither is touched, which keeps "not set"
    // apart from "set to false".
    if (row.resource >= 0) {
      r.buildFlags.softwareLighting = uint8_t(row.resource);
      r.buildFlags.softwareLightingSet = 1;
    }
    ASSERT_EQ(r.Lock(), Resource::RES_OK) << row.what;
    ASSERT_EQ(r.GetChunks().Count(), 1u) << row.what;
    EXPECT_EQ((r.GetChunks()[0]->GetFlags() & Brov::GeometryChunk::kProcessorLighting) != 0, row.processorLighting)
        << row.what;
    r.Unlock();
  }
}

// Covers the chunked form through Lock, then the text form through LoadTxt and LoadComplete, and
// last a text whose level file does not exist.
TEST_F(MeshResources, LodMeshesOfBothFormsComplete) {
  NewMeshFileOptions chunked;
  chunked.blocks = {NewMeshBlock{}, NewMeshBlock{}};
  chunked.lodTable = true;
  chunked.lodLevels = {{0.0f, {0}}, {40.0f, {1}}};
  // The number is a level index: "Door" names level 1, which is checked below as levelIndex.
  chunked.lodNamed = {{1, "Door", true}};
  chunked.lodCalcPoint = 1;
  chunked.lodMultiplier = 2.0f;
  const std::string lm = Write("a.lm", NewMeshFileBuilder::Build(chunked));
  IndexedMeshLODResource r(PString(lm.c_str()), nullptr);
  r.renderKernel = k_.kernel;
  ASSERT_EQ(r.Lock(), Resource::RES_OK);
  EXPECT_FALSE(r.HasDefinition());
  EXPECT_FALSE(r.IsText());
  ASSERT_EQ(r.GetDistances().Count(), 2u);
  EXPECT_EQ(r.GetDistances()[1], 40.0f);
  EXPECT_EQ(r.GetCalcPoint(), 1u);
  EXPECT_EQ(r.GetMultiplier(), 2.0f);
  ASSERT_EQ(r.GetLevels().Count(), 2u);
  EXPECT_EQ(r.GetLevels()[1].chunkCount, 1u);
  ASSERT_EQ(r.GetNamedMeshes().Count(), 1u);
  EXPECT_EQ(r.GetNamedMeshes()[0].levelIndex, 1u);
  EXPECT_EQ(r.GetMeshPosition().y, 2.0f);
  EXPECT_EQ(r.CalculateSize(), -1) << "all bits set";
  r.Unlock();

  Write("l0.im", NewMeshFileBuilder::Build(NewMeshFileOptions{}));
  Write("l1.im", NewMeshFileBuilder::Build(Skinned()));
  fixtures::LodTextOptions text;
  // "Hatch" names the file that level 0 already uses. It therefore becomes a named mesh with
  // levelIndex 0 and adds no third level. Its name comes back in lower case.
  text.meshes = {{"0", "l0.im"}, {"10", "l1.im"}, {"Hatch", "l0.im"}};
  text.extra = "AnimationCutOff = 0.5;\n";
  const std::string lmtxt = Write("b.lm.txt", fixtures::WriteLodText(text));
  IndexedMeshLODResource t(PString(lmtxt.c_str()), nullptr);
  t.renderKernel = k_.kernel;
  // The two steps are called one by one, so that the definition can be seen between them: present
  // after LoadTxt, gone after LoadComplete.
  ASSERT_EQ(t.LoadTxt(lmtxt.c_str()), Resource::RES_OK);
  EXPECT_TRUE(t.HasDefinition());
  EXPECT_TRUE(t.IsText());
  ASSERT_EQ(t.LoadComplete(), Resource::RES_OK);
  EXPECT_FALSE(t.HasDefinition());
  ASSERT_EQ(t.GetLevels().Count(), 2u);
  // l1.im has two blocks, so its level has two chunks.
  EXPECT_EQ(t.GetLevels()[1].chunkCount, 2u);
  EXPECT_EQ(t.GetAnimationCutOff(), 0.5f);
  ASSERT_EQ(t.GetNamedMeshes().Count(), 1u);
  EXPECT_STREQ(t.GetNamedMeshes()[0].name.Text(), "hatch");
  EXPECT_EQ(t.GetNamedMeshes()[0].levelIndex, 0u);
  // The last level's skeleton and influence mesh, and its reference point.
  ASSERT_NE(t.GetRootBone(), nullptr);
  ASSERT_NE(t.GetInfluenceMesh(), nullptr);
  // A bone's record has an entry for each of the two levels, although only l1.im is skinned.
  EXPECT_EQ(t.GetInfluenceMesh()->GetRecord(0).levels.size(), 2u);
  ASSERT_EQ(t.GetReferencePoints().Count(), 1u);

  // A LOD text that does not load fails the completion and its definition goes.
  const std::string bad = Write("c.lm.txt", std::string("version 1.00\nMesh (\"0\") { Name = \"absent.im\"; }\n"));
  IndexedMeshLODResource failed(PString(bad.c_str()), nullptr);
  failed.renderKernel = k_.kernel;
  // Reading the text does not open the level files, so the missing absent.im is noticed only by
  // LoadComplete.
  ASSERT_EQ(failed.LoadTxt(bad.c_str()), Resource::RES_OK);
  EXPECT_EQ(failed.LoadComplete(), Resource::RES_FAILED_TO_LOAD);
  EXPECT_FALSE(failed.HasDefinition());
}

namespace {

// A texture whose image, failure and resource a test sets.
class StateTexture : public Brov::Texture {
 public:
  // The resource pointer is only stored, without a reference, so the resource has to outlive the
  // texture's use.
  StateTexture(bool image, bool missing, Brov::TextureResource* resource = nullptr)
      : Texture(PString("t"), nullptr), image(image), missing(missing), resource(resource) {}
  bool IsValid() override { return image; }
  bool IsMissing() override { return missing; }
  Brov::TextureResource* GetResource() const override { return resource; }
  // Counts the requests, so a test can tell whether LoadAll asked this texture for its image.
  Brov::DisplayTexture* GetBitmapHandle() override {
    ++asked;
    return nullptr;
  }
  bool image;
  bool missing;
  Brov::TextureResource* resource;
  int asked = 0;
};

// A material that reports itself loaded or not and holds up to two textures, one per type.
class StateMaterial : public Brov::Material {
 public:
  StateMaterial(bool loaded, std::vector<Brov::Texture*> textures) : loaded(loaded), textures(std::move(textures)) {
    // Texture types start at 1, so entry 0 of the list becomes type 1. The member is named through
    // this-> because the parameter of the same name has already been moved from.
    for (size_t i = 0; i < this->textures.size(); ++i) SetTextureDefinition(int(i) + 1, PString("t"), 0.0f);
  }
  Result IsLoaded() const override { return loaded ? RES_OK : RES_NOT_LOADED; }
  // Type 0 and types past the list give null. The pointer is handed out without a new reference,
  // and the textures must live longer than the material.
  Brov::Texture* GetTexture(int type) override {
    return type >= 1 && size_t(type) <= textures.size() ? textures[size_t(type) - 1] : nullptr;
  }
  bool loaded;
  std::vector<Brov::Texture*> textures;
};

// A loaded mesh resource whose materials the test hands in.
class StateResource : public IndexedMeshResource {
 public:
  // Starts out as available, so the tests need neither a file nor a Lock.
  StateResource() : IndexedMeshResource(PString("state.im"), nullptr) { state_ = kAvailable; }
  // Takes one more reference per material for the list to keep. The caller still owns its own and
  // has to release it.
  void SetMaterials(const std::vector<Brov::Material*>& list) {
    materials_.Reallocate(uint32_t(list.size()));
    for (Brov::Material* m : list) {
      m->AddReference();
      materials_.Append().Attach(m);
    }
  }
  // Adds no reference, unlike SetMaterials: the caller's reference passes to the list, so the
  // caller must not release the chunk afterwards.
  void SetChunks(const std::vector<Brov::GeometryChunk*>& list) {
    chunks_.Reallocate(uint32_t(list.size()));
    for (Brov::GeometryChunk* c : list) chunks_.Append().Attach(c);
  }
  void SetInfluence(Brov::InfluenceMesh* influence) { influence_ = influence; }
};

}  // namespace

TEST_F(MeshResources, LoadStateOfTheMaterialsTextures) {
  // A texture resource whose read failed answers 1 to IsAllLoaded; one never read answers 5.
  Brov::TextureResource failedRead(PString((folder_ / "absent.texture").c_str()), nullptr);
  EXPECT_EQ(failedRead.Lock(), Resource::RES_FAILED_TO_LOAD);
  Brov::TextureResource waiting(PString("waiting.texture"), nullptr);

  // Made with new and given back with Release, since textures are reference counted. The
  // references below only make the table easier to read.
  auto* withImageP = new StateTexture(true, false);
  auto* loadingP = new StateTexture(false, false);
  auto* failedP = new StateTexture(false, true);
  auto* resourceFailedP = new StateTexture(false, false, &failedRead);
  auto* resourceWaitingP = new StateTexture(false, false, &waiting);
  StateTexture &withImage = *withImageP, &loading = *loadingP, &failed = *failedP;
  StateTexture &resourceFailed = *resourceFailedP, &resourceWaiting = *resourceWaitingP;
  // For the state, the first unloaded material decides, and in it the first texture without an
  // image: 1 if that one failed, else 5. So {failed, loading} gives 1 and {loading, failed} gives
  // 5. LoadAll goes on past that point and answers false if any texture of an unloaded material is
  // itself missing. A failed texture resource alone does not make it false.
  const struct {
    const char* what;
    std::vector<StateMaterial*> materials;
    int state;
    bool loadAll;
  } rows[] = {
      {"all loaded", {new StateMaterial(true, {&loading}), new StateMaterial(true, {&failed})}, 0, true},
      {"a texture loading", {new StateMaterial(false, {&withImage, &loading})}, 5, true},
      {"the first texture without image failed", {new StateMaterial(false, {&failed, &loading})}, 1, false},
      {"a loading texture before a failed one", {new StateMaterial(false, {&loading, &failed})}, 5, false},
      {"its resource failed", {new StateMaterial(false, {&resourceFailed})}, 1, true},
      {"its resource waits", {new StateMaterial(false, {&resourceWaiting})}, 5, true},
      {"no texture without image", {new StateMaterial(false, {&withImage})}, 5, true},
      {"answered at the first unloaded material", {new StateMaterial(false, {&loading}), new StateMaterial(false, {&failed})}, 5, false},
      {"loaded materials are passed over", {new StateMaterial(true, {}), new StateMaterial(false, {&failed})}, 1, false},
  };
  for (const auto& row : rows) {
    StateResource r;
    std::vector<Brov::Material*> list(row.materials.begin(), row.materials.end());
    r.SetMaterials(list);
    // The test drops its own references here. The resource holds the remaining ones, so the
    // materials go with it at the end of each row.
    for (Brov::Material* m : list) m->Release();
    EXPECT_EQ(r.IsAllLoaded(), row.state) << row.what;
    // Reset after IsAllLoaded, because the texture is shared by several rows and only the requests
    // of LoadAll are to be counted.
    loading.asked = 0;
    EXPECT_EQ(r.LoadAll(), row.loadAll) << row.what;
    if (std::string(row.what) == "a texture loading") {
      EXPECT_EQ(loading.asked, 1) << "asked for its image";
    }
  }
  StateResource r;
  EXPECT_EQ(r.IsAllLoaded(), 0) << "no materials";
  // Released last, as the materials of all rows point to these textures without holding
  // references.
  for (StateTexture* t : {withImageP, loadingP, failedP, resourceFailedP, resourceWaitingP}) t->Release();
}

TEST_F(MeshResources, DataSizeCountsChunksAndInfluences) {
  StateResource r;
  // 4 vertices of 32 bytes, 6 indices, 2 primitives.
  auto* chunk = new meshtest::RigidChunk(4, 2, 6, 0, Brov::GeometryChunk::kTriangleList);
  ASSERT_EQ(chunk->GetVertexSize(0), 32u);
  r.SetChunks({chunk});
  // On top of the resource and the chunk allowance come 4 * 32 = 128 bytes of vertices, 2 * 6 = 12
  // of indices and 12 * 2 = 24 for the primitives, together 164.
  EXPECT_EQ(r.CalculateDataSize(),
            int32_t(sizeof(Resource) + 4 * 32 + 2 * 6 + 12 * 2 + IndexedMeshResource::kChunkAllowance));

  // Two bones of one level: 3 and 1 influences on chunk 0.
  auto* influence = new Brov::InfluenceMesh;
  // Room for two bones and one level has to be made before influences are added. The calls below
  // pass the bone first, then the level.
  influence->Allocate(2, 1);
  Brov::InfluenceMesh::ChunkInfluence three, one;
  three.influences = std::make_shared<Brov::InfluenceMesh::InfluenceArray>(3);
  one.influences = std::make_shared<Brov::InfluenceMesh::InfluenceArray>(1);
  influence->AddInfluence(0, 0, three);
  influence->AddInfluence(1, 0, one);
  r.SetInfluence(influence);
  // Each bone costs its structure and 20 bytes, each influence 20 more. With 3 + 1 influences that
  // is two structures plus 40 + 80 = 120 bytes.
  const size_t bones = 2 * (sizeof(Brov::InfluenceMesh::InfluenceBone) + 12 + 8) + 20 * (3 + 1);
  EXPECT_EQ(r.CalculateDataSize(), int32_t(sizeof(Resource) + 4 * 32 + 2 * 6 + 12 * 2 +
                                           IndexedMeshResource::kChunkAllowance + sizeof(Brov::InfluenceMesh) + bones));
}

// Loading module "*" makes the three mesh types of this module.
TEST(MeshResourceTypes, ModuleStarMakesImLmAndLmTxt) {
  Brov::PluginSystem::SetStaticPluginList(nullptr);
  const struct {
    const char* name;
    const char* classId;
    bool lod;
  } rows[] = {{"im", IndexedMeshResource::kClassId, false},
              {"lm", IndexedMeshLODResource::kClassId, true},
              {"lm.txt", IndexedMeshLODResource::kClassId, true}};
  // Each type made below comes with a reference that the test owns. They are kept here and
  // released together after the last row.
  std::vector<Brov::PluginType*> held;
  for (const auto& row : rows) {
    Brov::PluginType* type = nullptr;
    ASSERT_FALSE(Brov::PluginSystem::CreateInstance(&type, Brov::kResourceFactoryGroupId, PString(row.name)).Failed())
        << row.name;
    held.push_back(type);
    EXPECT_EQ(type->GetClassId(), Brov::UId(row.classId)) << row.name;
    auto* factory = dynamic_cast<Brov::ResourceTypeBase*>(type);
    ASSERT_NE(factory, nullptr);
    Resource* made = factory->CreateResource(PString("x"), nullptr);
    // Both casts are checked: each class must fail the cast to the other, so a factory that makes
    // the wrong kind shows up in either direction.
    EXPECT_EQ(dynamic_cast<IndexedMeshLODResource*>(made) != nullptr, row.lod) << row.name;
    EXPECT_EQ(dynamic_cast<IndexedMeshResource*>(made) != nullptr, !row.lod) << row.name;
    delete made;
  }
  for (Brov::PluginType* type : held) type->ReleaseReference();
}

// Traces where the five attachment names go. With the bone "bHand" present, "aHand" becomes a
// point under it. "aNone" has no matching bone and stays a reference point, as "pLamp" does.
// "xDrop" and the empty name appear in neither place. Without a skeleton "aHand" is a reference
// point too.
TEST_F(MeshResources, OlderLayoutMeshesCompleteThroughTheOlderDefinition) {
  const struct {
    const char* what;
    bool skeleton;
    std::vector<std::string> expectedPoints;
    bool handPoint;  // "aHand" hangs under the bone "bHand"
  } rows[] = {
      {"with skeleton", true, {"pLamp", "aNone"}, true},
      {"without skeleton", false, {"aHand", "pLamp", "aNone"}, false},
  };
  int n = 0;
  for (const auto& row : rows) {
    fixtures::OldMeshFileOptions o;
    if (row.skeleton) {
      o.tail = fixtures::OldMeshFileOptions::kSkeleton;
      o.boneNames = {"bRoot", "bHand"};
    }
    o.attachments = true;
    o.attachmentNames = {"aHand", "pLamp", "xDrop", "aNone", ""};
    // A new file name per row keeps the two variants apart in the shared folder.
    const std::string path = Write("old" + std::to_string(++n) + ".im", fixtures::BuildOldMeshFile(o));
    IndexedMeshResource r(PString(path.c_str()), nullptr);
    r.renderKernel = k_.kernel;
    ASSERT_EQ(r.Lock(), Resource::RES_OK) << row.what;
    EXPECT_TRUE(r.IsLegacy());
    EXPECT_FALSE(r.HasDefinition());
    // The file's placement is not used: the older path starts at the origin, unrotated.
    EXPECT_EQ(r.GetMeshPosition().x, 0.0f) << row.what;
    EXPECT_EQ(r.GetMeshPosition().y, 0.0f) << row.what;
    EXPECT_EQ(r.GetMeshOrientation().w, 1.0f) << row.what;
    EXPECT_EQ(r.GetMeshOrientation().x, 0.0f) << row.what;
    // The box of the quad (0, 0, 0) .. (1, 1, 0).
    EXPECT_EQ(r.GetBounds().centre.x, 0.5f) << row.what;
    EXPECT_EQ(r.GetBounds().extents[1], 0.5f) << row.what;
    ASSERT_EQ(r.GetChunks().Count(), 1u) << row.what;
    ASSERT_EQ(r.GetMaterials().Count(), 1u) << row.what;

    std::vector<std::string> points;
    for (uint32_t i = 0; i < r.GetReferencePoints().Count(); ++i) points.push_back(r.GetReferencePoints()[i].name.Text());
    EXPECT_EQ(points, row.expectedPoints) << row.what;
    // The comparison above does not stop the test when it fails, so an empty list must not be
    // indexed here.
    if (!points.empty()) {
      EXPECT_EQ(r.GetReferencePoints()[0].position.y, 5.0f);
    }
    EXPECT_EQ(r.GetRootBone() != nullptr, row.skeleton) << row.what;
    if (row.handPoint) {
      Brov::Particle* hand = r.GetRootBone()->FindByName(PString("bHand"));
      ASSERT_NE(hand, nullptr);
      Brov::Particle* point = r.GetRootBone()->FindByName(PString("aHand"));
      ASSERT_NE(point, nullptr);
      // Being found in the tree is not enough: the point has to hang directly under the hand bone
      // and be an attachment point, not a bone.
      EXPECT_EQ(point->GetParent(), hand);
      EXPECT_EQ(point->GetID(), Brov::AttachmentPoint::kTypeId);
      EXPECT_EQ(r.GetRootBone()->FindByName(PString("xDrop")), nullptr);
    }
    EXPECT_EQ(r.GetInfluenceMesh(), nullptr) << "no bone records";
    r.Unlock();
  }
}

// The same call makes a plain or a dynamic instance, depending on whether the mesh is skinned.
TEST_F(MeshResources, InstancesOfTheKindTheMeshNeeds) {
  const struct {
    const char* what;
    NewMeshFileOptions file;
    int id;
  } rows[] = {{"rigid", NewMeshFileOptions{}, Brov::IndexedMeshInstance::kTypeId},
              {"skinned", Skinned(), Brov::DynamicIndexedMeshInstance::kTypeId}};
  int n = 0;
  for (const auto& row : rows) {
    const std::string path = Write("i" + std::to_string(++n) + ".im", NewMeshFileBuilder::Build(row.file));
    IndexedMeshResource r(PString(path.c_str()), nullptr);
    r.renderKernel = k_.kernel;
    ASSERT_EQ(r.Lock(), Resource::RES_OK) << row.what;
    Brov::Particle* instance = r.CreateMeshInstance();
    ASSERT_NE(instance, nullptr) << row.what;
    EXPECT_EQ(instance->GetID(), row.id) << row.what;
    // One lock is the test's own and one belongs to the instance. Deleting the instance brings the
    // count back to 1, so it has to go before the resource does.
    EXPECT_EQ(r.GetLockCount(), 2) << "the instance holds the resource locked";
    EXPECT_EQ(instance->GetPosition().y, 2.0f) << row.what;
    delete instance;
    EXPECT_EQ(r.GetLockCount(), 1) << row.what;
    r.Unlock();
  }
}

// The LOD counterpart: a rigid mesh in chunked form and a skinned one in text form, whose single
// level is the two-bone sample.
TEST_F(MeshResources, LodInstancesOfTheKindTheMeshNeeds) {
  NewMeshFileOptions chunked;
  chunked.lodTable = true;
  chunked.lodLevels = {{0.0f, {0}}};
  const std::string lm = Write("r.lm", NewMeshFileBuilder::Build(chunked));
  Write("s.im", NewMeshFileBuilder::Build(Skinned()));
  fixtures::LodTextOptions text;
  text.meshes = {{"0", "s.im"}};
  Write("s.lm.txt", fixtures::WriteLodText(text));

  IndexedMeshLODResource rigid(PString(lm.c_str()), nullptr);
  rigid.renderKernel = k_.kernel;
  ASSERT_EQ(rigid.Lock(), Resource::RES_OK);
  // Read in its text form, as a database reads a name whose only file is the text.
  struct TextLod : IndexedMeshLODResource {
    explicit TextLod(const std::string& name) : IndexedMeshLODResource(PString(name.c_str()), nullptr) {
      // Set before Lock, which then reads s.lm.txt although the resource is named s.lm.
      flags_ |= kTextForm;
    }
  } skinned(folder_ / "s.lm");
  skinned.renderKernel = k_.kernel;
  ASSERT_EQ(skinned.Lock(), Resource::RES_OK);
  EXPECT_TRUE(skinned.IsText());

  const struct {
    IndexedMeshLODResource* resource;
    int id;
  } rows[] = {{&rigid, Brov::IndexedMeshLODInstance::kTypeId}, {&skinned, Brov::DynamicIndexedMeshLODInstance::kTypeId}};
  for (const auto& row : rows) {
    Brov::Particle* instance = row.resource->CreateMeshInstance();
    ASSERT_NE(instance, nullptr) << row.id;
    EXPECT_EQ(instance->GetID(), row.id);
    EXPECT_EQ(row.resource->GetLockCount(), 2) << "the instance holds the resource locked";
    // The instance goes first, as it holds a lock of its own. The Unlock after it gives back the
    // one taken by the test.
    delete instance;
    row.resource->Unlock();
  }
}
