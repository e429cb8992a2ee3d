// Meshes end to end through a resource database over a temporary folder: read on the loader
// thread, completed on the render kernel, and their data kept by the resources.
#include <gtest/gtest.h>

#include "LodTextWriter.h"
#include "MeshDatabase.h"
#include "NewMeshFileBuilder.h"
#include "SceneDescriptionGenerator.h"
#include "Wait.h"
#include <set>

#include "OldMeshFileBuilder.h"
#include "brov/gfx/AlphaBlendCache.h"
#include "brov/scene/Camera.h"
#include "brov/model/DynamicIndexedMeshInstance.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/model/IndexedMeshDefinitionOld.h"
#include "brov/model/DynamicIndexedMeshLODInstance.h"
#include "brov/model/IndexedMeshInstance.h"
#include "brov/model/IndexedMeshLODInstance.h"
#include "brov/model/InfluenceMesh.h"
#include "brov/gfx/MaterialChunkCache.h"
#include "brov/gfx/NoTextureMaterial.h"
#include "brov/gfx/OneTextureMaterial.h"
#include "brov/model/ParticleBone.h"
#include "brov/scene/ViewElementArray.h"
#include "brov/scene/ViewPoint.h"
#include "brov/scene/ViewPort.h"

using Brov::IndexedMeshLODResource;
using Brov::IndexedMeshResource;
using Brov::Resource;
using fixtures::NewMeshBlock;
using fixtures::NewMeshFileBuilder;
using fixtures::NewMeshFileOptions;
using mesh_test::MeshDatabaseTest;

namespace {

// Chunks filed in the chunk caches of the materials, and entries in their alpha-blend caches,
// each cache counted once.
struct CacheCounts {
  int chunks = 0;
  int blended = 0;
};
CacheCounts CountCached(const std::vector<const Brov::Material*>& materials) {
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
  CacheCounts counts;
  for (const Brov::MaterialChunkCache* cache : chunkCaches)
    for (int b = 0; cache && b < cache->GetBatchCount(); ++b) counts.chunks += cache->GetChunkCount(b);
  for (const Brov::AlphaBlendCache* cache : blendCaches) counts.blended += Brov::Testing::BlendEntries(cache);
  return counts;
}

// A camera at (0, 0, 4) with a viewport on it, and a view point that collects into an element
// array.
struct View {
  explicit View(Brov::RenderKernel* kernel) {
    camera.SetPosition(Brov::Vector3(0, 0, 4));
    viewPoint.kernel = kernel;
    viewPoint.camera = &camera;
    viewPoint.elements = &elements;
    viewPoint.viewPort = &viewPort;
  }
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  Brov::Camera camera;
  Brov::ViewPort viewPort{&camera, nullptr};
  Brov::ViewElementArray elements;
  Brov::ViewPoint viewPoint;
};

// Makes a resource's materials opaque, so that their chunks go to the chunk caches, and adds
// them to the list counted.
void AddOpaque(std::vector<const Brov::Material*>& materials,
               const Brov::AutoReferenceArray<Brov::AutoReference<Brov::Material>>& resourceMaterials) {
  for (uint32_t i = 0; i < resourceMaterials.Count(); ++i) {
    auto* m = const_cast<Brov::Material*>(&*resourceMaterials[i]);
    m->SetOpacity(1.0f);
    materials.push_back(m);
  }
}

}  // namespace

class MeshEndToEnd : public MeshDatabaseTest {
 protected:
  // Queues the resource for the loader thread, waits until the thread has read
  // it, then locks it: the lock completes what the thread read.
  int LockAfterLoader(Brov::GeometryBaseResource* r) {
    system_->QueueLoad(r);
    const auto read = [r] { return r->GetState() == Resource::kLoaded || r->GetState() == Resource::kInvalid; };
    EXPECT_TRUE(testsupport::WaitUntil(read)) << "state " << r->GetState();
    return r->Lock();
  }
};

TEST_F(MeshEndToEnd, MeshesLoadOnTheLoaderThreadAndCompleteOnTheKernel) {
  ASSERT_TRUE(system_->IsBackgroundLoading());
  Write("new.im", NewMeshFileBuilder::Build(NewMeshFileBuilder::TwoBoneSkinned()));
  NewMeshFileOptions chunked;
  chunked.blocks = {NewMeshBlock{}, NewMeshBlock{}};
  chunked.lodTable = true;
  chunked.lodLevels = {{0.0f, {0}}, {25.0f, {0, 1}}};
  Write("a.lm", NewMeshFileBuilder::Build(chunked));
  fixtures::SceneDescriptionOptions small;
  small.columns = small.rows = 2;
  Write("lv0.imtxt", fixtures::GenerateSceneDescription(small));
  small.materials = 1;
  Write("lv1.imtxt", fixtures::GenerateSceneDescription(small));
  fixtures::LodTextOptions text;
  text.meshes = {{"0", "lv0.imtxt"}, {"12.5", "lv1.imtxt"}};
  Write("b.lm.txt", fixtures::WriteLodText(text));

  auto* mesh = dynamic_cast<IndexedMeshResource*>(Get("new.im"));
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(LockAfterLoader(mesh), Resource::RES_OK);
  EXPECT_EQ(mesh->GetChunks().Count(), 2u);
  ASSERT_NE(mesh->GetRootBone(), nullptr);
  ASSERT_NE(mesh->GetInfluenceMesh(), nullptr);
  EXPECT_GT(mesh->GetDataSize(), 0);

  auto* lod = dynamic_cast<IndexedMeshLODResource*>(Get("a.lm"));
  ASSERT_NE(lod, nullptr);
  ASSERT_EQ(LockAfterLoader(lod), Resource::RES_OK);
  ASSERT_EQ(lod->GetLevels().Count(), 2u);
  EXPECT_EQ(lod->GetLevels()[1].chunkCount, 2u);

  auto* text_lod = dynamic_cast<IndexedMeshLODResource*>(Get("b.lm"));
  ASSERT_NE(text_lod, nullptr);
  ASSERT_EQ(LockAfterLoader(text_lod), Resource::RES_OK);
  EXPECT_TRUE(text_lod->IsText());
  ASSERT_EQ(text_lod->GetDistances().Count(), 2u);
  EXPECT_EQ(text_lod->GetDistances()[1], 12.5f);
  ASSERT_EQ(text_lod->GetLevels().Count(), 2u);
  EXPECT_EQ(text_lod->GetLevels()[0].chunkCount, 2u);
  EXPECT_EQ(text_lod->GetLevels()[1].chunkCount, 1u);
  // Both levels are skinned by the same three bones.
  ASSERT_NE(text_lod->GetInfluenceMesh(), nullptr);
  EXPECT_EQ(text_lod->GetInfluenceMesh()->GetRecordCount(), 3u);
  ASSERT_NE(text_lod->GetRootBone(), nullptr);

  // Instances: a rigid one of the chunked file, a skinned one of the text. Seen from 4 units,
  // the quads measure above both switch values: both draw their level 1 (two chunks, and one
  // for the one material of the second description).
  std::unique_ptr<Brov::Particle> rigid(lod->CreateMeshInstance());
  std::unique_ptr<Brov::Particle> skin(text_lod->CreateMeshInstance());
  ASSERT_NE(rigid, nullptr);
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(rigid->GetID(), Brov::IndexedMeshLODInstance::kTypeId);
  EXPECT_EQ(skin->GetID(), Brov::DynamicIndexedMeshLODInstance::kTypeId);
  std::vector<const Brov::Material*> materials;
  for (IndexedMeshLODResource* r : {lod, text_lod})
    for (uint32_t l = 0; l < r->GetLevels().Count(); ++l) AddOpaque(materials, r->GetLevels()[l].materials);
  View view(kernel_->kernel);
  Brov::ViewPort& viewPort = view.viewPort;
  Brov::ViewPoint& viewPoint = view.viewPoint;
  kernel_->display->BeginFrame();
  for (Brov::Particle* instance : {rigid.get(), skin.get()}) {
    Brov::Matrix4 world;
    world.SetIdentity();
    // Found visible this frame, as the scene's visibility check leaves it.
    static_cast<Brov::IndexedMeshLODInstance*>(instance)->SetLastCulledFrame(viewPoint.GetFrameNumber());
    instance->Cull(viewPoint, world);
    instance->Render(kernel_->display, viewPort, world);
    EXPECT_EQ(static_cast<Brov::IndexedMeshLODInstance*>(instance)->GetRenderedLevel(), 1);
  }
  EXPECT_EQ(viewPoint.elementCount, 2u);
  const CacheCounts counts = CountCached(materials);
  EXPECT_EQ(counts.chunks, 2 + 1);
  EXPECT_EQ(counts.blended, 0);
  rigid.reset();
  skin.reset();

  for (Brov::GeometryBaseResource* r : {static_cast<Brov::GeometryBaseResource*>(mesh),
                                        static_cast<Brov::GeometryBaseResource*>(lod),
                                        static_cast<Brov::GeometryBaseResource*>(text_lod)}) {
    r->Unlock();
    r->ReleaseReference();
  }
}


TEST_F(MeshEndToEnd, InstancesOfOlderAndNewerMeshesDrawEachChunkOnce) {
  // The older mesh: built, read by the older definition and written back by the mesh writer.
  fixtures::OldMeshFileOptions older;
  older.tail = fixtures::OldMeshFileOptions::kSkeleton;
  older.boneNames = {"bRoot", "bHand"};
  older.attachments = true;
  older.attachmentNames = {"aHand"};
  Write("built.im", fixtures::BuildOldMeshFile(older));
  {
    Brov::IndexedMeshDefinitionOld source{Brov::GeometryFlags{}};
    ASSERT_EQ(source.Load(kernel_->kernel, nullptr, root_.File("db/built.im").c_str()), 0u);
    Brov::File out;
    ASSERT_FALSE(out.Open(root_.File("db/old.im").c_str(), Brov::File::kModeWrite).Failed());
    ASSERT_EQ(source.Save(out), 0u);
    out.Close();
  }
  Write("new.im", NewMeshFileBuilder::Build(NewMeshFileBuilder::TwoBoneSkinned()));

  auto* old = dynamic_cast<IndexedMeshResource*>(Get("old.im"));
  auto* skinned = dynamic_cast<IndexedMeshResource*>(Get("new.im"));
  ASSERT_NE(old, nullptr);
  ASSERT_NE(skinned, nullptr);
  ASSERT_EQ(LockAfterLoader(old), Resource::RES_OK);
  ASSERT_EQ(LockAfterLoader(skinned), Resource::RES_OK);
  EXPECT_TRUE(old->IsLegacy());
  ASSERT_EQ(old->GetChunks().Count(), 1u);
  ASSERT_EQ(skinned->GetChunks().Count(), 2u);
  // The writer keeps no skeleton: the attachment becomes a reference point.
  EXPECT_EQ(old->GetRootBone(), nullptr);
  ASSERT_EQ(old->GetReferencePoints().Count(), 1u);
  EXPECT_STREQ(old->GetReferencePoints()[0].name.Text(), "aHand");

  std::unique_ptr<Brov::Particle> oldInstance(old->CreateMeshInstance());
  std::unique_ptr<Brov::Particle> skinnedInstance(skinned->CreateMeshInstance());
  ASSERT_NE(oldInstance, nullptr);
  ASSERT_NE(skinnedInstance, nullptr);
  EXPECT_EQ(oldInstance->GetID(), Brov::IndexedMeshInstance::kTypeId);
  EXPECT_EQ(skinnedInstance->GetID(), Brov::DynamicIndexedMeshInstance::kTypeId);

  // Opaque materials go to their chunk caches, where each chunk is counted.
  std::vector<const Brov::Material*> materials;
  for (IndexedMeshResource* r : {old, skinned}) AddOpaque(materials, r->GetMaterials());

  View view(kernel_->kernel);
  Brov::ViewPort& viewPort = view.viewPort;
  Brov::ViewPoint& viewPoint = view.viewPoint;
  kernel_->display->BeginFrame();
  for (Brov::Particle* instance : {oldInstance.get(), skinnedInstance.get()}) {
    Brov::Matrix4 world;
    world.SetIdentity();
    instance->Cull(viewPoint, world);
    instance->Render(kernel_->display, viewPort, world);
  }
  EXPECT_EQ(viewPoint.elementCount, 2u) << "both instances queued";
  const CacheCounts counts = CountCached(materials);
  EXPECT_EQ(counts.chunks, 1 + 2);
  EXPECT_EQ(counts.blended, 0);

  oldInstance.reset();
  skinnedInstance.reset();
  for (IndexedMeshResource* r : {old, skinned}) {
    EXPECT_EQ(r->GetLockCount(), 1) << "the instances gave their locks back";
    r->Unlock();
    r->ReleaseReference();
  }
}
