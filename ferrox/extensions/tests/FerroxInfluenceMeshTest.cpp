#include "FerroxInfluenceMesh.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "brov/gfx/GeometryChunkSingleStream.h"
#include "brov/gfx/GeometryChunkTemplate.h"
#include "brov/gfx/VertexElement.h"
#include "brov/gfx/VertexProgram.h"
#include "brov/model/ParticleBone.h"

using namespace Brov;

namespace {

using PNChunk = GeometryChunkTemplate<PackedVertexPN, GeometryChunkSingleStream>;

// A chunk the display skins itself, which the engine's influence mesh passes over.
struct DisplaySkinnedChunk : PNChunk {
  DisplaySkinnedChunk() : PNChunk(2, 0, 0, 0, GeometryChunk::kTriangleList) { SetFlagBits(kNoInfluenceMatrices); }
};

const Quaternion kQuarterZ(0, 0, 0.70710678f, 0.70710678f);

// "root" at the origin and "arm" at (1, 0, 0) below it. Vertex 0 of chunk 0 hangs on root at
// (0, 1, 0) of the root, vertex 1 on arm at (0, 1, 0) of the arm, so the rest pose puts them
// at (0, 1, 0) and (1, 1, 0).
std::vector<InfluenceDefinition> Definitions() {
  std::vector<InfluenceDefinition> d(2);
  d[0].name = "root";
  d[1].name = "arm";
  d[1].parentName = "root";
  d[1].position = Vector3(1, 0, 0);
  d[0].Entries().push_back({0, {{0, 1.0f, {0, 1, 0}}}});
  d[1].Entries().push_back({0, {{1, 1.0f, {0, 1, 0}}}});
  return d;
}

// A skeleton of the two bones and one 2-vertex chunk, as an instance owns them.
struct Rig {
  ParticleBone root;
  ParticleBone* arm = new ParticleBone;
  PNChunk* chunk = new PNChunk(2, 0, 0, 0, GeometryChunk::kTriangleList);

  Rig() {
    root.SetName("root");
    arm->SetName("arm");
    arm->SetPosition(Vector3(1, 0, 0));
    root.Add(arm);
  }
  ~Rig() { chunk->Release(); }
  GeometryChunk* const* Chunks() { return reinterpret_cast<GeometryChunk* const*>(&chunk); }
  Vector3 At(uint32_t v) const { return chunk->GetVector3Ptr(VIT_POSITION, 0)[v]; }
};

void ExpectNearPoint(const Vector3& a, const Vector3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5);
  EXPECT_NEAR(a.y, b.y, 1e-5);
  EXPECT_NEAR(a.z, b.z, 1e-5);
}

}  // namespace

TEST(FerroxInfluenceMesh, ANonZeroStampSkinsOncePerLevelAndZeroEveryTime) {
  Rig rig;
  const auto defs = Definitions();
  FerroxInfluenceMesh mesh;
  mesh.InitFromDefinitions(2, defs.data(), false, 1, rig.Chunks());
  mesh.BindSkeleton(&rig.root);

  mesh.Update(1, rig.Chunks(), 7, 0);
  ExpectNearPoint(rig.At(1), Vector3(1, 1, 0));
  // The quarter turn carries (0, 1, 0) of the arm to (-1, 0, 0) of the root's frame.
  rig.arm->SetOrientation(kQuarterZ);
  mesh.Update(1, rig.Chunks(), 7, 0);
  ExpectNearPoint(rig.At(1), Vector3(1, 1, 0));
  mesh.Update(1, rig.Chunks(), 0, 0);
  ExpectNearPoint(rig.At(1), Vector3(0, 0, 0));
  rig.arm->SetOrientation(Quaternion(0, 0, 0, 1));
  mesh.Update(1, rig.Chunks(), 0, 0);
  ExpectNearPoint(rig.At(1), Vector3(1, 1, 0));
}

TEST(FerroxInfluenceMesh, TheLastRecordWithoutParentIsTheRoot) {
  std::vector<InfluenceDefinition> d(3);
  d[0].name = "first";
  d[1].name = "second";
  d[2].name = "leaf";
  d[2].parentName = "first";
  FerroxInfluenceMesh mesh;
  mesh.InitFromDefinitions(3, d.data(), true, 0, nullptr);
  ASSERT_NE(mesh.GetRootRecord(), nullptr);
  EXPECT_EQ(mesh.GetRootRecord(), &mesh.GetRecord(1));
  ASSERT_EQ(mesh.GetRecord(0).children.size(), 1u);
  EXPECT_EQ(mesh.GetRecord(0).children[0], &mesh.GetRecord(2));
}

TEST(FerroxInfluenceMesh, ACopyOnItsOwnSkeletonLeavesTheSourceAloneAndOutlivesIt) {
  Rig first, second;
  const auto defs = Definitions();
  auto source = std::make_unique<FerroxInfluenceMesh>();
  source->InitFromDefinitions(2, defs.data(), false, 1, first.Chunks());
  source->BindSkeleton(&first.root);
  source->Update(1, first.Chunks(), 0, 0);

  FerroxInfluenceMesh copy;
  source->CopyFrom(copy);
  ASSERT_EQ(copy.GetRecordCount(), 2u);
  EXPECT_EQ(copy.GetRootRecord(), &copy.GetRecord(0));
  // The copy holds arrays of its own.
  EXPECT_NE(copy.GetRecord(1).levels[0].chunks[0].influences, source->GetRecord(1).levels[0].chunks[0].influences);
  copy.BindSkeleton(&second.root);
  EXPECT_EQ(copy.GetRecord(1).bone, second.arm);

  second.arm->SetOrientation(kQuarterZ);
  copy.Update(1, second.Chunks(), 0, 0);
  ExpectNearPoint(second.At(1), Vector3(0, 0, 0));
  ExpectNearPoint(first.At(1), Vector3(1, 1, 0));

  source.reset();
  second.arm->SetPosition(Vector3(2, 0, 0));
  copy.Update(1, second.Chunks(), 0, 0);
  ExpectNearPoint(second.At(1), Vector3(1, 0, 0));
  ExpectNearPoint(second.At(0), Vector3(0, 1, 0));
}

TEST(FerroxInfluenceMesh, LevelsAreSkinnedEachTheirOwnWay) {
  // Level 0 in hardware, level 1 in software from each record's second table.
  std::vector<FerroxBoneRecord> records(2);
  records[0].name = "root";
  records[1].name = "arm";
  records[1].parentName = "root";
  records[1].position = Vector3(1, 0, 0);
  for (auto& r : records) r.tables.resize(2);
  records[0].tables[1].push_back({0, {{0, 1.0f, {0, 1, 0}}}});
  records[1].tables[1].push_back({0, {{1, 1.0f, {0, 1, 0}}}});

  Rig rig;
  // Even a chunk marked as skinned by the display is pointed at the matrices: callers choose
  // the chunks.
  PNChunk* hardwareChunk = new DisplaySkinnedChunk;
  hardwareChunk->AddInfluenceMatrix(1);
  GeometryChunk* hardwareChunks[] = {hardwareChunk};
  const FerroxInfluenceMesh::Level levels[] = {{true, 1, hardwareChunks}, {false, 1, rig.Chunks()}};

  FerroxInfluenceMesh mesh;
  mesh.InitFromLevels(2, records.data(), 2, levels);
  ASSERT_EQ(mesh.GetRecord(1).levels.size(), 2u);
  EXPECT_TRUE(mesh.GetRecord(1).levels[0].hardware);
  EXPECT_TRUE(mesh.GetRecord(1).levels[0].chunks.empty());
  ASSERT_EQ(hardwareChunk->GetInfluenceMatrix(0)->matrix, &mesh.GetRecord(1).skinning);

  mesh.BindSkeleton(&rig.root);
  rig.arm->SetOrientation(kQuarterZ);
  mesh.Update(1, rig.Chunks(), 3, 1);
  ExpectNearPoint(rig.At(1), Vector3(0, 0, 0));
  ExpectNearPoint(rig.At(0), Vector3(0, 1, 0));
  // The hardware level's matrix carries the arm's bind-space point (1, 1, 0) along the turn.
  mesh.Update(1, hardwareChunks, 3, 0);
  ExpectNearPoint(Vector3(1, 1, 0) * mesh.GetRecord(1).skinning, Vector3(0, 0, 0));
  hardwareChunk->Release();
}

TEST(FerroxInfluenceMesh, AddChunkInfluenceCopiesIntoValidPlacesOnly) {
  const auto defs = Definitions();
  FerroxInfluenceMesh mesh;
  mesh.InitFromDefinitions(2, defs.data(), false, 0, nullptr);
  FerroxInfluenceMesh::ChunkInfluence added;
  added.chunk = 4;
  added.influences = std::make_shared<const FerroxInfluenceMesh::InfluenceArray>(
      FerroxInfluenceMesh::InfluenceArray{{3, 0.5f, {1, 2, 3}}});

  EXPECT_FALSE(mesh.AddChunkInfluence(2, 0, added));
  EXPECT_FALSE(mesh.AddChunkInfluence(0, 1, added));
  EXPECT_EQ(mesh.GetRecord(0).levels[0].chunks.size(), 1u);
  ASSERT_TRUE(mesh.AddChunkInfluence(0, 0, added));
  const auto& got = mesh.GetRecord(0).levels[0].chunks.back();
  EXPECT_EQ(got.chunk, 4u);
  ASSERT_EQ(got.Count(), 1u);
  EXPECT_NE(got.influences, added.influences);
  EXPECT_EQ((*got.influences)[0].vertex, 3u);
  EXPECT_FLOAT_EQ((*got.influences)[0].weight, 0.5f);
}
