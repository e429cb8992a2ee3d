/*
 * Checks how influence records are built from definitions, bound by name to a tree of bones and
 * then used to move vertices. In software mode Update writes the skinned positions into the
 * chunks; in hardware mode it fills a skinning matrix per record, which the chunks point to. The
 * order is InitFromDefinitions, BindSkeleton, AssignMatrices for hardware, then Update. The later
 * tests work on the records themselves: root choice, sharing and merging of influence arrays, and
 * the translation of bone and weight indices between meshes.
 */
#include "brov/model/InfluenceMesh.h"

#include <gtest/gtest.h>

#include <vector>

#include "brov/gfx/GeometryChunkSingleStream.h"
#include "brov/gfx/GeometryChunkTemplate.h"
#include "brov/gfx/VertexElement.h"
#include "brov/gfx/VertexProgram.h"
#include "brov/model/ParticleBone.h"

using namespace Brov;

namespace {

using PNChunk = GeometryChunkTemplate<PackedVertexPN, GeometryChunkSingleStream>;
using SkinnedChunk = GeometryChunkTemplate<PackedVertexPWb4IN, GeometryChunkSingleStream>;

// Sine and cosine of 45 degrees, half the angle, which makes a 90 degree turn about z: (0, 1, 0)
// goes to (-1, 0, 0).
const Quaternion kQuarterZ(0, 0, 0.70710678f, 0.70710678f);

// Two bones, "root" at the origin and "arm" at (1, 0, 0) below it. In chunk 0, vertex 0 hangs
// on root at (0, 1, 0), vertex 1 on arm at (0, 1, 0) of the arm (so (1, 1, 0)), vertex 2 on
// both with weights 0.5 and 0.25 at (0, 0, 1) of each, and an influence names vertex 5 of
// the 3-vertex chunk. Chunk 1 is rigid: no record lists it.
std::vector<InfluenceDefinition> Definitions() {
  std::vector<InfluenceDefinition> d(2);
  d[0].name = "root";
  d[1].name = "arm";
  d[1].parentName = "root";
  d[1].position = Vector3(1, 0, 0);
  // An entry is a chunk number followed by its influences, each a vertex, a weight and an offset
  // in the bone's own space.
  d[0].Entries().push_back({0, {{0, 1.0f, {0, 1, 0}}, {2, 0.5f, {0, 0, 1}}}});
  d[1].Entries().push_back({0, {{1, 1.0f, {0, 1, 0}}, {2, 0.25f, {0, 0, 1}}, {5, 1.0f, {9, 9, 9}}}});
  return d;
}

// The bone tree that matches Definitions, with one skinned and one rigid chunk. The destructor
// releases the two chunks; the arm is handed to the root by Add and is not deleted here.
struct Rig {
  ParticleBone root;
  ParticleBone* arm = new ParticleBone;
  PNChunk* skinned = new PNChunk(3, 1, 3, 0, GeometryChunk::kTriangleList);
  PNChunk* rigid = new PNChunk(3, 1, 3, 0, GeometryChunk::kTriangleList);
  // Members are initialised in the order they are declared, so this array has to stay below the
  // two pointers it copies.
  GeometryChunk* chunks[2] = {skinned, rigid};

  Rig() {
    root.SetName("root");
    arm->SetName("arm");
    arm->SetPosition(Vector3(1, 0, 0));
    root.Add(arm);
    // Recognisable positions, so that a stray write by Update into the rigid chunk would show.
    for (uint32_t v = 0; v < 3; ++v) rigid->GetVector3Ptr(VIT_POSITION, 0)[v] = Vector3(5, 5, float(v));
  }
  ~Rig() {
    skinned->Release();
    rigid->Release();
  }
  Vector3 At(uint32_t v) const { return skinned->GetVector3Ptr(VIT_POSITION, 0)[v]; }
};

void ExpectNearPoint(const Vector3& a, const Vector3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5);
  EXPECT_NEAR(a.y, b.y, 1e-5);
  EXPECT_NEAR(a.z, b.z, 1e-5);
}

}  // namespace

TEST(InfluenceMesh, SoftwareSkinningFollowsTheBones) {
  Rig rig;
  const auto defs = Definitions();
  InfluenceMesh mesh;
  // The last argument chooses the mode: false for software skinning, true for hardware matrices.
  mesh.InitFromDefinitions(2, defs.data(), false);
  mesh.BindSkeleton(&rig.root);
  mesh.Update(2, rig.chunks, 0, 0);
  ExpectNearPoint(rig.At(0), Vector3(0, 1, 0));
  ExpectNearPoint(rig.At(1), Vector3(1, 1, 0));
  // The root adds 0.5 * (0, 0, 1) and the arm 0.25 * (1, 0, 1). The sum is not divided by the
  // total weight of 0.75.
  ExpectNearPoint(rig.At(2), Vector3(0.25f, 0, 0.75f));  // weights as stored: 0.5 + 0.25
  ExpectNearPoint(rig.rigid->GetVector3Ptr(VIT_POSITION, 0)[2], Vector3(5, 5, 2));

  // A quarter turn of the arm carries (0, 1, 0) of the arm to (-1, 0, 0) + (1, 0, 0).
  rig.arm->SetOrientation(kQuarterZ);
  // A stamp of 0 does not block a repeat: the call before also passed 0, and this one still picks
  // up the turned arm.
  mesh.Update(2, rig.chunks, 0, 0);
  ExpectNearPoint(rig.At(1), Vector3(0, 0, 0));
  ExpectNearPoint(rig.At(0), Vector3(0, 1, 0));

  // One non-zero stamp works once per level.
  mesh.Update(2, rig.chunks, 7, 0);
  rig.arm->SetOrientation(Quaternion(0, 0, 0, 1));
  // The arm has been turned back, but stamp 7 was already used, so vertex 1 stays where the turned
  // arm left it until stamp 8 arrives.
  mesh.Update(2, rig.chunks, 7, 0);
  ExpectNearPoint(rig.At(1), Vector3(0, 0, 0));
  mesh.Update(2, rig.chunks, 8, 0);
  ExpectNearPoint(rig.At(1), Vector3(1, 1, 0));

  // A scaled bone scales its own vertices only.
  rig.root.SetScale(Vector3(2, 2, 2));
  mesh.Update(2, rig.chunks, 0, 0);
  // The root's scale doubles its own vertex to y = 2. The arm's origin stays at (1, 0, 0), so
  // vertex 1 does not move.
  ExpectNearPoint(rig.At(0), Vector3(0, 2, 0));
  ExpectNearPoint(rig.At(1), Vector3(1, 1, 0));
}

TEST(InfluenceMesh, HardwareMatricesAndTheBindPose) {
  Rig rig;
  const auto defs = Definitions();
  InfluenceMesh mesh;
  mesh.InitFromDefinitions(2, defs.data(), true);
  EXPECT_EQ(mesh.GetRecord(0).levels[0].chunks.size(), 0u) << "hardware levels keep no influences";
  mesh.BindSkeleton(&rig.root);
  ASSERT_EQ(mesh.GetRecord(1).bone, rig.arm);
  rig.skinned->AddInfluenceMatrix(1);
  mesh.AssignMatrices(2, rig.chunks);
  // The chunk holds a pointer to the record's own matrix, not a copy. Later updates reach the
  // chunk through it, and the mesh has to live as long as the chunk uses it.
  ASSERT_EQ(rig.skinned->GetInfluenceMatrix(0)->matrix, &mesh.GetRecord(1).skinning);
  mesh.Update(2, rig.chunks, 0, 0);
  // At rest the inverse bind and the bone's transform cancel out. Indices 0, 5, 10 and 15 are the
  // diagonal of the identity.
  for (uint32_t r = 0; r < 2; ++r)
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(mesh.GetRecord(r).skinning.m[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-5);
  ExpectNearPoint(rig.At(0), Vector3(0, 0, 0));  // hardware updates leave positions alone

  rig.arm->SetOrientation(kQuarterZ);
  rig.root.SetScale(Vector3(2, 2, 2));
  // The inverse bind takes (1, 1, 0) to (0, 1, 0) of the arm, the turn makes that (-1, 0, 0), and
  // the arm's position brings it to the origin.
  mesh.Update(2, rig.chunks, 0, 0);
  // The arm's bind-space point (1, 1, 0) follows the turn; the root's scale does not reach it.
  ExpectNearPoint(Vector3(1, 1, 0) * mesh.GetRecord(1).skinning, Vector3(0, 0, 0));
  ExpectNearPoint(Vector3(0, 1, 0) * mesh.GetRecord(0).skinning, Vector3(0, 2, 0));
}

TEST(InfluenceMesh, UnboundRecordsAndRoots) {
  const auto defs = Definitions();
  ParticleBone lonely;
  lonely.SetName("root");
  InfluenceMesh mesh;
  mesh.InitFromDefinitions(2, defs.data(), true);
  mesh.BindSkeleton(&lonely);
  EXPECT_EQ(mesh.GetRecord(1).bone, nullptr);
  // Hardware matrices are worked out from the records alone, so an update without chunks still
  // fills them.
  mesh.Update(0, nullptr, 0, 0);
  // Element 12 is the x translation, here the 1 from the definition's position (1, 0, 0).
  const Matrix4& arm = mesh.GetRecord(1).skinning;
  EXPECT_EQ(mesh.GetRecord(1).inverseBind.m[12], 0.0f) << "identity without a bone";
  EXPECT_NEAR(arm.m[12], 1.0f, 1e-6) << "its rest transform";

  std::vector<InfluenceDefinition> two(2);
  two[0].name = "a";
  two[1].name = "b";
  InfluenceMesh roots;
  roots.InitFromDefinitions(2, two.data(), false);
  EXPECT_EQ(roots.GetRootRecord()->name, PString("b")) << "the later parentless record";
  roots.SetRoot(0);
  EXPECT_EQ(roots.GetRootRecord()->name, PString("a"));
  // An index past the last record leaves the root as it was.
  roots.SetRoot(5);
  EXPECT_EQ(roots.GetRootRecord()->name, PString("a"));
}

TEST(InfluenceMesh, SharedArraysCopiesAndMerges) {
  const auto defs = Definitions();
  InfluenceMesh source;
  source.InitFromDefinitions(2, defs.data(), false);
  InfluenceMesh copy;
  // The copy goes from source into the argument, the reverse of what the name suggests.
  source.CopyFrom(copy);
  ASSERT_EQ(copy.GetRecordCount(), 2u);
  // Comparing the pointers shows that both meshes share one influence array.
  EXPECT_EQ(copy.GetRecord(1).levels[0].chunks[0].influences, source.GetRecord(1).levels[0].chunks[0].influences);
  // The root must point into the copy's own records, or it would depend on the life of the source.
  EXPECT_EQ(copy.GetRootRecord(), &copy.GetRecord(0));

  InfluenceMesh::ChunkInfluence extra;
  extra.chunk = 3;
  EXPECT_FALSE(copy.AddInfluence(0, 1, extra)) << "one level only";
  EXPECT_FALSE(copy.AddInfluence(2, 0, extra));
  EXPECT_TRUE(copy.AddInfluence(0, 0, extra));

  // Merging chunk 0 into chunk 0 with offset 100: the copy's arrays grow, the source's stay.
  ASSERT_TRUE(copy.MergeChunkInfluences(0, 0, 0, 0, source, 100));
  const auto& merged = *copy.GetRecord(1).levels[0].chunks[0].influences;
  // Three influences of its own and three from the source. The added ones follow, their vertices
  // raised by 100, so the source's vertex 1 becomes 101.
  ASSERT_EQ(merged.size(), 6u);
  EXPECT_EQ(merged[3].vertex, 101u);
  // The array was shared until the merge, so the copy must take its own before growing it.
  EXPECT_EQ(source.GetRecord(1).levels[0].chunks[0].influences->size(), 3u);
  EXPECT_EQ(source.GetRecord(1).levels[0].chunks[0].influences->at(0).vertex, 1u);

  // Copying into another chunk shares the arrays.
  ASSERT_TRUE(copy.CopyChunkInfluences(0, 0, 4, 0, source));
  EXPECT_EQ(copy.GetRecord(0).levels[0].chunks.back().chunk, 4u);
  EXPECT_EQ(copy.GetRecord(0).levels[0].chunks.back().influences, source.GetRecord(0).levels[0].chunks[0].influences);

  std::vector<InfluenceDefinition> other(1);
  other[0].name = "leg";
  InfluenceMesh stranger;
  stranger.InitFromDefinitions(1, other.data(), false);
  // Records are paired by name, and "leg" has no counterpart for the source's bones.
  EXPECT_FALSE(stranger.CopyChunkInfluences(0, 0, 0, 0, source)) << "no record named root";
}

TEST(InfluenceMesh, ChunkBonesAndWeightIndices) {
  const auto defs = Definitions();
  InfluenceMesh source;
  source.InitFromDefinitions(2, defs.data(), true);
  // The same names in reverse order, so that a source index and its translation differ.
  std::vector<InfluenceDefinition> swapped(2);
  swapped[0].name = "arm";
  swapped[1].name = "root";
  InfluenceMesh mine;
  mine.InitFromDefinitions(2, swapped.data(), true);

  SkinnedChunk* chunk = new SkinnedChunk(2, 1, 3, 0, GeometryChunk::kTriangleList);
  std::vector<int> bones{1, 0};  // source arm, source root
  ASSERT_TRUE(mine.MapChunkBones(chunk, source, bones, true));
  // The list is rewritten in place: source 1 is the arm, which is record 0 here, and source 0 is
  // the root, record 1.
  EXPECT_EQ(bones, (std::vector<int>{0, 1}));
  EXPECT_EQ(chunk->GetInfluenceMatrix(0)->bone, 0);
  std::vector<int> unknown{5};
  EXPECT_FALSE(mine.MapChunkBones(chunk, source, unknown, false));

  // Bytes 0, 3, 255, 6 with two slots: the first two are remapped, slot 85 stops the vertex.
  WritableVertexItemPtr<uint32_t> indices = chunk->GetDWordPtr(VIT_WEIGHTINDEX, 0);
  // A byte is three times its slot, lowest byte first. Byte 0 is slot 0, mapped to 1 and stored as
  // 3; byte 3 is slot 1, mapped to 0. 255 / 3 = 85 has no mapping, so it and the 6 after it stay.
  indices[0] = 0x06FF0300u;
  indices[1] = 0x00000003u;
  ASSERT_TRUE(InfluenceMesh::RemapWeightIndices(chunk, 0, std::vector<int>{1, 0}));
  EXPECT_EQ(indices[0], 0x06FF0003u);
  EXPECT_EQ(indices[1], 0x03030300u) << "bytes 3, 0, 0, 0: every byte is a slot";
  EXPECT_FALSE(InfluenceMesh::RemapWeightIndices(chunk, 2, std::vector<int>{1, 0}));
  PNChunk* plain = new PNChunk(2, 1, 3, 0, GeometryChunk::kTriangleList);
  // This vertex format has no weight indices, so there is nothing to remap and the call answers
  // false.
  EXPECT_FALSE(InfluenceMesh::RemapWeightIndices(plain, 0, std::vector<int>{1, 0}));
  plain->Release();
  chunk->Release();
}
