// The simulator's mesh instances: set-up from a definition (chunk bones by chunk name, points
// by their first letter), identity, scaled bounds, transformed vertex lists, and the skinned
// form's skinning, copies and matrix assignments.
#include "FerroxIndexedMeshInstance.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FerroxDynamicIndexedMeshInstance.h"
#include "FerroxMeshInstanceRig.h"
#include "brov/gfx/VertexProgram.h"
#include "brov/scene/AttachmentPoint.h"
#include "brov/scene/AxisAlignedBox.h"
#include "brov/scene/ParticleBoundingVolume.h"

using namespace ferroxinstancetest;

namespace {

// Expects rather than asserts, because gtest's fatal checks return without a value and cannot
// stand in a function that returns one. The instance holds a lock on the resource until it is
// destroyed, so callers declare the resource first and it outlives the instance.
template <class I = FerroxIndexedMeshInstance>
std::unique_ptr<I> Bound(Frame& frame, HeldResource& resource, const FixtureDefinition& definition) {
  auto instance = std::make_unique<I>(frame.kernel);
  EXPECT_TRUE(instance->Bind(&resource, definition));
  return instance;
}

// Element 14 is the z translation. The tests use its value as a mark that tells which matrix a
// chunk was drawn with.
Matrix4 Moved(float z) {
  Matrix4 m = Frame::Identity();
  m.m[14] = z;
  return m;
}

}  // namespace

// The chunk named "body" is matched to the bone of that name. Render then draws it with the bone's
// matrix, provided that the bone was culled in the current frame; a chunk without a name has no
// bone and stays out.
TEST(FerroxIndexedMeshInstance, NamedChunksFollowTheirBoneAndUnnamedOnesAreNotDrawn) {
  Frame frame;
  std::vector<MaterialNote> notes;
  FixtureDefinition definition;
  definition.AddChunk(UnitTriangle(), new NotingMaterial(&notes), "body");
  definition.AddChunk(UnitTriangle(1), new NotingMaterial(&notes), "");
  definition.Finish();
  definition.SetRoot(Bone("bRoot", {0, 0, 0}, {Bone("body")}));
  HeldResource resource;
  auto instance = Bound(frame, resource, definition);
  // Binding takes one lock on the resource.
  EXPECT_EQ(resource.GetLockCount(), 1);

  auto* body = dynamic_cast<ParticleBone*>(instance->FindByName(PString("body")));
  ASSERT_NE(body, nullptr);
  EXPECT_NE(body, definition.GetRootBone()->GetFirstChild()) << "the instance's own skeleton copy";
  ASSERT_EQ(instance->GetChunkBones().size(), 2u);
  EXPECT_EQ(instance->GetChunkBones()[0], body);
  EXPECT_EQ(instance->GetChunkBones()[1], nullptr);

  // Frame 1: the bone was culled at z = 7; frame 2: it was not.
  body->Cull(frame.viewPoint, Moved(7));
  // Stamps the bone with the present frame number. Render compares that stamp with the display's
  // frame, so without it the chunk would be skipped.
  body->SetLastCulledFrame(frame.display->GetFrameNumber());
  // The world matrix is the identity, so a 7 in the note can have come from the bone alone.
  Matrix4 world = Frame::Identity();
  instance->Render(frame.display, frame.viewPort, world);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].chunk, definition.Chunk(0));
  EXPECT_EQ(notes[0].matrix.m[14], 7.0f) << "drawn with the bone's matrix";
  notes.clear();
  // Moves the display's frame number on while the bone keeps its old stamp.
  frame.display->BeginFrame();
  instance->Render(frame.display, frame.viewPort, world);
  EXPECT_TRUE(notes.empty()) << "a bone not culled this frame hides its chunk";

  // A copy's chunk follows the copy's bone.
  std::unique_ptr<Particle> copy(instance->CreateInstance());
  // The copy has the type of the instance it was made from, which makes the cast valid.
  auto* twin = static_cast<FerroxIndexedMeshInstance*>(copy.get());
  auto* twinBody = dynamic_cast<ParticleBone*>(twin->FindByName(PString("body")));
  ASSERT_NE(twinBody, nullptr);
  EXPECT_NE(twinBody, body);
  EXPECT_EQ(twin->GetChunkBones()[0], twinBody);
  // Each instance holds its own lock, so original and copy can be destroyed in either order and
  // the count returns to 0 after the last.
  EXPECT_EQ(resource.GetLockCount(), 2);
  copy.reset();
  instance.reset();
  EXPECT_EQ(resource.GetLockCount(), 0);
}

// No root bone is set, so names are not matched at all: the named and the unnamed chunk are both
// drawn, with the matrix passed to Render.
TEST(FerroxIndexedMeshInstance, WithoutSkeletonEveryChunkIsDrawnWithTheInstanceMatrix) {
  Frame frame;
  std::vector<MaterialNote> notes;
  FixtureDefinition definition;
  definition.AddChunk(UnitTriangle(), new NotingMaterial(&notes), "body");
  definition.AddChunk(UnitTriangle(1), new NotingMaterial(&notes), "");
  definition.Finish();
  HeldResource resource;
  auto instance = Bound(frame, resource, definition);
  EXPECT_TRUE(instance->GetChunkBones().empty());
  Matrix4 world = Moved(3);
  instance->Render(frame.display, frame.viewPort, world);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].matrix.m[14], 3.0f);
  EXPECT_EQ(notes[1].matrix.m[14], 3.0f);
}

// A record starting with p goes into the list of reference points, one starting with a becomes a
// child particle, and other letters are dropped. The empty name, which has no first letter, must
// be passed over too.
TEST(FerroxIndexedMeshInstance, PointRecordsByTheirFirstLetter) {
  Frame frame;
  std::vector<MaterialNote> notes;
  FixtureDefinition definition;
  definition.AddChunk(UnitTriangle(), new NotingMaterial(&notes), "");
  definition.Finish();
  definition.AddPoint("p.light0", {1, 2, 3});
  definition.AddPoint("a.exit0", {4, 5, 6});
  definition.AddPoint("x0", {7, 8, 9});
  definition.AddPoint("", {0, 0, 0});
  HeldResource resource;
  auto instance = Bound(frame, resource, definition);

  const auto& points = instance->GetReferencePoints();
  ASSERT_EQ(points.Count(), 1u) << "only the p record";
  EXPECT_STREQ(points.Begin()->name.Text(), "p.light0");
  ExpectNear(points.Begin()->position, Vector3(1, 2, 3));

  // Found by name through the instance, so the attachment point is part of its particle tree.
  Particle* exit = instance->FindByName(PString("a.exit0"));
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(exit->GetID(), AttachmentPoint::kTypeId);
  EXPECT_EQ(instance->FindByName(PString("p.light0")), nullptr) << "a reference point is no particle";
  EXPECT_EQ(instance->FindByName(PString("x0")), nullptr);
}

// GetID tells the two forms apart, but IsOfType answers false even for an instance's own number.
// Code that asks IsOfType for 17 or 18 will therefore not find these instances; it has to compare
// GetID.
TEST(FerroxIndexedMeshInstance, IdentityAnswersAsAParticleStructure) {
  Frame frame;
  FerroxIndexedMeshInstance plain(frame.kernel);
  FerroxDynamicIndexedMeshInstance skinned(frame.kernel);
  EXPECT_EQ(plain.GetID(), 17);
  EXPECT_EQ(skinned.GetID(), 18);
  for (int id : {17, 18, 21}) {
    EXPECT_FALSE(plain.IsOfType(id)) << id;
    EXPECT_FALSE(skinned.IsOfType(id)) << id;
  }
  EXPECT_TRUE(plain.IsOfType(Particle::kTypeId));
  EXPECT_TRUE(skinned.IsOfType(Particle::kTypeId));
}

// The box is rebuilt from scaled corners. In the third case y = -1 becomes 3 and y = 1 becomes -3,
// so minimum and maximum have to be sorted again; multiplying them in place would leave the box
// inside out.
TEST(FerroxIndexedMeshInstance, ScaleGivesTheAxisAlignedBoxOfTheScaledCorners) {
  struct Case {
    Vector3 scale, min, max;
  } cases[] = {
      {{1, 1, 1}, {-1, -1, -1}, {1, 1, 1}},
      {{2, 1, 1}, {-2, -1, -1}, {2, 1, 1}},
      {{1, -3, 0.5f}, {-1, -3, -0.5f}, {1, 3, 0.5f}},
  };
  Frame frame;
  std::vector<MaterialNote> notes;
  FixtureDefinition definition;
  definition.AddChunk(UnitTriangle(), new NotingMaterial(&notes), "");
  definition.Finish();
  definition.SetBounds({-1, -1, -1}, {1, 1, 1});
  HeldResource resource;
  auto instance = Bound(frame, resource, definition);
  ASSERT_NE(instance->GetBoundingVolume(), nullptr);
  // The cases share one instance on purpose of the order: after the x scale of 2, the scale of 1
  // must give 1 again. Each scale applies to the definition's bounds, not to the last result.
  for (const Case& c : cases) {
    instance->SetScale(c.scale);
    AxisAlignedBox box;
    instance->GetBoundingVolume()->GetLocalVolume(box);
    ExpectNear(box.minimum, c.min, "minimum");
    ExpectNear(box.maximum, c.max, "maximum");
  }
}

// For (1, 0, 0) the turn gives (0, 1, 0) and the move gives (10, 1, 0). Moving first would give
// (11, 0, 0) and then (0, 11, 0), so the expected values fix the order of the two steps.
TEST(FerroxIndexedMeshInstance, CollectTransformedPositionsRotatesThenTranslates) {
  Frame frame;
  std::vector<MaterialNote> notes;
  FixtureDefinition definition;
  definition.AddChunk(UnitTriangle(), new NotingMaterial(&notes), "");
  definition.AddChunk(MakeChunk({{0, 0, 2}}, {}), new NotingMaterial(&notes), "");
  definition.Finish();
  HeldResource resource;
  auto instance = Bound(frame, resource, definition);
  // A quarter turn about z taking x to y, then (10, 0, 0).
  const Matrix3 turn{{0, -1, 0, 1, 0, 0, 0, 0, 1}};
  // One point is already in the list, to show that the call appends and does not clear: 1 + 3 + 1
  // = 5 points.
  std::vector<Vector3> points{{-5, -5, -5}};
  instance->CollectTransformedPositions(points, Vector3(10, 0, 0), turn);
  const Vector3 expected[] = {{-5, -5, -5}, {10, 0, 0}, {10, 1, 0}, {9, 0, 0}, {10, 0, 2}};
  ASSERT_EQ(points.size(), 5u) << "appended, chunk by chunk";
  for (size_t i = 0; i < 5; ++i) ExpectNear(points[i], expected[i], std::to_string(i));
}

// The first drawing call of a frame skins the chunk, and later calls in that frame reuse the
// result even if a bone has moved since. The skinned vertices go into the instance's own copy of
// the chunk.
TEST(FerroxDynamicIndexedMeshInstance, SkinsOncePerFrame) {
  Frame frame;
  std::vector<MaterialNote> notes;
  FixtureDefinition definition;
  definition.AddChunk(UnitTriangle(0, GeometryChunk::kNoInfluenceMatrices | GeometryChunk::kVertexPrivateCopy),
                      new NotingMaterial(&notes), "");
  definition.Finish();
  // The vertex type is resolved before an instance is bound, so the chunk is complete when the
  // instance makes its copy.
  definition.Chunk(0)->ResolveVertexType(frame.display);
  definition.SetRoot(Bone("bRoot", {0, 0, 0}, {Bone("bArm", {1, 0, 0})}));
  // The false leaves skinning to the instance, which writes the positions itself; the next test
  // passes true for chunks that the display skins through matrices.
  definition.SetBones(RootAndArm(), false);
  definition.AddPoint("a.exit0", {0, 0, 0});
  HeldResource resource;
  auto instance = Bound<FerroxDynamicIndexedMeshInstance>(frame, resource, definition);
  ASSERT_NE(instance->GetChunk(0), definition.Chunk(0));
  EXPECT_TRUE(instance->GetChunkBones().empty()) << "the skinned form ties no chunk to a bone";
  EXPECT_NE(instance->FindByName(PString("a.exit0")), nullptr);
  auto* arm = static_cast<ParticleBone*>(instance->FindByName(PString("bArm")));
  ASSERT_NE(arm, nullptr);
  // The bone record refers to the instance's own arm, so moving that arm below changes this
  // instance's skinning.
  EXPECT_EQ(instance->GetRecord(1).bone, arm);
  // Fetches the chunk and its pointer anew at each call, so no stale address is read if the
  // instance changes its chunk.
  auto vertex0 = [&] { return instance->GetChunk(0)->GetVector3Ptr(VIT_POSITION, 0)[0]; };

  Matrix4 world = Frame::Identity();
  instance->Render(frame.display, frame.viewPort, world);
  ExpectNear(vertex0(), Vector3(1, 1, 0), "the arm's (0, 1, 0)");
  // The arm moves within the same frame. Two different drawing paths follow, and neither may skin
  // again.
  arm->SetPosition(Vector3(3, 0, 0));
  instance->DrawGeometry(frame.display, frame.viewPort, world, false);
  instance->Render(frame.display, frame.viewPort, world);
  ExpectNear(vertex0(), Vector3(1, 1, 0), "once per frame");
  frame.display->BeginFrame();
  instance->Render(frame.display, frame.viewPort, world);
  // Arm at (3, 0, 0) plus the vertex (0, 1, 0) in the arm's space gives (3, 1, 0).
  ExpectNear(vertex0(), Vector3(3, 1, 0), "the next frame skins again");
  ExpectNear(definition.Chunk(0)->GetVector3Ptr(VIT_POSITION, 0)[0], Vector3(0, 0, 0), "the definition's chunk");
}

// The chunk keeps pointers into the bone records of an instance. Each instance therefore needs its
// own chunk, or drawing one would use the pose of another or a matrix already destroyed.
TEST(FerroxDynamicIndexedMeshInstance, DisplaySkinnedChunksPointAtTheirOwnInstancesMatrices) {
  Frame frame;
  std::vector<MaterialNote> notes;
  FixtureDefinition definition;
  SkinnedChunk* skinned = MakeChunk<SkinnedChunk>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  // Bone 1 is added before bone 0, so slot and bone number differ and code that confuses the two
  // is caught.
  skinned->AddInfluenceMatrix(1);
  skinned->AddInfluenceMatrix(0);
  definition.AddChunk(skinned, new NotingMaterial(&notes), "");
  definition.Finish();
  definition.SetRoot(Bone("bRoot", {0, 0, 0}, {Bone("bArm", {1, 0, 0})}));
  definition.SetBones(RootAndArm(), true);
  HeldResource resource;
  auto first = Bound<FerroxDynamicIndexedMeshInstance>(frame, resource, definition);
  auto second = Bound<FerroxDynamicIndexedMeshInstance>(frame, resource, definition);
  // The copy comes about by another path than Bind, and it too has to point its chunk at its own
  // records.
  std::unique_ptr<Particle> copied(first->CreateInstance());
  auto* third = static_cast<FerroxDynamicIndexedMeshInstance*>(copied.get());

  // Slot 0 holds bone 1, slot 1 bone 0.
  for (FerroxDynamicIndexedMeshInstance* instance : {first.get(), second.get(), third}) {
    GeometryChunk* own = instance->GetChunk(0);
    ASSERT_NE(own, definition.Chunk(0));
    // Compares addresses, not values: the chunk holds the address of the record's matrix, so the
    // records must stay in place while the chunk is in use.
    EXPECT_EQ(own->GetInfluenceMatrix(0)->matrix, &instance->GetRecord(1).skinning);
    EXPECT_EQ(own->GetInfluenceMatrix(1)->matrix, &instance->GetRecord(0).skinning);
  }
  EXPECT_EQ(definition.Chunk(0)->GetInfluenceMatrix(0)->matrix, nullptr) << "the shared chunk is left alone";

  // A duplicated chunk keeps the assignments of the one it replaces.
  GeometryChunk* before = first->GetChunk(0);
  first->DuplicateChunk(0);
  GeometryChunk* after = first->GetChunk(0);
  ASSERT_NE(after, before);
  ASSERT_EQ(after->GetNumInfluenceMatrices(), 2u);
  EXPECT_EQ(after->GetInfluenceMatrix(0)->matrix, &first->GetRecord(1).skinning);
  EXPECT_EQ(after->GetInfluenceMatrix(1)->matrix, &first->GetRecord(0).skinning);

  // The first instance goes; the others still skin and draw through their own matrices.
  first.reset();
  Matrix4 world = Frame::Identity();
  second->Render(frame.display, frame.viewPort, world);
  third->Render(frame.display, frame.viewPort, world);
  EXPECT_EQ(notes.size(), 2u);
}

// Bones are set but no root bone. Bind must report failure and leave no lock behind, since a
// caller who gets false has nothing bound to release.
TEST(FerroxDynamicIndexedMeshInstance, BindWithoutRootBoneFails) {
  Frame frame;
  std::vector<MaterialNote> notes;
  FixtureDefinition definition;
  definition.AddChunk(UnitTriangle(), new NotingMaterial(&notes), "");
  definition.Finish();
  definition.SetBones(RootAndArm(), false);
  HeldResource resource;
  // Built directly, as Bound expects Bind to succeed.
  FerroxDynamicIndexedMeshInstance instance(frame.kernel);
  EXPECT_FALSE(instance.Bind(&resource, definition));
  EXPECT_EQ(resource.GetLockCount(), 0);
}

// A skinned chunk needs its source instance, because its vertices are tied to bones there. A rigid
// chunk goes in without a source and is refused with one.
TEST(FerroxDynamicIndexedMeshInstance, AddChunkTakesSkinnedChunksWithASourceAndRigidOnesWithout) {
  Frame frame;
  std::vector<MaterialNote> notes;
  FixtureDefinition definition;
  definition.AddChunk(UnitTriangle(0, GeometryChunk::kNoInfluenceMatrices | GeometryChunk::kVertexPrivateCopy),
                      new NotingMaterial(&notes), "");
  definition.Finish();
  definition.Chunk(0)->ResolveVertexType(frame.display);
  definition.SetRoot(Bone("bRoot", {0, 0, 0}, {Bone("bArm", {1, 0, 0})}));
  definition.SetBones(RootAndArm(), false);
  HeldResource resource;
  auto instance = Bound<FerroxDynamicIndexedMeshInstance>(frame, resource, definition);
  // A second instance of the same definition serves as the source, so its bones have counterparts
  // in the first.
  auto source = Bound<FerroxDynamicIndexedMeshInstance>(frame, resource, definition);

  AutoReference<GeometryChunk> rigid;
  rigid.Attach(UnitTriangle(2));
  AutoReference<Material> material;
  material.Attach(new NotingMaterial(&notes));
  EXPECT_FALSE(instance->AddChunk(source->GetChunk(0), &*material, nullptr, 0)) << "skinned, without source";
  EXPECT_TRUE(instance->AddChunk(&*rigid, &*material, nullptr, 0));
  EXPECT_FALSE(instance->AddChunk(&*rigid, &*material, source.get(), 0)) << "not skinned as the instance is";
  ASSERT_TRUE(instance->AddChunk(source->GetChunk(0), &*material, source.get(), 0));
  // One bound chunk, the rigid one and the skinned one: the two refused calls have added nothing.
  ASSERT_EQ(instance->GetChunkCount(), 3u);

  // The added chunk's vertex 0 hangs on this instance's arm.
  auto* arm = static_cast<ParticleBone*>(instance->FindByName(PString("bArm")));
  // Only this instance's arm moves, while the source's stays at x = 1. Arm (2, 0, 0) plus (0, 1,
  // 0) gives (2, 1, 0); an x of 1 would mean that the chunk still followed the source.
  arm->SetPosition(Vector3(2, 0, 0));
  Matrix4 world = Frame::Identity();
  instance->Render(frame.display, frame.viewPort, world);
  ExpectNear(instance->GetChunk(2)->GetVector3Ptr(VIT_POSITION, 0)[0], Vector3(2, 1, 0));
}
