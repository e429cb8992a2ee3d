// LOD mesh instances: binding to the level table, the current and the drawn level, culling by
// level, lighting per level, opacity and scale, copies, and skinning of the drawn and the
// animated levels.
#include "brov/model/IndexedMeshLODInstance.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MeshInstanceRig.h"
#include "brov/model/DynamicIndexedMeshLODInstance.h"
#include "brov/model/IndexedMeshLODSource.h"
#include "brov/model/InfluenceDefinition.h"
#include "brov/scene/Light.h"
#include "brov/scene/ParticleBoundingVolume.h"

using namespace meshinstancetest;

namespace {

using Level = IndexedMeshLODDefinition::Level;
using NamedMesh = IndexedMeshLODDefinition::NamedMesh;

// A chunk that counts how often it was lit.
class LitChunk : public PNChunk {
 public:
  LitChunk() : PNChunk(3, 1, 3, 0, GeometryChunk::kTriangleList) {
    for (uint16_t i = 0; i < 3; ++i) GetIndexArray()[i] = i;
  }
  // Counts the call in place of doing any lighting, so a test reads one reset of this chunk as one
  // lighting pass over its level.
  void ResetToAmbient(Display*, const Material*, const Color&) override { ++resets; }
  int resets = 0;
};

// A LOD mesh resource without a database whose levels the test fills; it loads at its first
// lock.
class TestLODMesh : public TestSource<IndexedMeshLODSource> {
 public:
  using NamedMeshArray = IndexedMeshLODDefinition::NamedMeshArray;
  using LevelArray = IndexedMeshLODDefinition::LevelArray;

  TestLODMesh() : TestSource("tree.lm") {}

  const NamedMeshArray& GetNamedMeshes() const override { return named; }
  const LevelArray& GetLevels() const override { return levels; }
  const Array<float, 128>& GetDistances() const override { return distances; }
  uint32_t GetCalcPoint() const override { return 0; }
  float GetOffset() const override { return 0.0f; }
  float GetMultiplier() const override { return 1.0f; }
  float GetAnimationCutOff() const override { return cutOff; }

  // One level per list of chunks (the references are taken over), each chunk with a material
  // of its own; the first `lod` levels get the switch distances.
  void SetLevels(std::vector<MaterialNote>& notes, const std::vector<std::vector<GeometryChunk*>>& list,
                 const std::vector<float>& switches) {
    // Reserves the room before the appends, because `level` below is a reference into this array
    // and is still in use while its chunks and materials are filled.
    levels.Reallocate(uint32_t(list.size()));
    for (const auto& chunks : list) {
      Level& level = levels.Append();
      level.chunkCount = uint32_t(chunks.size());
      level.chunks.Reallocate(level.chunkCount);
      level.materials.Reallocate(level.chunkCount);
      for (GeometryChunk* c : chunks) {
        level.chunks.Append().Attach(c);
        // The material gets the address of the caller's list, so that list has to outlive the
        // mesh. The tests declare `notes` ahead of the mesh, which destroys it afterwards.
        level.materials.Append().Attach(new NotingMaterial(&notes));
      }
    }
    // There may be fewer distances than levels. A level past the last distance is not one of the
    // levels of detail and can be reached by name only.
    for (float d : switches) distances.Add(d);
    // A fixed box, whatever the chunks hold: centre 0.5 with half extents of 0.5 spans 0 to 1 on
    // each axis.
    bounds.centre = Vector3(0.5f, 0.5f, 0.5f);
    bounds.extents[0] = bounds.extents[1] = bounds.extents[2] = 0.5f;
  }
  void SetNamed(const std::vector<NamedMesh>& list) {
    named.Reallocate(uint32_t(list.size()));
    for (const NamedMesh& n : list) named.Append() = n;
  }
  // Hands out the bare address of the resource's own chunk, so that tests can tell by comparing
  // pointers whether an instance shares the chunk or has a copy.
  GeometryChunk* Chunk(uint32_t level, uint32_t i) { return &*levels[level].chunks[i]; }
  const Material* MaterialAt(uint32_t level, uint32_t i) { return &*levels[level].materials[i]; }

  NamedMeshArray named;
  LevelArray levels;
  Array<float, 128> distances;
  float cutOff = 0.0f;
};

NamedMesh Named(const char* name, uint32_t level, bool animated = false) {
  NamedMesh n;
  n.name = PString(name);
  n.levelIndex = level;
  n.animated = animated;
  return n;
}

// Levels 0 and 1 switch at 1e-6 and 1e6; level 2 is reached by name only.
void ThreeLevels(TestLODMesh& mesh, std::vector<MaterialNote>& notes, bool collision) {
  // Level 0 has two chunks so that one is shared and one is private to each instance. The other
  // levels have one chunk each, so the number of noted materials also tells which level was drawn.
  mesh.SetLevels(notes,
                 {{UnitTriangle(), UnitTriangle(0, GeometryChunk::kVertexPrivateCopy)},
                  {UnitTriangle(1)},
                  {UnitTriangle(2)}},
                 {1e-6f, 1e6f});
  // The names have to be in place before the instance binds, since "collision" decides its current
  // level. Without them the current level is the last one with a distance, here 1.
  if (collision) mesh.SetNamed({Named("door", 1), Named("collision", 2)});
  // A fatal check returns from this helper only, and the test itself goes on. The lock taken here
  // stays held, so lock counts in the tests start from 1.
  ASSERT_EQ(mesh.Lock(), 0);
}

template <class I = IndexedMeshLODInstance>
std::unique_ptr<I> Bound(Frame& frame, TestLODMesh& mesh) {
  auto instance = std::make_unique<I>(frame.kernel);
  // A non-fatal check, because a fatal one needs a function returning void. After a refused bind
  // the caller still receives the instance.
  EXPECT_TRUE(instance->Bind(&mesh));
  return instance;
}

}  // namespace

// Runs the same mesh with and without names. With them the current level is the "collision" level
// 2; without them it is 1, the last of the two levels that have switch distances.
TEST(IndexedMeshLODInstance, BindTakesTheLevels) {
  struct Case {
    bool collision;
    uint32_t current;
  } cases[] = {{true, 2}, {false, 1}};
  for (const Case& c : cases) {
    Frame frame;
    std::vector<MaterialNote> notes;
    TestLODMesh mesh;
    ThreeLevels(mesh, notes, c.collision);
    auto instance = Bound(frame, mesh);
    // One lock is the helper's and the other was taken by the bind; destroying the instance below
    // gives the second one back.
    EXPECT_EQ(mesh.GetLockCount(), 2);
    EXPECT_EQ(instance->GetName(), PString("tree.lm"));
    EXPECT_EQ(instance->GetLevelCount(), 3u);
    // Collision tests and copies work on the current level; drawing starts at entry 0.
    EXPECT_EQ(instance->GetSelectedLevel(), c.current) << c.collision;
    EXPECT_EQ(instance->GetChunk(0), mesh.Chunk(c.current, 0)) << c.collision;
    EXPECT_EQ(instance->GetRenderedLevel(), 0) << c.collision;
    // Lighting is pending for all three levels, including level 2 that has no switch distance,
    // while the next line finds two switch values.
    EXPECT_EQ(instance->GetPendingCount(), 3u);
    EXPECT_EQ(instance->GetSwitchValues().Count(), 2u);
    // Shared chunks, but the one marked for a private copy is the instance's own.
    const auto& levels = instance->GetLevels();
    EXPECT_EQ(&*levels[0].chunks[0], mesh.Chunk(0, 0));
    EXPECT_NE(&*levels[0].chunks[1], mesh.Chunk(0, 1));
    EXPECT_EQ(&*levels[2].chunks[0], mesh.Chunk(2, 0));
    // The answer is the level index of the entry: "door" stands at place 0 of the list but gives
    // 1. An unknown name, or an empty list, gives -1.
    EXPECT_EQ(instance->FindNamedMesh(PString("door")), c.collision ? 1 : -1);
    EXPECT_EQ(instance->FindNamedMesh(PString("window")), -1);
    instance.reset();
    EXPECT_EQ(mesh.GetLockCount(), 1);
  }
}

// The skinned type also answers to the id of the rigid one, 21, but not the other way round. Both
// answer to 17, 2 and 1, and neither to 18.
TEST(IndexedMeshLODInstance, TypesAndRefusedBinds) {
  Frame frame;
  IndexedMeshLODInstance rigid(frame.kernel);
  DynamicIndexedMeshLODInstance skinned(frame.kernel);
  struct Case {
    const Particle* p;
    int id;
    bool is;
  } cases[] = {{&rigid, 21, true},   {&rigid, 17, true},   {&rigid, 2, true},    {&rigid, 1, true},
               {&rigid, 22, false},  {&rigid, 18, false},  {&skinned, 22, true}, {&skinned, 21, true},
               {&skinned, 17, true}, {&skinned, 2, true},  {&skinned, 1, true},  {&skinned, 18, false}};
  for (const Case& c : cases) EXPECT_EQ(c.p->IsOfType(c.id), c.is) << c.p->GetID() << " " << c.id;
  EXPECT_EQ(rigid.GetID(), 21);
  EXPECT_EQ(skinned.GetID(), 22);

  // Without switch distances there is no level to choose; a skinned instance wants bones.
  std::vector<MaterialNote> notes;
  TestLODMesh namedOnly;
  // The empty list of distances is what makes the bind fail; a level named "collision" does not
  // make up for it.
  namedOnly.SetLevels(notes, {{UnitTriangle()}}, {});
  namedOnly.SetNamed({Named("collision", 0)});
  ASSERT_EQ(namedOnly.Lock(), 0);
  auto a = std::make_unique<IndexedMeshLODInstance>(frame.kernel);
  EXPECT_FALSE(a->Bind(&namedOnly));
  // A refused bind leaves the instance without levels rather than half filled.
  EXPECT_EQ(a->GetLevelCount(), 0u);
  TestLODMesh plain;
  ThreeLevels(plain, notes, true);
  // This mesh has switch distances but was never given a skeleton, so it suits the rigid type and
  // not the skinned one.
  EXPECT_FALSE(skinned.Bind(&plain));
  GeometryBaseResource bare(PString("bare.lm"), nullptr);
  EXPECT_FALSE(rigid.Bind(&bare));
  // A LOD instance neither adds nor merges chunks.
  auto b = Bound(frame, plain);
  GeometryChunk* chunk = UnitTriangle();
  EXPECT_FALSE(b->AddChunk(chunk, nullptr, nullptr, 0));
  EXPECT_FALSE(b->AppendToChunk(chunk, 0, nullptr, 0));
  // Both calls refused the chunk, so the reference made by the test is still its own to give back.
  chunk->Release();
}

TEST(IndexedMeshLODInstance, CullChoosesTheLevelToDraw) {
  Frame frame;
  std::vector<MaterialNote> notes;
  TestLODMesh mesh;
  ThreeLevels(mesh, notes, true);
  // Set on the resource's chunk. Level 1 is not marked for a private copy, so the instance draws
  // this same chunk and sees the scalar of 8.
  mesh.Chunk(1, 0)->SetSizeScalar(8.0f);
  auto instance = Bound(frame, mesh);
  const uint32_t now = frame.display->GetFrameNumber();
  Matrix4 world = Frame::Identity();

  struct Case {
    const char* what;
    float opacity;
    float cameraZ;
    bool queued;
    // The switches 1e-6 and 1e6 lie so far apart that the exact level value hardly matters: the
    // camera at z 2 gives entry 1, at 1e9 entry 0. The two opacity cases keep the camera of the
    // first case, hence the same level.
    int32_t rendered;
  } cases[] = {
      {"near: the finer level", 1.0f, 2.0f, true, 1},
      {"zero opacity", 0.0f, 2.0f, false, 1},
      {"negative opacity", -1.0f, 2.0f, false, 1},
      {"very far: the coarse level", 1.0f, 1e9f, true, 0},
  };
  for (const Case& c : cases) {
    // The lists and the element counter carry over from one case to the next, and the counter is
    // separate from the element list, so all three are reset.
    notes.clear();
    frame.elements.Clear();
    frame.viewPoint.elementCount = 0;
    frame.camera.SetPosition(Vector3(0, 0, c.cameraZ));
    instance->SetOpacity(c.opacity);
    // Has to be repeated for each case, because a cull that rejects the instance for its opacity
    // sets this frame number back to 0.
    instance->SetLastCulledFrame(now);  // as the parent's visibility check leaves it
    instance->Cull(frame.viewPoint, world);
    // The instance is queued as one element however many chunks its level has; the materials are
    // noted once per chunk, so level 0 gives one element and two notes.
    EXPECT_EQ(frame.elements.Count(), c.queued ? 1u : 0u) << c.what;
    EXPECT_EQ(frame.viewPoint.elementCount, c.queued ? 1u : 0u) << c.what;
    EXPECT_EQ(instance->GetLastCulledFrame(), c.queued ? now : 0u) << c.what;
    EXPECT_EQ(instance->GetRenderedLevel(), c.rendered) << c.what << ", value " << instance->GetLastValue();
    if (!c.queued) {
      EXPECT_TRUE(notes.empty()) << c.what;
      // Nothing was noted for this case, so reading notes[0] below would run past the end.
      continue;
    }
    // The drawn level's materials, by nearness times the chunk's size scalar.
    ASSERT_EQ(notes.size(), c.rendered == 1 ? 1u : 2u) << c.what;
    EXPECT_EQ(notes[0].material, mesh.MaterialAt(uint32_t(c.rendered), 0)) << c.what;
    if (c.rendered == 1) {
      // The size scalar 8 is divided by 4, which matches the square of the camera distance 2, so
      // the expected value is 2.
      EXPECT_FLOAT_EQ(notes[0].value, 8.0f / 4.0f) << c.what;
    }
  }
  // A stale instance (not found visible this frame) is not queued.
  frame.elements.Clear();
  // If the frame number were 0, the unsigned subtraction would wrap to the largest value, which
  // still differs from `now`.
  instance->SetLastCulledFrame(now - 1);
  instance->Cull(frame.viewPoint, world);
  EXPECT_EQ(frame.elements.Count(), 0u);
}

TEST(IndexedMeshLODInstance, RenderScalesAndDrawsTheRenderedLevel) {
  Frame frame;
  std::vector<MaterialNote> notes;
  TestLODMesh mesh;
  ThreeLevels(mesh, notes, true);
  auto instance = Bound(frame, mesh);
  OrientedBox before;
  instance->GetBoundingVolume()->GetLocalVolume(before);

  struct Case {
    Vector3 scale;
    // A scale of 1.0001 must still reach the matrix; it guards against treating a scale close to 1
    // as no scale at all.
    float m10;
  } cases[] = {{Vector3(1, 1, 1), 1.0f}, {Vector3(1, 1, 1.0001f), 1.0001f}};
  for (const Case& c : cases) {
    notes.clear();
    instance->SetScale(c.scale);
    // Render writes the scale into the matrix it is given, so each case starts from a new
    // identity; a reused one would be scaled twice.
    Matrix4 world = Frame::Identity();
    instance->Render(frame.display, frame.viewPort, world);
    EXPECT_EQ(world.m[10], c.m10);
    // Level 0 (entry 0 until a cull chooses) has two chunks.
    ASSERT_EQ(notes.size(), 2u);
    // The drawn level is 0 although the current level is 2, the "collision" one: rendering follows
    // the rendered level and not the selected one.
    EXPECT_EQ(notes[0].chunk, mesh.Chunk(0, 0));
    EXPECT_EQ(notes[1].matrix.m[10], c.m10);
  }
  OrientedBox after;
  instance->GetBoundingVolume()->GetLocalVolume(after);
  EXPECT_EQ(after.extents[2], before.extents[2]) << "the scale is stored only";

  // Drawn at once: the rendered level's chunks.
  for (uint32_t i = 0; i < 2; ++i) const_cast<GeometryChunk&>(*instance->GetLevels()[0].chunks[i]).ResolveVertexType(frame.display);
  // Drops the calls recorded so far, so that the count below holds just this draw: two, one for
  // each chunk of level 0.
  frame.display->ClearCalls();
  instance->DrawGeometry(frame.display, frame.viewPort, Frame::Identity(), false);
  EXPECT_EQ(frame.Draws(), 2u);
}

TEST(IndexedMeshLODInstance, LightingIsKeptPerLevel) {
  Frame frame;
  std::vector<MaterialNote> notes;
  TestLODMesh mesh;
  auto* l0 = new LitChunk;
  auto* l1 = new LitChunk;
  auto* l2 = new LitChunk;
  // The mesh takes over the three chunks, so the bare pointers are good only as long as it lives.
  // No level is named, which makes level 1 the current one.
  mesh.SetLevels(notes, {{l0}, {l1}, {l2}}, {1e-6f, 1e6f});
  ASSERT_EQ(mesh.Lock(), 0);
  auto instance = Bound(frame, mesh);
  const Matrix4 world = Frame::Identity();
  EXPECT_EQ(instance->GetPendingCount(), 3u);

  // Render lights the level the level choice stands at (the last level of detail at first).
  Matrix4 m = world;
  instance->Render(frame.display, frame.viewPort, m);
  EXPECT_EQ(l1->resets, 1);
  EXPECT_FALSE(instance->IsLightingPending(1));
  EXPECT_EQ(instance->GetPendingCount(), 2u);
  instance->Render(frame.display, frame.viewPort, m);
  EXPECT_EQ(l1->resets, 1) << "lit once until the lights change";
  // The last argument forces the pass: level 1 is no longer pending, yet it is lit a second time.
  instance->LightLevel(frame.display, frame.viewPort, world, 1, true);
  EXPECT_EQ(l1->resets, 2) << "forced";

  // The first flag limits the pass to levels with a switch distance, the second would force it.
  // Level 1 is already lit and is skipped, which the count of 3 further down relies on.
  instance->LightAllLevels(frame.display, frame.viewPort, world, true, false);
  EXPECT_EQ(l0->resets, 1);
  EXPECT_EQ(l2->resets, 0) << "only the levels of detail";
  EXPECT_TRUE(instance->GetUpdateLighting());
  // Without the limit level 2 is reached as well. It was the last one pending, so the overall flag
  // clears with it.
  instance->LightAllLevels(frame.display, frame.viewPort, world, false, false);
  EXPECT_EQ(l2->resets, 1);
  EXPECT_EQ(instance->GetPendingCount(), 0u);
  EXPECT_FALSE(instance->GetUpdateLighting()) << "cleared with the last pending level";

  // A new light makes every level pending again.
  Light light(DLIGHT_POINT);
  instance->AddLight(&light);
  EXPECT_EQ(instance->GetPendingCount(), 3u);
  EXPECT_TRUE(instance->IsLightingPending(2));
  // UpdateLighting lights the current level.
  instance->UpdateLighting(frame.display, frame.viewPort, world, false);
  EXPECT_EQ(l1->resets, 3);
  // Clearing the flag drops the pending state of levels 0 and 2 too, although neither has been lit
  // since the light was added.
  instance->SetUpdateLighting(false);
  EXPECT_EQ(instance->GetPendingCount(), 0u);
  EXPECT_FALSE(instance->IsLightingPending(0));
}

TEST(IndexedMeshLODInstance, OpacityReachesEveryLevelOfDetail) {
  Frame frame;
  std::vector<MaterialNote> notes;
  TestLODMesh mesh;
  ThreeLevels(mesh, notes, true);
  auto instance = Bound(frame, mesh);
  instance->SetOpacity(0.25f);
  EXPECT_FLOAT_EQ(instance->GetOpacity(), 0.25f);
  // Shared chunks belong to the resource, so the instance's opacity shows up there. The private
  // chunk of level 0 has to be read through the instance instead.
  EXPECT_FLOAT_EQ(mesh.Chunk(0, 0)->GetOpacity(), 0.25f);
  EXPECT_FLOAT_EQ(instance->GetLevels()[0].chunks[1]->GetOpacity(), 0.25f);
  EXPECT_FLOAT_EQ(mesh.Chunk(1, 0)->GetOpacity(), 0.25f);
  // Level 2 is the instance's current level here and still keeps its opacity, because it has no
  // switch distance.
  EXPECT_FLOAT_EQ(mesh.Chunk(2, 0)->GetOpacity(), 1.0f) << "a level reached by name only";
}

TEST(IndexedMeshLODInstance, CopiesShareLevelsAndKeepTheirLevel) {
  Frame frame;
  std::vector<MaterialNote> notes;
  TestLODMesh mesh;
  ThreeLevels(mesh, notes, true);
  auto instance = Bound(frame, mesh);
  // The caller owns the returned copy, so it goes straight into a smart pointer. It is destroyed
  // before the instance and the mesh declared above.
  std::unique_ptr<Particle> made(instance->CreateInstance());
  auto* copy = static_cast<IndexedMeshLODInstance*>(made.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetID(), 21);
  // One lock each for the test, the first instance and the copy.
  EXPECT_EQ(mesh.GetLockCount(), 3);
  EXPECT_EQ(copy->GetSelectedLevel(), 2u);
  EXPECT_EQ(copy->GetChunk(0), mesh.Chunk(2, 0));
  EXPECT_EQ(copy->GetRenderedLevel(), 0);
  EXPECT_EQ(copy->GetSwitchValues().Count(), 2u);
  EXPECT_EQ(&*copy->GetLevels()[0].chunks[0], mesh.Chunk(0, 0));
  EXPECT_NE(&*copy->GetLevels()[0].chunks[1], &*instance->GetLevels()[0].chunks[1]) << "private per instance";
  EXPECT_EQ(copy->GetNamedMeshes().Items(), instance->GetNamedMeshes().Items()) << "named meshes shared";

  // Making the current level's chunks unique stores them into that level only.
  copy->MakeChunksUnique();
  // Comparing the array storage shows that the current chunks and level 2 of the copy are still
  // one array after the change; the next two lines show that the resource and the first instance
  // kept the old one.
  EXPECT_EQ(copy->GetLevels()[2].chunks.Items(), copy->GetChunks().Items());
  EXPECT_NE(copy->GetChunks().Items(), mesh.levels[2].chunks.Items());
  EXPECT_EQ(instance->GetChunks().Items(), mesh.levels[2].chunks.Items());
}

TEST(IndexedMeshLODInstance, SkinnedBindListsAnimatedLevelsOnce) {
  Frame frame;
  std::vector<MaterialNote> notes;
  TestLODMesh mesh;
  mesh.SetLevels(notes,
                 {{UnitTriangle(0, GeometryChunk::kNoInfluenceMatrices | GeometryChunk::kVertexPrivateCopy)},
                  {UnitTriangle(1, GeometryChunk::kNoInfluenceMatrices)},
                  {UnitTriangle(2, GeometryChunk::kNoInfluenceMatrices)}},
                 {1e-6f, 1e6f});
  // Only level 1 qualifies: it is named twice but listed once, 9 is past the last level 2, and
  // "still" is not animated.
  mesh.SetNamed({Named("wave", 1, true), Named("wave2", 1, true), Named("far", 9, true), Named("still", 2)});
  Skeleton(mesh);
  ASSERT_EQ(mesh.Lock(), 0);
  auto instance = Bound<DynamicIndexedMeshLODInstance>(frame, mesh);
  ASSERT_EQ(instance->GetAnimatedLevels().Count(), 1u);
  EXPECT_EQ(instance->GetAnimatedLevels()[0], 1u);
  EXPECT_FALSE(instance->AddAnimatedLevel(3));
  // Adding a listed level again succeeds without a second entry, so true means that the level is
  // in the list, not that it was just added.
  EXPECT_TRUE(instance->AddAnimatedLevel(1));
  EXPECT_EQ(instance->GetAnimatedLevels().Count(), 1u);
  EXPECT_TRUE(instance->IsSkinningPending());
  ASSERT_NE(instance->GetSkeleton(), nullptr);
  EXPECT_EQ(instance->GetSkeleton()->GetParent(), instance.get());
  // The bind gives the instance a skeleton of its own, so posing its bones does not move those of
  // the resource.
  EXPECT_NE(instance->GetSkeleton(), mesh.root);
  EXPECT_EQ(instance->GetRecord(1).bone, instance->FindByName(PString("bArm")));
}

TEST(IndexedMeshLODInstance, SkinnedInstanceSkinsAboveTheCutOffOrWhenPending) {
  struct Case {
    const char* what;
    float cutOff;  // the level value stays 0 without a cull
    // The comparison is strict: a value of 0 is above -1 and skins on each draw, but it is not
    // above 0, so there the skin is renewed only while pending.
    bool everyFrame;
  } cases[] = {{"cut-off equal to the value", 0.0f, false}, {"cut-off below the value", -1.0f, true}};
  for (const Case& c : cases) {
    Frame frame;
    std::vector<MaterialNote> notes;
    TestLODMesh mesh;
    mesh.SetLevels(notes,
                   {{UnitTriangle(0, GeometryChunk::kNoInfluenceMatrices | GeometryChunk::kVertexPrivateCopy)}},
                   {1e6f});
    mesh.cutOff = c.cutOff;
    Skeleton(mesh);
    ASSERT_EQ(mesh.Lock(), 0);
    auto instance = Bound<DynamicIndexedMeshLODInstance>(frame, mesh);
    auto* arm = instance->FindByName(PString("bArm"));
    ASSERT_NE(arm, nullptr);
    // Looks the vertex up anew on each call, so it reads the positions as the latest skinning left
    // them.
    auto vertex0 = [&] { return instance->GetLevels()[0].chunks[0]->GetVector3Ptr(VIT_POSITION, 0)[0]; };
    Matrix4 world = Frame::Identity();

    instance->Render(frame.display, frame.viewPort, world);
    ExpectNear(vertex0(), Vector3(1, 1, 0), std::string(c.what) + ": the first skin is pending");
    EXPECT_FALSE(instance->IsSkinningPending());
    arm->SetPosition(Vector3(3, 0, 0));
    frame.display->BeginFrame();
    instance->DrawGeometry(frame.display, frame.viewPort, world, false);
    // With the arm moved to x 3, the case that skins each frame follows to (3, 1, 0); the other
    // keeps the (1, 1, 0) of its first skin. The draw checks this itself, without a Render before
    // it.
    ExpectNear(vertex0(), c.everyFrame ? Vector3(3, 1, 0) : Vector3(1, 1, 0), c.what);
    // Setting the flag by hand overrides the cut-off for the next draw, so both cases end at the
    // moved position.
    instance->SetSkinningPending(true);
    frame.display->BeginFrame();
    instance->Render(frame.display, frame.viewPort, world);
    ExpectNear(vertex0(), Vector3(3, 1, 0), std::string(c.what) + ": pending again");
    // Skinning writes into the private copy of the chunk. Had it been shared, the resource's
    // vertex would have left (0, 0, 0) and other instances would start from posed positions.
    ExpectNear(mesh.Chunk(0, 0)->GetVector3Ptr(VIT_POSITION, 0)[0], Vector3(0, 0, 0), "the resource's chunk");
  }
}

TEST(IndexedMeshLODInstance, SkinnedCopyOwnsItsMatrixChunks) {
  Frame frame;
  std::vector<MaterialNote> notes;
  TestLODMesh mesh;
  // Matrix-skinned chunks on every level; level 2 is the named "collision" level.
  auto skinned = [](float z) {
    SkinnedChunk* c = MakeChunk<SkinnedChunk>({{0, 0, z}, {1, 0, z}, {0, 1, z}}, {0, 1, 2});
    // Ties the chunk to bone record 1, the one of "bArm"; the copy's chunks are later checked
    // against the matrix of that same record.
    c->AddInfluenceMatrix(1);
    return c;
  };
  mesh.SetLevels(notes, {{skinned(0)}, {skinned(1)}, {skinned(2)}}, {1e-6f, 1e6f});
  mesh.SetNamed({Named("collision", 2)});
  Skeleton(mesh);
  ASSERT_EQ(mesh.Lock(), 0);
  auto instance = Bound<DynamicIndexedMeshLODInstance>(frame, mesh);
  // Taken before the copy is made, to show afterwards that copying replaced no chunk in the first
  // instance or in the resource.
  const GeometryChunk* original[3] = {mesh.Chunk(0, 0), mesh.Chunk(1, 0), mesh.Chunk(2, 0)};
  std::unique_ptr<Particle> made(instance->CreateInstance());
  auto* copy = static_cast<DynamicIndexedMeshLODInstance*>(made.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetID(), 22);
  EXPECT_EQ(copy->GetSelectedLevel(), 2u) << "collision tests keep their level";
  for (uint32_t l = 0; l < 3; ++l) {
    const GeometryChunk* own = &*copy->GetLevels()[l].chunks[0];
    EXPECT_NE(own, original[l]) << l;
    // The chunk holds a pointer to a matrix inside one instance's records. A chunk shared with the
    // copy would go on using the first instance's pose, so each level needs its own, including the
    // one reached by name.
    EXPECT_EQ(own->GetInfluenceMatrix(0)->matrix, &copy->GetRecord(1).skinning) << l;
    // The source instance and the resource keep theirs.
    EXPECT_EQ(&*instance->GetLevels()[l].chunks[0], original[l]) << l;
    EXPECT_EQ(mesh.Chunk(l, 0), original[l]) << l;
  }
  ASSERT_NE(copy->GetSkeleton(), nullptr);
  EXPECT_NE(copy->GetSkeleton(), instance->GetSkeleton());
  // The record has to name the bone in the copy's own skeleton, otherwise the copy would be posed
  // by the bones of the first instance.
  EXPECT_EQ(copy->GetRecord(1).bone, copy->FindByName(PString("bArm")));
}
