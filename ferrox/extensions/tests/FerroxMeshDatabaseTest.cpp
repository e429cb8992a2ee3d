// The simulator's meshes end to end through a resource database over a temporary folder: the
// engine's mesh names reach the simulator's types through the built-in list's remaps, files
// are read on the loader thread and completed on the render kernel, and the resources keep
// their definitions.
#include "FerroxMeshDatabase.h"

#include <set>

#include "FerroxIndexedMeshInstance.h"
#include "FerroxIndexedMeshLODDefinition.h"
#include "FerroxIndexedMeshLODInstance.h"
#include "FerroxLODMeshFile.h"
#include "LODMeshFileBuilder.h"
#include "OldMeshFileBuilder.h"
#include "SceneDescriptionGenerator.h"
#include "brov/gfx/MaterialChunkCache.h"
#include "brov/gfx/NoTextureMaterial.h"
#include "brov/gfx/OneTextureMaterial.h"
#include "brov/model/MeshMaterialMaker.h"
#include "brov/scene/Camera.h"
#include "brov/scene/ViewElementArray.h"
#include "brov/scene/ViewPoint.h"
#include "brov/scene/ViewPort.h"

using Brov::Resource;
using ferrox_test::FerroxMeshDatabaseTest;
using fixtures::LODMeshFileOptions;
using fixtures::LODMeshLevel;
using fixtures::OldMeshFileOptions;

namespace {

// Chunks filed in the chunk caches of the materials and entries of their alpha-blend caches,
// each cache counted once.
int CountCached(const std::vector<Brov::Material*>& materials) {
  std::set<const Brov::MaterialChunkCache*> chunkCaches;
  std::set<const Brov::AlphaBlendCache*> blendCaches;
  for (const Brov::Material* m : materials) {
    if (auto* one = dynamic_cast<const Brov::OneTextureMaterial*>(m)) {
      chunkCaches.insert(one->GetChunkCache());
      blendCaches.insert(one->GetAlphaBlendCache());
    } else if (auto* none = dynamic_cast<const Brov::NoTextureMaterial*>(m)) {
      chunkCaches.insert(none->GetChunkCache());
      blendCaches.insert(none->GetAlphaBlendCache());
    }
  }
  int count = 0;
  for (const Brov::MaterialChunkCache* cache : chunkCaches)
    for (int b = 0; cache && b < cache->GetBatchCount(); ++b) count += cache->GetChunkCount(b);
  for (const Brov::AlphaBlendCache* cache : blendCaches) count += Brov::Testing::BlendEntries(cache);
  return count;
}

using MaterialArray = Brov::AutoReferenceArray<Brov::AutoReference<Brov::Material>>;

void Collect(const MaterialArray& array, std::vector<Brov::Material*>& out) {
  for (uint32_t i = 0; i < array.Count(); ++i)
    if (array[i].IsValid()) out.push_back(const_cast<Brov::Material*>(&*array[i]));
}

class FerroxMeshEndToEnd : public FerroxMeshDatabaseTest {
 protected:
  // The three meshes: "tree.im" from the builder (two chunks, one attachment point),
  // "gate.lm" written by the LOD definition (levels of two chunks and one), "signal.lm.txt"
  // naming a text description and a mesh file as its levels.
  void WriteMeshes() {
    OldMeshFileOptions tree;
    tree.chunkCount = 2;
    tree.attachments = true;
    Write("tree.im", fixtures::BuildOldMeshFile(tree));

    LODMeshFileOptions gate;
    gate.levels = {LODMeshLevel{10.0f, 2, {}}, LODMeshLevel{20.0f, 1, {}}};
    gate.materialName = "m.onetex";
    // Drawn at any distance: the render cut-off goes to 0 through the file's own writer.
    {
      const std::vector<uint8_t> built = fixtures::BuildLODMeshFile(gate);
      FerroxLODMeshFile file;
      ASSERT_EQ(file.Read(built.data(), uint32_t(built.size())), 0);
      file.renderCutOff = 0.0f;
      Brov::File out;
      ASSERT_FALSE(out.Open(root_.File("db/gate-source.lm").c_str(), Brov::File::kModeWrite).Failed());
      ASSERT_EQ(file.Write(out), 0);
    }
    FerroxIndexedMeshLODDefinition source{Brov::GeometryFlags{}};
    ASSERT_EQ(source.Load(kernel_->display, Brov::MeshMaterialMaker::Get(), nullptr,
                          root_.File("db/gate-source.lm").c_str(), 0xFFFFFFFFu),
              0u);
    Brov::File out;
    ASSERT_FALSE(out.Open(root_.File("db/gate.lm").c_str(), Brov::File::kModeWrite).Failed());
    ASSERT_EQ(source.Write(out), 0u);
    out.Close();

    fixtures::SceneDescriptionOptions scene;
    scene.columns = scene.rows = 2;
    scene.bones = 0;
    scene.frames = 0;
    Write("signal0.imtxt", fixtures::GenerateSceneDescription(scene));
    OldMeshFileOptions level;
    level.attachments = true;  // as the description has one point
    Write("signal1.im", fixtures::BuildOldMeshFile(level));
    Write("signal.lm.txt", std::string("version 1.00\nmesh (\"0\") { name = \"signal0.imtxt\"; }\n"
                                       "mesh (\"12.5\") { name = \"signal1.im\"; }\n"));
  }
};

}  // namespace

TEST_F(FerroxMeshEndToEnd, EngineMeshNamesLoadAsTheSimulatorsOnTheLoaderThread) {
  ASSERT_TRUE(system_->IsBackgroundLoading());
  WriteMeshes();

  auto* tree = dynamic_cast<FerroxIndexedMeshResource*>(Get("tree.im"));
  ASSERT_NE(tree, nullptr) << "\"im\" is served by \"ferrox.im\"";
  ASSERT_EQ(LockAfterLoader(tree), Resource::RES_OK);
  ASSERT_NE(tree->GetDefinition(), nullptr);
  EXPECT_EQ(tree->GetDefinition()->GetChunkCount(), 2u);
  EXPECT_EQ(tree->GetDefinition()->GetAttachmentCount(), 1u);

  auto* gate = dynamic_cast<FerroxIndexedMeshLODResource*>(Get("gate.lm"));
  ASSERT_NE(gate, nullptr) << "\"lm\" is served by the simulator's LOD type";
  ASSERT_EQ(LockAfterLoader(gate), Resource::RES_OK);
  ASSERT_NE(gate->GetDefinition(), nullptr);
  ASSERT_EQ(gate->GetDefinition()->GetLevelCount(), 2u);
  EXPECT_EQ(gate->GetDefinition()->GetLevels()[0].chunkCount, 2u);
  EXPECT_EQ(gate->GetDefinition()->GetSwitchDistances(), (std::vector<float>{10.0f, 20.0f}));

  // The text form: found beside the name without ".txt", read by LoadTxt, its level files
  // found beside it in the database.
  auto* signal = dynamic_cast<FerroxIndexedMeshLODResource*>(Get("signal.lm"));
  ASSERT_NE(signal, nullptr);
  ASSERT_EQ(LockAfterLoader(signal), Resource::RES_OK);
  ASSERT_NE(signal->GetDefinition(), nullptr);
  EXPECT_EQ(signal->GetDefinition()->GetSwitchDistances(), (std::vector<float>{0.0f, 12.5f}));
  ASSERT_EQ(signal->GetDefinition()->GetLevelCount(), 2u);
  EXPECT_EQ(signal->GetDefinition()->GetLevels()[1].chunkCount, 1u);

  // Instances, culled and rendered in one frame: every chunk of the mesh, and of each LOD
  // mesh's rendered level, reaches its material's cache once.
  std::vector<Brov::Material*> materials;
  Collect(tree->GetDefinition()->GetMaterials(), materials);
  for (FerroxIndexedMeshLODResource* r : {gate, signal})
    for (const auto& level : r->GetDefinition()->GetLevels()) Collect(level.materials, materials);
  for (Brov::Material* m : materials) m->SetOpacity(1.0f);  // opaque: the chunk caches
  std::unique_ptr<Brov::Particle> treeInstance(tree->CreateMeshInstance());
  std::unique_ptr<Brov::Particle> gateInstance(gate->CreateMeshInstance());
  std::unique_ptr<Brov::Particle> signalInstance(signal->CreateMeshInstance());
  ASSERT_NE(treeInstance, nullptr);
  ASSERT_NE(gateInstance, nullptr);
  ASSERT_NE(signalInstance, nullptr);
  EXPECT_EQ(treeInstance->GetID(), 17);
  EXPECT_EQ(gateInstance->GetID(), 21);
  EXPECT_EQ(signalInstance->GetID(), 21);
  Brov::Camera camera;
  camera.SetPosition(Brov::Vector3(0, 0, 4));
  Brov::ViewPort viewPort{&camera, nullptr};
  Brov::ViewElementArray elements;
  Brov::ViewPoint viewPoint;
  viewPoint.kernel = kernel_->kernel;
  viewPoint.camera = &camera;
  viewPoint.elements = &elements;
  viewPoint.viewPort = &viewPort;
  kernel_->display->BeginFrame();
  for (Brov::Particle* instance : {treeInstance.get(), gateInstance.get(), signalInstance.get()}) {
    Brov::Matrix4 world;
    world.SetIdentity();
    // Found visible this frame, as the scene's visibility check leaves it.
    instance->SetLastCulledFrame(viewPoint.GetFrameNumber());
    instance->Cull(viewPoint, world);
    instance->Render(kernel_->display, viewPort, world);
  }
  EXPECT_EQ(viewPoint.elementCount, 3u) << "every instance queued";
  uint32_t expected = tree->GetDefinition()->GetChunkCount();
  for (const auto& [resource, instance] : {std::pair{gate, gateInstance.get()}, std::pair{signal, signalInstance.get()}}) {
    const int rendered = static_cast<FerroxIndexedMeshLODInstance*>(instance)->GetRenderedLevel();
    ASSERT_GE(rendered, 0);
    ASSERT_LT(uint32_t(rendered), resource->GetDefinition()->GetLevelCount());
    expected += resource->GetDefinition()->GetLevels()[size_t(rendered)].chunkCount;
  }
  EXPECT_EQ(CountCached(materials), int(expected));
  treeInstance.reset();
  gateInstance.reset();
  signalInstance.reset();

  for (FerroxGeometryBaseResource* r : {static_cast<FerroxGeometryBaseResource*>(tree),
                                        static_cast<FerroxGeometryBaseResource*>(gate),
                                        static_cast<FerroxGeometryBaseResource*>(signal)}) {
    EXPECT_GT(r->GetDataSize(), 0);
    EXPECT_EQ(r->GetLockCount(), 1) << "the instances gave their locks back";
    r->Unlock();
    r->ReleaseReference();
  }
}

TEST_F(FerroxMeshEndToEnd, ALODTextCannotReachAboveTheDatabase) {
  OldMeshFileOptions level;
  level.attachments = true;
  Write("inside.im", fixtures::BuildOldMeshFile(level));
  // The same file one folder up: within the temporary folder, outside the database.
  {
    const std::vector<uint8_t> bytes = fixtures::BuildOldMeshFile(level);
    std::ofstream(root_.File("outside.im"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  Write("up.lm.txt", std::string("version 1.00\nmesh (\"0\") { name = \"../outside.im\"; }\n"));
  Write("in.lm.txt", std::string("version 1.00\nmesh (\"0\") { name = \"inside.im\"; }\n"));
  const struct {
    const char* name;
    int lock;
  } rows[] = {{"up.lm", Resource::RES_FAILED_TO_LOAD}, {"in.lm", Resource::RES_OK}};
  for (const auto& row : rows) {
    FerroxGeometryBaseResource* r = Get(row.name);
    ASSERT_NE(r, nullptr) << row.name;
    EXPECT_EQ(r->Lock(), row.lock) << row.name;
    if (row.lock == Resource::RES_OK) r->Unlock();
    r->ReleaseReference();
  }
}
