// Meshes end to end through a resource database over a temporary folder: read on the loader
// thread, completed on the render kernel, and their data kept by the resources.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "LodTextWriter.h"
#include "MeshDatabase.h"
#include "NewMeshFileBuilder.h"
#include "SceneDescriptionGenerator.h"
#include "brov/GeometryChunk.h"
#include "brov/InfluenceMesh.h"
#include "brov/ParticleBone.h"

using Brov::IndexedMeshLODResource;
using Brov::IndexedMeshResource;
using Brov::Resource;
using fixtures::NewMeshBlock;
using fixtures::NewMeshFileBuilder;
using fixtures::NewMeshFileOptions;
using mesh_test::MeshDatabaseTest;

namespace {

NewMeshFileOptions Skinned() {
  NewMeshFileOptions o;
  o.bones = {{-1, "bRoot"}, {0, "bArm"}};
  o.points = {{-1, "ref"}, {1, "hook"}};
  NewMeshBlock skinned;
  skinned.skinned = true;
  skinned.maxInfluences = 2;
  o.blocks = {NewMeshBlock{}, skinned};
  o.weights = {{1.0f, 0.5f, 0.0f, 0.0f}, {0.0f, 0.5f, 1.0f, 1.0f}};
  return o;
}

}  // namespace

class MeshEndToEnd : public MeshDatabaseTest {
 protected:
  // Queues the resource for the loader thread, waits (at most ten seconds) until the thread has
  // read it, then locks it: the lock completes what the thread read.
  int LockAfterLoader(Brov::GeometryBaseResource* r) {
    system_->QueueLoad(r);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (r->GetState() != Resource::kLoaded && r->GetState() != Resource::kInvalid &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(r->GetState() == Resource::kLoaded || r->GetState() == Resource::kInvalid)
        << "state " << r->GetState();
    return r->Lock();
  }
};

TEST_F(MeshEndToEnd, MeshesLoadOnTheLoaderThreadAndCompleteOnTheKernel) {
  ASSERT_TRUE(system_->IsBackgroundLoading());
  Write("new.im", NewMeshFileBuilder::Build(Skinned()));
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

  for (Brov::GeometryBaseResource* r : {static_cast<Brov::GeometryBaseResource*>(mesh),
                                        static_cast<Brov::GeometryBaseResource*>(lod),
                                        static_cast<Brov::GeometryBaseResource*>(text_lod)}) {
    r->Unlock();
    r->ReleaseReference();
  }
}
