// The animator: ranges, fades and weights of the animations it starts, two plays of one
// animation, observers joining and leaving, animations that outlive it, refusals, and a
// whole play of an animation file on a skeleton of bones.
#include "brov/model/Animator.h"

#include <gtest/gtest.h>

#include <memory>

#include "AnimationDatabase.h"
#include "AnimationFileBuilder.h"
#include "AnimationTestRig.h"
#include "brov/model/AnimationModifier.h"
#include "brov/model/BoneBlender.h"
#include "brov/model/ParticleBone.h"
#include "brov/model/SkeletonModifier.h"

using anim_test::AnimationDatabaseTest;
using anim_test::Recorder;
using Brov::AnimationModifier;
using Brov::Animator;
using Brov::PString;
using Brov::SkeletonModifier;

namespace {

constexpr float kSin45 = 0.70710678f;  // and cos 45

// 5 frames at 4 fps (1 s); an event at frame 2; bones b.hip { b.leg }. Key f: the hip at
// (f, 0, 0), the leg at (f, 0, 0) turned 90 degrees about z from frame 2 on.
std::vector<uint8_t> Stride(uint32_t version, uint32_t flags) {
  fixtures::AnimFileLayout s;
  s.infoVersion = version;
  s.flags = flags;
  s.frameCount = 5;
  s.frameRate = 4;
  s.events = {{2, 4, "plant"}};
  s.root = fixtures::AnimBone{"b.hip", 0.0f, {fixtures::AnimBone{"b.leg", 0.5f, {}, 100}}, 100};
  s.keys.resize(2);
  for (int f = 0; f < 5; ++f) {
    fixtures::AnimKey hip, leg;
    hip.position[0] = leg.position[0] = static_cast<float>(f);
    if (f >= 2) leg.orientation[2] = kSin45, leg.orientation[3] = kSin45;
    s.keys[0].push_back(hip);
    s.keys[1].push_back(leg);
  }
  return fixtures::AnimationFileBuilder::Build(s);
}

// A skeleton particle holding b.hip { b.leg }; the leg's frame pose is (0, 2, 0) turned 90
// degrees about z.
struct LegSkeleton {
  LegSkeleton() {
    root.SetName(PString("skel"));
    hip->SetName(PString("b.hip"));
    leg->SetName(PString("b.leg"));
    leg->SetFramePosition(Brov::Vector3(0, 2, 0));
    leg->SetFrameOrientation(Brov::Quaternion(0, 0, kSin45, kSin45));
    hip->Add(leg);
    root.Add(hip);
  }
  Brov::Particle root;
  Brov::ParticleBone* hip = new Brov::ParticleBone;
  Brov::ParticleBone* leg = new Brov::ParticleBone;
};

class AnimatorTest : public AnimationDatabaseTest {
 protected:
  void SetUp() override {
    AnimationDatabaseTest::SetUp();
    Start();
    Write("stride.kin", Stride(101, 0));
    skeleton = std::make_unique<SkeletonModifier>(&rig.root, nullptr, 1.0f);
    animator = std::make_unique<Animator>(nullptr, db_.get(), skeleton.get());
  }
  void TearDown() override {
    animator.reset();
    skeleton.reset();
    AnimationDatabaseTest::TearDown();
  }
  AnimationModifier* Play(uint32_t flags, float start = 0.0f, float end = 1.0f, float weight = 1.0f) {
    AnimationModifier* m = nullptr;
    EXPECT_EQ(animator->Add(&m, PString("stride.kin"), flags, 1.0f, start, end, 0.0f, 0.0f, weight).Code(), 0u);
    return m;
  }
  void Step() { skeleton->UpdateModifiers(0.25f); }

  LegSkeleton rig;
  std::unique_ptr<SkeletonModifier> skeleton;
  std::unique_ptr<Animator> animator;
};

}  // namespace

TEST_F(AnimatorTest, RangesFollowTheDirection) {
  struct Case {
    const char* name;
    uint32_t flags;
    float start, end;
    float position, endPosition;
    float after;  // position after 0.75 s
  };
  const Case cases[] = {
      {"forward whole", 0, 0.0f, 1.0f, 0.0f, 1.0f, 0.75f},
      {"forward backwards range plays the whole", 0, 0.8f, 0.2f, 0.0f, 1.0f, 0.75f},
      {"reverse whole", AnimationModifier::kReverse, 0.0f, 1.0f, 1.0f, 0.0f, 0.25f},
      {"reverse range kept, stops at its end", AnimationModifier::kReverse, 0.8f, 0.2f, 0.8f, 0.2f, 0.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnimationModifier* m = Play(c.flags, c.start, c.end);
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->GetPosition(), c.position);
    EXPECT_FLOAT_EQ(m->GetEndPosition(), c.endPosition);
    EXPECT_TRUE(m->IsRunning());
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_FLOAT_EQ(m->GetPosition(), c.after);
    skeleton->Remove(static_cast<const Brov::Modifier*>(m));
    delete m;
  }
  EXPECT_TRUE(animator->GetAnimations().empty());
}

TEST_F(AnimatorTest, NoFadesAndFullWeightGiveFullInfluenceAtOnce) {
  AnimationModifier* m = Play(0);
  Step();
  EXPECT_EQ(m->GetInfluence(PString()), 1.0f);
  EXPECT_TRUE(m->HasFullInfluence());
}

TEST_F(AnimatorTest, ASecondPlayGoesFirstAndRetiresTheFirst) {
  AnimationModifier* first = Play(AnimationModifier::kLoop);
  AnimationModifier* second = Play(AnimationModifier::kLoop);
  ASSERT_NE(first, second);
  for (Brov::BoneBlender* b : skeleton->GetBlenders()) {
    ASSERT_EQ(b->GetModifiers().size(), 2u);
    EXPECT_EQ(b->GetModifiers()[0], second);
    EXPECT_EQ(b->GetModifiers()[1], first);
  }
  Step();
  EXPECT_TRUE(first->IsComplete()) << "no weight was left for it on its bone";
  EXPECT_FALSE(second->IsComplete());
  Step();  // the first raises "AnimComplete", is retired and destroyed
  ASSERT_EQ(animator->GetAnimations().size(), 1u);
  EXPECT_EQ(animator->GetAnimations()[0], second);
  EXPECT_EQ(skeleton->GetCount(), 1u);
}

TEST_F(AnimatorTest, ObserversJoinAndLeave) {
  AnimationModifier* m = Play(0);
  Step();  // frame 1
  Recorder late;
  animator->AddObserver(&late);
  EXPECT_EQ(late.GetAnimator(), animator.get());
  Step();  // frame 2: the event
  ASSERT_EQ(late.heard.size(), 1u);
  EXPECT_EQ(late.heard[0].name, "plant");
  EXPECT_EQ(late.heard[0].modifier, m);

  auto* gone = new Recorder;
  animator->AddObserver(gone);
  delete gone;  // leaves the animator and its animations
  for (int i = 0; i < 3; ++i) Step();  // past its play time: complete
  Step();  // retired and destroyed: events go to the live observers only
  EXPECT_EQ(late.Types(), "4@2 9@4 11@4");
  EXPECT_TRUE(animator->GetAnimations().empty());

  Recorder stranger;
  EXPECT_EQ(animator->RemoveObserver(&stranger).Code(), static_cast<uint32_t>(Animator::RES_ANIM_OBSERVER_NOT_FOUND));
  EXPECT_EQ(animator->RemoveObserver(&late).Code(), 0u);
  EXPECT_EQ(late.GetAnimator(), nullptr);
}

TEST_F(AnimatorTest, RefusalsLeaveOutUntouched) {
  auto* marker = reinterpret_cast<AnimationModifier*>(0x10);
  AnimationModifier* out = marker;
  EXPECT_EQ(animator->Add(&out, PString("none.kin"), 0, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f).Code(),
            static_cast<uint32_t>(Animator::RES_ANIM_NOT_FOUND));
  EXPECT_EQ(out, marker);

  // A skeleton without bones cannot play it: 2, the copy destroyed and its lock given back.
  Brov::Particle bare;
  SkeletonModifier empty(&bare, nullptr, 1.0f);
  Animator lonely(nullptr, db_.get(), &empty);
  EXPECT_EQ(lonely.Add(&out, PString("stride.kin"), 0, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f).Code(),
            static_cast<uint32_t>(Animator::RES_NO_SKELETON));
  EXPECT_EQ(out, marker);
  EXPECT_TRUE(lonely.GetAnimations().empty());
  Brov::Resource* r = db_->Get(PString("stride.kin"));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetLockCount(), 0);
  r->ReleaseReference();
}

TEST_F(AnimatorTest, HoldingAnimationsOutliveTheAnimatorSafely) {
  Recorder watcher;
  animator->AddObserver(&watcher);
  AnimationModifier* held = Play(AnimationModifier::kHold);
  AnimationModifier* playing = Play(AnimationModifier::kLoop, 0.0f, 1.0f, 0.0f);
  for (int i = 0; i < 6; ++i) Step();
  ASSERT_EQ(animator->GetAnimations().size(), 1u) << "the holding one was retired";
  EXPECT_EQ(animator->GetAnimations()[0], playing);
  animator.reset();  // destroys the looping one; the held one stays in the skeleton
  EXPECT_EQ(watcher.GetAnimator(), nullptr);
  EXPECT_EQ(skeleton->GetCount(), 1u);
  const size_t heard = watcher.heard.size();
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(watcher.heard.size(), heard) << "no animation calls a detached observer";
  EXPECT_EQ(skeleton->GetCount(), 1u);
  delete held;
  EXPECT_EQ(skeleton->GetCount(), 0u);
}

TEST_F(AnimatorTest, BonesHoldTheirKeysPoseThroughoutThePlay) {
  struct Case {
    const char* name;
    uint32_t version, flags;
  };
  // 101: keys as they are. 102 with flag 8: through the leg's frame pose, its key position
  // scaled by frame length 2 x inverse rest length 0.5.
  const Case cases[] = {{"parent-relative keys", 101, 0}, {"frame-relative keys", 102, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("stride.kin", Stride(c.version, c.flags));
    // A fresh database reads the new file.
    animator.reset();
    skeleton.reset();
    db_.reset();
    system_.reset();
    Start();
    LegSkeleton bones;
    skeleton = std::make_unique<SkeletonModifier>(&bones.root, nullptr, 1.0f);
    animator = std::make_unique<Animator>(nullptr, db_.get(), skeleton.get());
    AnimationModifier* m = Play(0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->IsFrameRelative(), c.flags == 8);
    for (int f = 1; f <= 4; ++f) {
      SCOPED_TRACE(f);
      Step();
      const float x = static_cast<float>(f);
      EXPECT_FLOAT_EQ(bones.hip->GetPosition().x, x);
      EXPECT_FLOAT_EQ(bones.hip->GetOrientation().w, 1.0f);
      const Brov::Vector3& p = bones.leg->GetPosition();
      const Brov::Quaternion& q = bones.leg->GetOrientation();
      if (c.flags == 8) {
        // (f, 0, 0) turned 90 degrees about z, then moved by (0, 2, 0).
        EXPECT_NEAR(p.x, 0.0f, 1e-5f);
        EXPECT_NEAR(p.y, 2.0f + x, 1e-5f);
        // Frame orientation x key: 90 degrees, or 180 once the key turns too.
        if (f >= 2) {
          EXPECT_NEAR(q.z, 1.0f, 1e-5f);
          EXPECT_NEAR(q.w, 0.0f, 1e-5f);
        } else {
          EXPECT_NEAR(q.z, kSin45, 1e-5f);
          EXPECT_NEAR(q.w, kSin45, 1e-5f);
        }
      } else {
        EXPECT_NEAR(p.x, x, 1e-5f);
        EXPECT_NEAR(p.y, 0.0f, 1e-5f);
        EXPECT_NEAR(q.z, f >= 2 ? kSin45 : 0.0f, 1e-5f);
        EXPECT_NEAR(q.w, f >= 2 ? kSin45 : 1.0f, 1e-5f);
      }
    }
    animator.reset();
    skeleton.reset();
  }
  // The fixture's skeleton was replaced; the fixture's teardown finds nothing left to free.
}
