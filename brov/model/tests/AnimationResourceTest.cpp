// Animation resources through a database: loading the template, failures, the data size,
// the text form's reference skeleton, and the playing copies made from a resource.
#include <gtest/gtest.h>

#include "AnimationDatabase.h"
#include "AnimationFileBuilder.h"
#include "brov/hub/PluginType.h"
#include "brov/load/Resource.h"
#include "brov/load/ResourceType.h"
#include "brov/model/AnimationModifier.h"

using anim_test::AnimationDatabaseTest;
using Brov::AnimationModifier;
using Brov::AnimationResource;
using Brov::PString;

namespace {

// Bytes of an animation file with 11 frames, one event at frame 4 and the bones b.hip { b.leg }.
// The tests below read the frame count and the single event back, so a change to either number
// changes what they must expect.
std::vector<uint8_t> Walk() {
  fixtures::AnimFileLayout s;
  s.frameCount = 11;
  s.events = {{4, 4, "step"}};
  s.root = fixtures::AnimBone{"b.hip", 0, {fixtures::AnimBone{"b.leg", 0, {}, 100}}, 100};
  return fixtures::AnimationFileBuilder::Build(s);
}

// One text serves twice: as the animation wave.kintxt and as the rig.txt its XRefFileName points
// to. It has one root bone with two keys, at 0 and 1 second.
const char* kRigText =
    "version 1.0\nScenes { Scene { Node (Bone) { Id = 0; Name = b.hip; ParentId = -1; } "
    "AnimationStartFrame = 0; AnimationEndFrame = 1; XRefFileName = \"rig.txt\"; } }\n"
    "Animations { Animation { NumBones = 1; Duration = 1.0; Rate = 10; Track { BoneId = 0; Time = 0.0, 1.0; "
    "Position = 0,0,0, 1,0,0; Orientation = 0,0,0,1, 0,0,0,1; } } }\n";

}  // namespace

TEST_F(AnimationDatabaseTest, ABuiltFileLoadsAsATemplate) {
  Start();
  Write("walk.kin", Walk());
  // Arbitrary text in place of an animation, so that the file can be found but not turned into a
  // template.
  Write("broken.kin", std::string("JIRF not an animation"));
  auto* walk = dynamic_cast<AnimationResource*>(db_->Get(PString("walk.kin")));
  ASSERT_NE(walk, nullptr);
  // The template is looked at only after Lock has succeeded, and the lock is held for as long as
  // the test uses it.
  ASSERT_EQ(walk->Lock(), Brov::Resource::RES_OK);
  ASSERT_NE(walk->GetTemplate(), nullptr);
  EXPECT_EQ(walk->GetTemplate()->GetTotalFrames(), 11u);
  EXPECT_STREQ(walk->GetTemplate()->GetName().Text(), "walk.kin");
  // The resource reports its template's data size. Without a template, as for broken.kin below,
  // the answer is 0.
  EXPECT_EQ(walk->CalculateDataSize(), static_cast<int32_t>(walk->GetTemplate()->GetDataSize()));
  EXPECT_GT(walk->CalculateDataSize(), 0);
  // Asked while the lock is still held; the template's checks are finished by then.
  EXPECT_FALSE(walk->Unload());
  walk->Unlock();
  walk->ReleaseReference();

  auto* broken = dynamic_cast<AnimationResource*>(db_->Get(PString("broken.kin")));
  ASSERT_NE(broken, nullptr);
  // A failed Lock is not paired with an Unlock here; only the reference from Get is given back.
  EXPECT_NE(broken->Lock(), Brov::Resource::RES_OK);
  EXPECT_EQ(broken->GetTemplate(), nullptr);
  EXPECT_EQ(broken->CalculateDataSize(), 0);
  EXPECT_EQ(broken->Load("broken.kin"), Brov::Resource::RES_FAILED_TO_LOAD);
  broken->ReleaseReference();
}

// Follows the lock count through the life of two copies: 1 after the first, 2 after the second,
// then 1 and 0 as they are deleted.
TEST_F(AnimationDatabaseTest, CopiesHoldTheResourceLocked) {
  Start();
  Write("walk.kin", Walk());
  Write("broken.kin", std::string("nothing"));
  // A name with no file and a file that cannot be read end alike, with a null copy.
  EXPECT_EQ(AnimationModifier::CreateInstance(db_.get(), PString("none.kin"), 0), nullptr);
  EXPECT_EQ(AnimationModifier::CreateInstance(db_.get(), PString("broken.kin"), 0), nullptr);
  AnimationModifier* a = AnimationModifier::CreateInstance(db_.get(), PString("walk.kin"), AnimationModifier::kReverse);
  ASSERT_NE(a, nullptr);
  auto* walk = dynamic_cast<AnimationResource*>(db_->Get(PString("walk.kin")));
  ASSERT_NE(walk, nullptr);
  // Get takes a reference but no lock, so the count of 1 belongs to the copy alone.
  EXPECT_EQ(walk->GetLockCount(), 1);
  // The same pointer on both sides: a copy shares the template's track list, which is why the
  // resource must stay locked while a copy lives.
  EXPECT_EQ(a->GetTracks(), walk->GetTemplate()->GetTracks());
  // A reversed copy begins at its end and runs backwards, hence position 1.0 with speed -1.0.
  EXPECT_EQ(a->GetPosition(), 1.0f);
  EXPECT_EQ(a->GetSpeed(), -1.0f);
  ASSERT_EQ(a->GetEvents().size(), 1u);
  // Unlike the tracks, the events belong to the copy: their back pointer names it and not the
  // template.
  EXPECT_EQ(a->GetEvents()[0].modifier, a);
  AnimationModifier* b = AnimationModifier::CreateInstance(db_.get(), PString("walk.kin"), 0);
  EXPECT_EQ(walk->GetLockCount(), 2);
  delete a;
  EXPECT_EQ(walk->GetLockCount(), 1);
  delete b;
  EXPECT_EQ(walk->GetLockCount(), 0);
  walk->ReleaseReference();
}

TEST_F(AnimationDatabaseTest, TheTextFormReadsTheReferenceUnlessRestPoseIsDisabled) {
  struct Case {
    const char* options;
    const char* reference;
    bool frameRelative;
  };
  const Case cases[] = {{"-ResourceCaching", "rig.txt", true}, {"-ResourceCaching -RestPoseDisabled", "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // The options are passed to Start, so each case drops the database and system of the one
    // before and writes its files again.
    db_.reset();
    system_.reset();
    Start(c.options);
    Write("rig.txt", std::string(kRigText));
    Write("wave.kintxt", std::string(kRigText));
    auto* wave = dynamic_cast<AnimationResource*>(db_->Get(PString("wave.kintxt")));
    ASSERT_NE(wave, nullptr);
    ASSERT_EQ(wave->Lock(), Brov::Resource::RES_OK);
    ASSERT_NE(wave->GetTemplate(), nullptr);
    // Text() may be null for an empty name, and EXPECT_STREQ treats null and "" as different, so
    // null is turned into "" first.
    const char* ref = wave->GetTemplate()->GetReferenceName().Text();
    EXPECT_STREQ(ref ? ref : "", c.reference);
    EXPECT_EQ(wave->GetTemplate()->IsFrameRelative(), c.frameRelative);
    EXPECT_STREQ(wave->GetTemplate()->GetName().Text(), "wave.kintxt");
    wave->Unlock();
    wave->ReleaseReference();
  }
}

// Without a host table, loading module "*" makes both animation types of this module.
TEST(AnimationResourceTypes, ModuleStarMakesKinAndKintxt) {
  // The plugin list is static and shared by the whole process, so it is cleared here instead of
  // relying on what ran earlier.
  Brov::PluginSystem::SetStaticPluginList(nullptr);
  const struct {
    const char* name;
    const char* classId;
    bool text;
  } rows[] = {{"kin", Brov::AnimationResource::kClassId, false},
              {"kintxt", Brov::AnimationTxtResource::kClassId, true}};
  // Keeps each type's reference until both rows are done; the loop at the end gives them back.
  std::vector<Brov::PluginType*> held;
  for (const auto& row : rows) {
    Brov::PluginType* type = nullptr;
    ASSERT_FALSE(Brov::PluginSystem::CreateInstance(&type, Brov::kResourceFactoryGroupId, Brov::PString(row.name)).Failed())
        << row.name;
    held.push_back(type);
    EXPECT_EQ(type->GetClassId(), Brov::UId(row.classId)) << row.name;
    auto* factory = dynamic_cast<Brov::ResourceTypeBase*>(type);
    ASSERT_NE(factory, nullptr);
    Brov::Resource* made = factory->CreateResource(Brov::PString("x"), nullptr);
    // The text class is also an AnimationResource, so the cast to the base succeeds for both rows.
    // Only this cast tells the two apart.
    EXPECT_EQ(dynamic_cast<Brov::AnimationTxtResource*>(made) != nullptr, row.text) << row.name;
    EXPECT_NE(dynamic_cast<Brov::AnimationResource*>(made), nullptr) << row.name;
    // Created without a database, the resource is deleted directly by the test.
    delete made;
  }
  for (Brov::PluginType* type : held) type->ReleaseReference();
}
