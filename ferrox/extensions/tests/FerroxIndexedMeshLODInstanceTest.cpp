// The simulator's LOD mesh instances over LOD mesh files the tests write: the current level,
// chunks following bones by name, cull points and the cut-offs, opacity by level, and the
// skinned form's animated state, cull points and copies.
#include "FerroxIndexedMeshLODInstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "FakeMeshMaterialMaker.h"
#include "FerroxDynamicIndexedMeshLODInstance.h"
#include "FerroxIndexedMeshLODDefinition.h"
#include "FerroxLODMeshFile.h"
#include "FerroxMeshInstanceRig.h"
#include "TempFolder.h"
#include "brov/base/files/File.h"

using namespace ferroxinstancetest;

namespace {

// Materials that note what culling and drawing ask of them.
class NotingMaker : public meshtest::FakeMaker {
 public:
  // The vector is borrowed and handed on to each material made here, so it has to outlive the
  // maker and those materials.
  explicit NotingMaker(std::vector<MaterialNote>* notes) : notes_(notes) {}
  Material* FindOrCreateMaterial(const PString& name, uint32_t& result) override {
    result = 0;
    // Every call makes a new material, even for a name asked for before, so two look-ups of one
    // name give two objects that share the one list of notes.
    auto* material = new NotingMaterial(notes_);
    material->SetName(name);
    return material;
  }

 private:
  std::vector<MaterialNote>* notes_;
};

// The triangle lies in the plane of the given z, which lets two chunks of one level be told apart
// by position. A null name leaves the geometry's name unset.
FerroxLODMeshFile::Chunk TriangleChunk(const char* name, float z = 0.0f) {
  FerroxLODMeshFile::Chunk c;
  c.geometry.positions = {{0, 0, z}, {1, 0, z}, {0, 1, z}};
  c.geometry.indices = {0, 1, 2};
  c.geometry.faceCount = 1;
  if (name) c.geometry.name = PString(name);
  return c;
}

// Level 0 (switch 10): "body" and "tail"; level 1 (switch 20): "bRoot"; level 2, reached by
// the name given: "body". Attachment points "a.exit0" and "a.lamp", the latter culled.
// Rigid meshes carry the bone tree bRoot > body, skinned ones the same bones with tables.
FerroxLODMeshFile Mesh(const char* levelName, bool skinned = false) {
  FerroxLODMeshFile f;
  Brov::OldMeshMaterial material;
  material.name = PString("mat");
  f.materials.push_back(material);
  // Two distances for three levels leave level 2 without one, so it can be reached only through
  // the named entry below.
  f.distances = {10.0f, 20.0f};
  f.levels.resize(3);
  f.levels[0].chunks = {TriangleChunk("body"), TriangleChunk("tail", 1)};
  f.levels[1].chunks = {TriangleChunk("bRoot")};
  f.levels[2].chunks = {TriangleChunk("body")};
  for (auto& level : f.levels)
    for (uint32_t i = 0; i < level.chunks.size(); ++i) level.chunks[i].index = i;
  f.namedLevels = {{PString(levelName), 2, true}};
  FerroxLODMeshFile::Attachment exit, lamp;
  exit.name = PString("a.exit0");
  lamp.name = PString("a.lamp");
  lamp.cull = true;
  f.attachments = {exit, lamp};
  if (!skinned) {
    f.tree.resize(2);
    f.tree[0].name = PString("bRoot");
    f.tree[1].name = PString("body");
    f.tree[1].parentName = PString("bRoot");
    f.tree[1].position = Vector3(0, 0, 5);
    // A rigid mesh leaves here with a bone tree and no bone records. The skinned form below fills
    // the records and leaves the tree empty.
    return f;
  }
  f.bones.resize(2);
  f.bones[0].name = PString("b.root");
  f.bones[1].name = PString("b.arm");
  f.bones[1].parentName = PString("b.root");
  f.bones[1].position = Vector3(1, 0, 0);
  for (FerroxBoneRecord& bone : f.bones) bone.tables.resize(3);
  for (uint32_t l = 0; l < 3; ++l) {
    // In all three levels b.arm holds vertex 0 of chunk 0 with full weight, at (0, 1, 0) from the
    // bone. In level 0 that is "body", while "tail" gets no influence. The stated maximum of 1 in
    // the next line matches this single influence.
    f.bones[1].tables[l].push_back({0, {{0, 1.0f, {0, 1, 0}}}});
    f.levels[l].chunks[0].geometry.maxInfluences = 1;
  }
  return f;
}

class FerroxLODInstance : public ::testing::Test {
 protected:
  // Writes the file and loads it into a definition on the frame's display.
  std::unique_ptr<FerroxIndexedMeshLODDefinition> Load(const FerroxLODMeshFile& file) {
    // The counter gives each load a file name of its own, since several tests load more than one
    // mesh from the same folder.
    const std::string path = folder_.File("m" + std::to_string(++n_) + ".lm");
    Brov::File out;
    EXPECT_FALSE(out.Open(path.c_str(), Brov::File::kModeWrite).Failed());
    EXPECT_EQ(file.Write(out), 0);
    // Closed before the definition opens the same path, so that it reads a finished file.
    out.Close();
    auto d = std::make_unique<FerroxIndexedMeshLODDefinition>(GeometryFlags());
    EXPECT_EQ(d->Load(frame_.display, &maker_, nullptr, path.c_str(), 0xFFFFFFFFu), 0u);
    return d;
  }
  template <class I = FerroxIndexedMeshLODInstance>
  std::unique_ptr<I> Bound(const FerroxIndexedMeshLODDefinition& definition) {
    auto instance = std::make_unique<I>(frame_.kernel);
    EXPECT_TRUE(instance->Bind(&resource_, definition));
    return instance;
  }
  // Culls as the parent does once it found the instance visible in this frame.
  void Cull(Particle& instance) {
    // The frame stamp is set by hand because no parent runs in these tests. It has to be renewed
    // after a BeginFrame, which moves the display on to another frame.
    instance.SetLastCulledFrame(frame_.display->GetFrameNumber());
    instance.Cull(frame_.viewPoint, Frame::Identity());
  }
  // The level value the camera at (0, 0, z) gives the file's mesh (its bones count too).
  float ValueAt(float z, const FerroxLODMeshFile& file) {
    // Measures the value with a throwaway instance instead of working it out, so the tests hold no
    // copy of the formula. The camera stays at z afterwards, and a caller may build on that.
    auto d = Load(file);
    auto probe = Bound(*d);
    frame_.camera.SetPosition(Vector3(0, 0, z));
    Cull(*probe);
    // The probe dies on return, so what it queued and noted is dropped first and cannot count in
    // the caller's checks.
    frame_.elements.Clear();
    notes_.clear();
    return probe->GetLastValue();
  }

  // Members are destroyed in reverse order, so the frame goes last, and the notes outlive the
  // maker that holds their address.
  Frame frame_;
  std::vector<MaterialNote> notes_;
  NotingMaker maker_{&notes_};
  HeldResource resource_;
  testsupport::TempFolder folder_{"fxlodinst"};
  int n_ = 0;
};

}  // namespace

// The named level wins when it is called "collision", which gives 2. With "open" the choice falls
// on the last of the two levels with a distance, which is index 1.
TEST_F(FerroxLODInstance, CurrentLevelIsCollisionElseTheLastDistanceLevel) {
  struct Case {
    const char* levelName;
    uint32_t current;
  } cases[] = {{"collision", 2}, {"open", 1}};
  for (const Case& c : cases) {
    auto d = Load(Mesh(c.levelName));
    auto rigid = Bound(*d);
    // The definition is a temporary that is gone at the end of this statement, so the skinned
    // instance answers the checks below without it.
    auto skinned = Bound<FerroxDynamicIndexedMeshLODInstance>(*Load(Mesh(c.levelName, true)));
    EXPECT_EQ(rigid->GetSelectedLevel(), c.current) << c.levelName;
    EXPECT_EQ(skinned->GetSelectedLevel(), c.current) << c.levelName;
    EXPECT_EQ(rigid->GetRenderedLevel(), 0);
    EXPECT_EQ(rigid->GetChunkCount(), d->GetLevels()[c.current].chunkCount);
    // The vertex list is the current level's: one triangle, not level 0's two.
    std::vector<Vector3> points;
    // With an identity rotation and a shift of (0, 0, 1), vertex 1 at (1, 0, 0) must come out at
    // (1, 0, 1). In the "collision" case the chunk is named after the bone at z 5, and the
    // expected z of 1 shows that the bone's place is not added.
    rigid->CollectTransformedPositions(points, Vector3(0, 0, 1), Matrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}});
    ASSERT_EQ(points.size(), 3u) << c.levelName;
    ExpectNear(points[1], Vector3(1, 0, 1), c.levelName);

    // The skinned copy ends on the last level record.
    std::unique_ptr<Particle> copy(skinned->CreateInstance());
    // For "open" the source stands on level 1 and its copy on 2, so a copy does not take over the
    // source's current level.
    EXPECT_EQ(static_cast<FerroxDynamicIndexedMeshLODInstance*>(copy.get())->GetSelectedLevel(), 2u) << c.levelName;
  }
}

// GetID and IsOfType disagree on purpose here: an instance reports 21 or 22 as its ID, yet denies
// being of that type. Code that looks for these instances through IsOfType gets no match on their
// own IDs.
TEST_F(FerroxLODInstance, IdentityAnswersAsAParticleStructure) {
  FerroxIndexedMeshLODInstance rigid(frame_.kernel);
  FerroxDynamicIndexedMeshLODInstance skinned(frame_.kernel);
  EXPECT_EQ(rigid.GetID(), 21);
  EXPECT_EQ(skinned.GetID(), 22);
  for (int id : {17, 21, 22}) {
    EXPECT_FALSE(rigid.IsOfType(id)) << id;
    EXPECT_FALSE(skinned.IsOfType(id)) << id;
  }
  EXPECT_TRUE(rigid.IsOfType(Particle::kTypeId));
}

TEST_F(FerroxLODInstance, ChunksFollowTheBoneTheirNameNames) {
  auto d = Load(Mesh("open"));
  auto instance = Bound(*d);
  EXPECT_EQ(resource_.GetLockCount(), 1);
  auto* root = dynamic_cast<ParticleBone*>(instance->FindByName(PString("bRoot")));
  auto* body = dynamic_cast<ParticleBone*>(instance->FindByName(PString("body")));
  ASSERT_NE(root, nullptr);
  ASSERT_NE(body, nullptr);
  const auto& bones = instance->GetLevelBones();
  ASSERT_EQ(bones.size(), 3u);
  EXPECT_EQ(bones[0], (std::vector<ParticleBone*>{body, nullptr})) << "tail names no bone";
  EXPECT_EQ(bones[1], (std::vector<ParticleBone*>{root})) << "the root itself";
  EXPECT_EQ(bones[2], (std::vector<ParticleBone*>{body}));

  // Level 0 is drawn: body with its bone's matrix, tail not at all.
  body->Cull(frame_.viewPoint, [] {
    // The 7 marks the bone's matrix: the instance is rendered with an identity world and the file
    // puts the bone at z 5, so a 7 in the note can have come only from this Cull.
    Matrix4 m = Frame::Identity();
    m.m[14] = 7.0f;
    return m;
  }());
  // Rendering passes over a chunk whose bone was not culled in the current frame, so the bone
  // needs this stamp as well as the matrix.
  body->SetLastCulledFrame(frame_.display->GetFrameNumber());
  Matrix4 world = Frame::Identity();
  instance->Render(frame_.display, frame_.viewPort, world);
  ASSERT_EQ(notes_.size(), 1u);
  // The address is compared, which shows that a rigid instance draws the definition's own chunk
  // and not a copy of it.
  EXPECT_EQ(notes_[0].chunk, &*d->GetLevels()[0].chunks[0]);
  EXPECT_EQ(notes_[0].matrix.m[14], 7.0f);
  notes_.clear();
  // A new frame makes the bone's stamp stale without touching its matrix, so the stamp alone
  // decides the empty result below.
  frame_.display->BeginFrame();
  instance->Render(frame_.display, frame_.viewPort, world);
  EXPECT_TRUE(notes_.empty()) << "the bone was not culled in this frame";

  // A copy ties its chunks to its own bones and finds its own cull point.
  std::unique_ptr<Particle> copy(instance->CreateInstance());
  auto* twin = static_cast<FerroxIndexedMeshLODInstance*>(copy.get());
  auto* twinBody = twin->FindByName(PString("body"));
  ASSERT_NE(twinBody, nullptr);
  EXPECT_NE(twinBody, body);
  EXPECT_EQ(twin->GetLevelBones()[0][0], twinBody);
  ASSERT_EQ(twin->GetCullPoints().size(), 1u);
  EXPECT_EQ(twin->GetCullPoints()[0], twin->FindByName(PString("a.lamp")));
  // Binding took the first lock on the resource and the copy takes one of its own, so source and
  // copy each hold it.
  EXPECT_EQ(resource_.GetLockCount(), 2);
}

TEST_F(FerroxLODInstance, CutOffsMeetTheLevelValue) {
  // This also leaves the camera at z 30, and the culls in the loop rely on that to reach the same
  // value v.
  const float v = ValueAt(30.0f, Mesh("open"));
  ASSERT_GT(v, 0.0f);
  // These are the floats directly beside v, so the cases tell "greater" from "greater or equal". A
  // cull point is on only while the value is above its cut-off, whereas an instance whose value
  // equals the render cut-off is still queued.
  const float below = std::nextafter(v, 0.0f), above = std::nextafter(v, 1e9f);
  struct Case {
    const char* what;
    float attachment, render;
    bool lampEnabled, queued;
  } cases[] = {
      {"value equal to both cut-offs", v, v, false, true},
      {"value above both", below, below, true, true},
      {"value below the render cut-off", v, above, false, false},
  };
  for (const Case& c : cases) {
    FerroxLODMeshFile f = Mesh("open");
    f.attachmentCutOff = c.attachment;
    f.renderCutOff = c.render;
    auto d = Load(f);
    auto instance = Bound(*d);
    ASSERT_EQ(instance->GetCullPoints().size(), 1u) << c.what;
    Particle* lamp = instance->GetCullPoints()[0];
    EXPECT_EQ(lamp, instance->FindByName(PString("a.lamp")));
    // The lamp starts in the opposite state to the expected one, so the check passes only if Cull
    // really sets it.
    lamp->SetEnabled(!c.lampEnabled);
    frame_.elements.Clear();
    Cull(*instance);
    // An exact match is right here: the camera has not moved, and the cut-offs that differ between
    // the cases do not enter the value.
    EXPECT_EQ(instance->GetLastValue(), v) << c.what;
    EXPECT_EQ(lamp->IsEnabled(), c.lampEnabled) << c.what;
    EXPECT_TRUE(instance->FindByName(PString("a.exit0"))->IsEnabled()) << "not a cull point";
    EXPECT_EQ(frame_.elements.Count(), c.queued ? 1u : 0u) << c.what;
  }
}

TEST_F(FerroxLODInstance, OpacityReachesDistanceLevelsOnlyAndZeroIsNotQueued) {
  auto d = Load(Mesh("open"));
  auto instance = Bound(*d);
  instance->SetOpacity(0.0f);
  Cull(*instance);
  EXPECT_EQ(frame_.elements.Count(), 0u);
  EXPECT_TRUE(notes_.empty()) << "no texture priority either";

  instance->SetOpacity(0.25f);
  // The opacity is read back from the definition, so SetOpacity writes to chunks that other
  // instances of the same definition share. It reaches "tail" too, although that chunk follows no
  // bone.
  EXPECT_EQ(d->GetLevels()[0].chunks[1]->GetOpacity(), 0.25f);
  EXPECT_EQ(d->GetLevels()[1].chunks[0]->GetOpacity(), 0.25f);
  EXPECT_EQ(d->GetLevels()[2].chunks[0]->GetOpacity(), 1.0f) << "the named-only level keeps its opacity";
  Cull(*instance);
  EXPECT_EQ(frame_.elements.Count(), 1u);
}

TEST_F(FerroxLODInstance, SkinnedInstanceMarksNoCullPointsAndTiesNoChunkToABone) {
  auto d = Load(Mesh("open", true));
  ASSERT_NE(d->GetRootBone(), nullptr);
  auto instance = Bound<FerroxDynamicIndexedMeshLODInstance>(*d);
  EXPECT_TRUE(instance->GetCullPoints().empty());
  EXPECT_TRUE(instance->GetLevelBones().empty());
  // Level 2 is listed because its named entry in the file carries the animated flag.
  EXPECT_EQ(instance->GetAnimatedLevels(), (std::vector<uint32_t>{2}));
  Particle* lamp = instance->FindByName(PString("a.lamp"));
  ASSERT_NE(lamp, nullptr);
  lamp->SetEnabled(false);
  Cull(*instance);
  // A value above the cut-off would switch a cull point on. Without this check the lamp could stay
  // off merely because the value was too low, and the next line would prove nothing.
  EXPECT_GT(instance->GetLastValue(), d->GetAttachmentCutOff());
  EXPECT_FALSE(lamp->IsEnabled());
}

TEST_F(FerroxLODInstance, AnimatedStateDoesNotFlickerWithinTheOffset) {
  // The values are measured on the skinned mesh, because its bones count towards the value and the
  // rigid form could give other numbers.
  const float nearValue = ValueAt(20.0f, Mesh("open", true)), middle = ValueAt(30.0f, Mesh("open", true)),
              farValue = ValueAt(40.0f, Mesh("open", true));
  ASSERT_GT(nearValue, middle);
  ASSERT_GT(middle, farValue);
  FerroxLODMeshFile f = Mesh("open", true);
  f.animationCutOff = middle;
  // Half the smaller gap keeps the near and far values outside the band around the cut-off. If the
  // three values were 30, 20 and 14, the gaps would be 10 and 6 and the offset 3, giving a band
  // from 17 to 23.
  f.offset = std::min(nearValue - middle, middle - farValue) / 2;
  auto d = Load(f);
  auto instance = Bound<FerroxDynamicIndexedMeshLODInstance>(*d);
  Particle* root = instance->FindByName(PString("b.root"));
  Particle* arm = instance->FindByName(PString("b.arm"));
  ASSERT_NE(root, nullptr);
  ASSERT_NE(arm, nullptr);
  ASSERT_EQ(root->GetParent(), instance.get());
  EXPECT_TRUE(instance->IsAnimated() && instance->IsSkinningPending()) << "both set at construction";

  struct Step {
    float z;
    bool animated;
  } steps[] = {{30.0f, true}, {40.0f, false}, {30.0f, false}, {20.0f, true}, {30.0f, true}};
  // At z 30 the value sits on the cut-off itself, so the state there is whatever came before:
  // animated at the start, still after 40, and animated again after 20.
  for (const Step& s : steps) {
    frame_.camera.SetPosition(Vector3(0, 0, s.z));
    Cull(*instance);
    Matrix4 world = Frame::Identity();
    instance->Render(frame_.display, frame_.viewPort, world);
    EXPECT_EQ(instance->IsAnimated(), s.animated) << s.z;
    EXPECT_EQ(root->IsEnabled(), s.animated) << s.z;
    EXPECT_EQ(arm->IsEnabled(), s.animated) << "descendants follow, " << s.z;
    EXPECT_FALSE(instance->IsSkinningPending());
    // Moves on to the next frame, so that the following step culls and renders under a new frame
    // number.
    frame_.display->BeginFrame();
  }
}

TEST_F(FerroxLODInstance, DisplaySkinnedChunksPointAtTheirOwnInstancesMatrices) {
  DisplayProfile profile = frame_.display->GetProfile();
  profile.SetCapability(SoftwareDisplay::D_HW_VERTEX_PROCESSING, true);
  frame_.display->SetProfile(profile);
  auto d = Load(Mesh("collision", true));
  ASSERT_TRUE(d->GetLevels()[0].hardwareSkinned);
  const GeometryChunk* shared = &*d->GetLevels()[0].chunks[0];
  ASSERT_EQ(shared->GetNumInfluenceMatrices(), 1u);
  // Copied by value, because a pointer into the shared chunk would show a later change on both
  // sides of the comparison.
  const InfluenceMatrix before = *shared->GetInfluenceMatrix(0);

  auto first = Bound<FerroxDynamicIndexedMeshLODInstance>(*d);
  auto second = Bound<FerroxDynamicIndexedMeshLODInstance>(*d);
  std::unique_ptr<Particle> copied(second->CreateInstance());
  auto* third = static_cast<FerroxDynamicIndexedMeshLODInstance*>(copied.get());
  // The three cover both ways to come into being: two are bound to the definition and one is
  // copied from a bound instance.
  for (FerroxDynamicIndexedMeshLODInstance* instance : {first.get(), second.get(), third}) {
    const GeometryChunk* own = &*instance->GetLevels()[0].chunks[0];
    ASSERT_NE(own, shared);
    ASSERT_EQ(own->GetNumInfluenceMatrices(), 1u);
    const uint32_t bone = uint32_t(own->GetInfluenceMatrix(0)->bone);
    ASSERT_LT(bone, instance->GetRecordCount());
    // The chunk holds a plain pointer into the instance's record. One chunk can point at one
    // instance's matrices only, which is why hardware-skinned instances cannot share chunks as the
    // rigid ones do.
    EXPECT_EQ(own->GetInfluenceMatrix(0)->matrix, &instance->GetRecord(bone).skinning);
  }
  EXPECT_EQ(shared->GetInfluenceMatrix(0)->matrix, before.matrix) << "the definition's chunk is left alone";
  EXPECT_NE(&*second->GetLevels()[0].chunks[0], &*third->GetLevels()[0].chunks[0])
      << "the copy's own chunks leave the source's level arrays as they were";

  // The first instance goes; the others still skin and draw through their own matrices.
  first.reset();
  Matrix4 world = Frame::Identity();
  second->Render(frame_.display, frame_.viewPort, world);
  third->Render(frame_.display, frame_.viewPort, world);
  EXPECT_EQ(notes_.size(), 4u) << "level 0's two chunks, twice";
}
