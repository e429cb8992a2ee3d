// The animation modifier: play position and end of play, looping and events, influence
// fades, frame selection, blending a bone's pose, and copies of a template.
#include "brov/model/AnimationModifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "AnimationTestRig.h"
#include "brov/scene/Particle.h"

using anim_test::MakeTemplate;
using anim_test::Recorder;
using Brov::AnimationEvent;
using Brov::AnimationModifier;
using Brov::PString;

namespace {

// Gives each event a pointer to the modifier it is set on, as the loaders do. They are of the
// generic type, which the recorder's text shows as 4, so "4@10" is the event of frame 10.
void SetEvents(AnimationModifier& m, std::initializer_list<uint32_t> frames) {
  std::vector<AnimationEvent> events;
  for (uint32_t f : frames) events.push_back({PString("e"), AnimationEvent::kGeneric, f, &m});
  m.SetEvents(std::move(events));
}

uint32_t Code(AnimationModifier& m, float seconds) { return m.Update(seconds).Code(); }

}  // namespace

TEST(AnimationModifier, PlaysToTheEndThenCompletes) {
  std::unique_ptr<AnimationModifier> m(MakeTemplate(11, 10.0f, {"b.root"}));
  Recorder heard;
  m->AddObserver(&heard);
  SetEvents(*m, {0, 10});
  m->SetSpeed(1.0f);
  // 11 keys at 10 a second play for 1 s, and position is the share played, from 0 to 1. Three
  // updates of 0.375 s make 1.125 s, so the third one passes the end.
  EXPECT_EQ(Code(*m, 0.375f), 0u);
  EXPECT_FLOAT_EQ(m->GetPosition(), 0.375f);
  EXPECT_EQ(Code(*m, 0.375f), 0u);
  EXPECT_FALSE(m->IsComplete());
  // This update passes 1 s: the play stops at the last key and is marked complete.
  EXPECT_EQ(Code(*m, 0.375f), 0u);
  EXPECT_FLOAT_EQ(m->GetPosition(), 1.0f);
  EXPECT_TRUE(m->IsComplete());
  EXPECT_EQ(heard.Types(), "4@10") << "the end frame's event; frame 0's never";
  // Completion takes one update more: the update that reaches the end still answers 0, and the
  // next raises "AnimComplete" and asks to be removed. The modifier does not delete itself, since
  // the unique_ptr still owns it here.
  EXPECT_EQ(Code(*m, 0.375f), static_cast<uint32_t>(Brov::Modifier::RES_REMOVE_DESTROY));
  EXPECT_EQ(heard.Types(), "4@10 9@10");
  EXPECT_EQ(heard.heard.back().modifier, m.get());
  // heard is declared after m and so is destroyed first. It has to be taken off before that, or
  // the "Destroyed" event from m's destructor would go to a dead recorder.
  m->RemoveObserver(&heard).Code();
}

TEST(AnimationModifier, LoopingWrapsAndRaisesLoopComplete) {
  std::unique_ptr<AnimationModifier> m(MakeTemplate(11, 10.0f, {"b.root"}));
  m->SetFlags(AnimationModifier::kLoop, true);
  SetEvents(*m, {0, 3, 9});
  Recorder heard;
  m->AddObserver(&heard);
  m->SetSpeed(1.0f);
  // One update covers two and a half passes, and the events it crosses are raised in order within
  // this call. Half of the ten gaps puts the play at frame 5. Frame 0's event is not heard, not
  // even after a wrap.
  EXPECT_EQ(Code(*m, 2.5f), 0u);
  EXPECT_FLOAT_EQ(m->GetPosition(), 0.5f);
  EXPECT_EQ(m->GetFromFrame(), 5u);
  // Two wraps: to the end frame (9 when looping), "LoopComplete", from the start to 5; again.
  EXPECT_EQ(heard.Types(), "4@3 4@9 10@9 4@3 4@9 10@9 4@3");
  EXPECT_FALSE(m->IsComplete());
  m->RemoveObserver(&heard).Code();
}

TEST(AnimationModifier, SilentAndHold) {
  struct Case {
    const char* name;
    uint32_t flags;
    const char* heard;  // after four updates of 0.375 s
    uint32_t lastAnswer;
  };
  // Hold, traced: updates one and two raise nothing, the third passes 1 s and raises "9@10 4@10",
  // the fourth raises "9@10" again. A fifth, below, adds one more and the position stays at 1.
  const Case cases[] = {
      {"silent keeps AnimComplete only", AnimationModifier::kSilent, "9@10", 3},
      // The update that passes the play time raises "AnimComplete" before the end frame's event.
      {"hold raises AnimComplete each update and stays", AnimationModifier::kHold, "9@10 4@10 9@10", 0},
      {"silent loop hears nothing", AnimationModifier::kSilent | AnimationModifier::kLoop, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared outside the inner block so that it outlives the modifier and can hear what the
    // destructor raises; no RemoveObserver is needed here.
    Recorder heard;
    {
      std::unique_ptr<AnimationModifier> m(MakeTemplate(11, 10.0f, {"b.root"}));
      SetEvents(*m, {10});
      m->SetFlags(c.flags, true);
      m->AddObserver(&heard);
      m->SetSpeed(1.0f);
      uint32_t answer = 0;
      for (int i = 0; i < 4; ++i) answer = Code(*m, 0.375f);
      EXPECT_EQ(answer, c.lastAnswer);
      EXPECT_EQ(heard.Types(), c.heard);
      if (c.flags & AnimationModifier::kHold) {
        EXPECT_EQ(Code(*m, 0.375f), 0u);
        EXPECT_EQ(heard.Types(), "9@10 4@10 9@10 9@10");
        EXPECT_FLOAT_EQ(m->GetPosition(), 1.0f);
      }
      // Emptied just before the modifier goes, so what is heard afterwards comes from its
      // destruction alone.
      heard.heard.clear();
    }
    // "Destroyed" is raised unless silent.
    EXPECT_EQ(heard.Types(), (c.flags & AnimationModifier::kSilent) ? "" : "11@10");
  }
}

TEST(AnimationModifier, ComputeFramesPicksTheKeys) {
  struct Case {
    const char* name;
    uint32_t flags;
    float position;
    uint32_t from, to;
    float fraction;
  };
  // Five keys make four gaps, so f is position * 4: 0.375 gives 1.5, halfway between keys 1 and 2.
  // In reverse the pair is swapped and the fraction runs toward the lower key, so f = 3 is keys 4
  // to 3 at fraction 1, which is key 3 itself.
  const Case cases[] = {
      {"f exactly 3", 0, 0.75f, 3, 4, 0.0f},
      {"between 1 and 2", 0, 0.375f, 1, 2, 0.5f},
      {"the last key", 0, 1.0f, 4, 4, 0.0f},
      {"looping: key 0 stands for the last", AnimationModifier::kLoop, 0.75f, 3, 0, 0.0f},
      {"reverse", AnimationModifier::kReverse, 0.375f, 2, 1, 0.5f},
      {"reverse at f 3", AnimationModifier::kReverse, 0.75f, 4, 3, 1.0f},
      {"reverse looping", AnimationModifier::kReverse | AnimationModifier::kLoop, 0.75f, 0, 3, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<AnimationModifier> m(MakeTemplate(5, 10.0f, {"b.root"}));
    m->SetFlags(c.flags, true);
    m->SetPosition(c.position);
    m->ComputeFrames();
    EXPECT_EQ(m->GetFromFrame(), c.from);
    EXPECT_EQ(m->GetToFrame(), c.to);
    EXPECT_FLOAT_EQ(m->GetFraction(), c.fraction);
  }
}

TEST(AnimationModifier, OneFrameStaysOnItsKey) {
  // With one key there are no gaps to divide by, looping or not. The position has to stay 0 even
  // after SetFrame asks for a frame past the key; a NaN from a division by zero would fail these
  // comparisons.
  for (uint32_t flags : {0u, static_cast<uint32_t>(AnimationModifier::kLoop)}) {
    SCOPED_TRACE(flags);
    std::unique_ptr<AnimationModifier> m(MakeTemplate(1, 10.0f, {"b.root"}));
    m->SetFlags(flags, true);
    m->SetSpeed(1.0f);
    m->SetFrame(5);
    for (int i = 0; i < 3; ++i) m->Update(0.5f).Code();
    EXPECT_EQ(m->GetPosition(), 0.0f);
    EXPECT_EQ(m->GetFromFrame(), 0u);
    EXPECT_EQ(m->GetToFrame(), 0u);
    Brov::Particle bone;
    m->UpdateBone(PString("b.root"), &bone, 0.0f, true, 1.0f);
    EXPECT_EQ(bone.GetPosition().x, 0.0f);
  }
}

TEST(AnimationModifier, InfluenceFades) {
  struct Step {
    float elapsed;
    float influence;
  };
  struct Case {
    const char* name;
    uint32_t flags;
    float fadeIn, fadeOut, weight;
    std::vector<Step> steps;  // updates of 0.125 s, play time 1 s
    bool complete;
  };
  // The influence near the end is the time left over the fade-out time: at 0.25 s with a fade of 2
  // s, (1 - 0.25) / 2 = 0.375. At weight 0.5 the first update already fades, giving (1 - 0.125) /
  // 2 * 0.5 = 0.21875. With kFadeAfterEnd the fade starts at 1 s instead and is over at 1.25 s.
  const Case cases[] = {
      {"fade in and out", 0, 0.25f, 0.25f, 1.0f,
       {{0.125f, 0.5f}, {0.25f, 1.0f}, {0.375f, 1.0f}, {0.625f, 1.0f}, {0.75f, 1.0f}, {0.875f, 0.5f},
        {1.0f, 0.0f}, {1.125f, 0.0f}},
       true},
      // The fade-out starts only after one update at full influence.
      {"a fade-out longer than the play", 0, 0.0f, 2.0f, 1.0f, {{0.125f, 1.0f}, {0.25f, 0.375f}}, false},
      {"the same at weight 0.5", 0, 0.0f, 2.0f, 0.5f, {{0.125f, 0.21875f}, {0.25f, 0.1875f}}, false},
      {"fade out after the end", AnimationModifier::kFadeAfterEnd, 0.0f, 0.25f, 1.0f,
       {{1.0f, 1.0f}, {1.125f, 0.5f}, {1.25f, 0.0f}, {1.375f, 0.0f}},
       true},
      {"looping fades in only", AnimationModifier::kLoop, 0.5f, 0.25f, 1.0f,
       {{0.25f, 0.5f}, {1.0f, 1.0f}, {3.0f, 1.0f}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<AnimationModifier> m(MakeTemplate(11, 10.0f, {"b.root"}));
    m->SetFlags(c.flags, true);
    m->SetFadeInTime(PString(), c.fadeIn);
    m->SetFadeOutTime(PString(), c.fadeOut);
    m->SetWeight(PString(), c.weight);
    m->SetSpeed(1.0f);
    // The modifier runs on from step to step, so the steps must be in rising order. 0.125 is exact
    // in binary, so the elapsed time meets each step without rounding.
    for (const Step& s : c.steps) {
      while (m->GetElapsed() < s.elapsed) m->Update(0.125f).Code();
      EXPECT_FLOAT_EQ(m->GetInfluence(PString()), s.influence) << "at " << s.elapsed;
    }
    EXPECT_EQ(m->IsComplete(), c.complete);
  }
}

TEST(AnimationModifier, SpeedDirectionAndDistanceMode) {
  std::unique_ptr<AnimationModifier> m(MakeTemplate(11, 10.0f, {"b.root"}));
  m->SetSpeed(-2.0f);
  EXPECT_EQ(m->GetSpeed(), 2.0f) << "forward takes the size only";
  m->SetFlags(AnimationModifier::kReverse, true);
  EXPECT_EQ(m->GetSpeed(), -2.0f);
  EXPECT_EQ(m->GetEndPosition(), 0.0f);
  m->SetFlags(AnimationModifier::kReverse, true);
  EXPECT_EQ(m->GetSpeed(), -2.0f) << "asking for the state it has changes nothing";
  m->SetFlags(AnimationModifier::kReverse, false);
  EXPECT_EQ(m->GetSpeed(), 2.0f);
  EXPECT_EQ(m->GetEndPosition(), 1.0f);

  m->SetFlags(AnimationModifier::kDistance, true);
  m->SetTravelDistance(5.0f);
  // The distance is set before the speed, because the speed is turned into a share of the play
  // here: 2 units a second * 1 s / 5 units = 0.4.
  m->SetSpeed(2.0f);  // 2 units a second over 5 units of travel in 1 s
  EXPECT_FLOAT_EQ(m->GetSpeed(), 0.4f);
  // Without any travel there is nothing to divide by, and the size of the speed asked for no
  // longer counts: 3 gives 1, or -1 in reverse.
  m->SetTravelDistance(0.0f);
  m->SetSpeed(3.0f);
  EXPECT_EQ(m->GetSpeed(), 1.0f);
  m->SetFlags(AnimationModifier::kReverse, true);
  m->SetSpeed(3.0f);
  EXPECT_EQ(m->GetSpeed(), -1.0f);
}

TEST(AnimationModifier, BlendsTheBonePose) {
  const float s = 0.70710678f;
  std::unique_ptr<AnimationModifier> m(MakeTemplate(2, 10.0f, {"b.root", "b.arm"}));
  // GetTracks gives read-only access; the cast lets the test write the keys in place. Key 0 is
  // enough, because the modifier stays at position 0.
  auto& tracks = *const_cast<Brov::AnimationTrackList*>(m->GetTracks());
  for (auto* t : tracks) {
    t->keys[0].position = Brov::Vector3(4, 8, 12);
    t->keys[0].orientation = Brov::Quaternion(0, 0, s, s);
  }
  // position and orientation are what the bone ends with. Where a root flag applies, the bone
  // keeps its own starting value for that part, 0 or no turn, and takes the rest from the key.
  struct Case {
    const char* name;
    const char* bone;
    uint32_t flags;
    float weight;
    Brov::Vector3 position;
    Brov::Quaternion orientation;
  };
  // The bone starts at (0, 0, 0) with no turn; a quarter of the way is a turn of 22.5 degrees.
  const Case cases[] = {
      {"full weight", "b.root", 0, 1.0f, {4, 8, 12}, {0, 0, s, s}},
      {"weight 0.25", "b.root", 0, 0.25f, {1, 2, 3}, {0, 0, 0.19509032f, 0.98078528f}},
      {"root keeps its orientation", "b.root", AnimationModifier::kKeepRootOrientation, 1.0f, {4, 8, 12}, {0, 0, 0, 1}},
      {"root keeps x and y", "b.root", AnimationModifier::kKeepRootXY, 1.0f, {0, 0, 12}, {0, 0, s, s}},
      {"root keeps z", "b.root", AnimationModifier::kKeepRootZ, 1.0f, {4, 8, 0}, {0, 0, s, s}},
      {"other bones take everything", "b.arm",
       AnimationModifier::kKeepRootOrientation | AnimationModifier::kKeepRootXY | AnimationModifier::kKeepRootZ, 1.0f,
       {4, 8, 12}, {0, 0, s, s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous row set, since the modifier is shared by the rows. kReverse is left
    // out of the clearing and no row sets it.
    m->SetFlags(0xFFFFFFFFu & ~AnimationModifier::kReverse, false);
    m->SetFlags(c.flags, true);
    Brov::Particle bone;
    m->UpdateBone(PString(c.bone), &bone, 0.0f, true, c.weight);
    EXPECT_NEAR(bone.GetPosition().x, c.position.x, 1e-5f);
    EXPECT_NEAR(bone.GetPosition().y, c.position.y, 1e-5f);
    EXPECT_NEAR(bone.GetPosition().z, c.position.z, 1e-5f);
    const Brov::Quaternion& q = bone.GetOrientation();
    EXPECT_NEAR(q.x, c.orientation.x, 1e-5f);
    // A quaternion holds half the angle, so the 22.5 degrees of the quarter weight show as sin
    // 11.25 = 0.19509 here and cos 11.25 = 0.98079 in w.
    EXPECT_NEAR(q.y, c.orientation.y, 1e-5f);
    EXPECT_NEAR(q.z, c.orientation.z, 1e-5f);
    EXPECT_NEAR(q.w, c.orientation.w, 1e-5f);
  }
  Brov::Particle bone;
  m->UpdateBone(PString("b.root"), &bone, 0.0f, false, 1.0f);
  m->UpdateBone(PString("b.none"), &bone, 0.0f, true, 1.0f);
  EXPECT_EQ(bone.GetPosition().x, 0.0f) << "disabled, or a bone without a track: nothing";
}

TEST(AnimationModifier, SlerpOfCloseOrientationsIsLinear) {
  const Brov::Quaternion a(0, 0, 0, 1);
  // Dot product 0.9995: the linear weights, so the result is shorter than a unit.
  const Brov::Quaternion b(0, 0, 0.0316188f, 0.9995f);
  // The plain average is z = 0.0316188 / 2 and w = (1 + 0.9995) / 2 = 0.99975. The midpoint on the
  // unit sphere would have w = 0.999875, so the tolerance of 1e-6 tells the two methods apart.
  const Brov::Quaternion q = AnimationModifier::Slerp(a, b, 0.5f);
  EXPECT_NEAR(q.z, 0.0158094f, 1e-6f);
  EXPECT_NEAR(q.w, 0.99975f, 1e-6f);
  // A negative dot product takes the short way: b's opposite.
  const Brov::Quaternion n = AnimationModifier::Slerp(a, Brov::Quaternion(0, 0, -0.0316188f, -0.9995f), 0.5f);
  EXPECT_NEAR(n.z, 0.0158094f, 1e-6f);
  EXPECT_NEAR(n.w, 0.99975f, 1e-6f);
  // Far apart: on the unit sphere, a third of 90 degrees.
  const Brov::Quaternion far = AnimationModifier::Slerp(a, Brov::Quaternion(0, 0, 0.70710678f, 0.70710678f), 1.0f / 3.0f);
  // A third of 90 degrees is 30, and half of that is 15: sin 15 = 0.2588 and cos 15 = 0.9659.
  EXPECT_NEAR(far.z, 0.25881905f, 1e-5f);
  EXPECT_NEAR(far.w, 0.96592583f, 1e-5f);
}

TEST(AnimationModifier, CopiesShareTracksAndOwnEvents) {
  std::unique_ptr<AnimationModifier> t(MakeTemplate(11, 10.0f, {"b.root", "b.arm"}));
  SetEvents(*t, {4});
  t->SetTravelDistance(3.0f);
  t->SetFrameRelative(true);
  struct Case {
    const char* name;
    uint32_t flags;
    float position, end, speed;
  };
  // A reversed copy starts at the end, 1, and plays to 0. Reversed and looping it starts at 0,
  // where key 0 stands for the last key as well.
  const Case cases[] = {
      {"forward", 0, 0.0f, 1.0f, 1.0f},
      {"reversed", AnimationModifier::kReverse, 1.0f, 0.0f, -1.0f},
      {"reversed looping", AnimationModifier::kReverse | AnimationModifier::kLoop, 0.0f, 0.0f, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The copy uses the template's tracks and does not own them, so it must go before t does; here
    // it ends with its row.
    std::unique_ptr<AnimationModifier> copy(t->Clone(c.flags, nullptr));
    EXPECT_EQ(copy->GetTracks(), t->GetTracks());
    EXPECT_TRUE(copy->SharesData());
    EXPECT_FALSE(t->SharesData());
    ASSERT_EQ(copy->GetEvents().size(), 1u);
    // Events are copied and pointed at the copy. Left pointing at the template, they would name
    // the wrong modifier to an observer.
    EXPECT_EQ(copy->GetEvents()[0].modifier, copy.get());
    EXPECT_EQ(copy->GetEvents()[0].frame, 4u);
    EXPECT_EQ(copy->GetFlags(), c.flags);
    EXPECT_EQ(copy->GetPosition(), c.position);
    EXPECT_EQ(copy->GetEndPosition(), c.end);
    EXPECT_EQ(copy->GetSpeed(), c.speed);
    EXPECT_FALSE(copy->IsRunning());
    EXPECT_EQ(copy->GetTravelDistance(), 3.0f);
    EXPECT_TRUE(copy->IsFrameRelative());
    EXPECT_FLOAT_EQ(copy->GetPriority(), 0.5f);
    std::vector<PString> names;
    copy->GetBoneNames(names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(names[0] == "b.root" && names[1] == "b.arm");
    names.clear();
    // Narrows this copy to one bone. The tracks it shares stay as they are, which the count of 2
    // after the loop confirms.
    copy->SetBoneName(PString("b.arm"));
    copy->GetBoneNames(names);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0] == "b.arm");
  }
  // The copies are gone; the template's tracks are intact (the sanitizer build checks).
  EXPECT_EQ(t->GetTracks()->size(), 2u);
  // Two tracks of 11 keys are the lower bound; the size must exceed the keys alone.
  EXPECT_GT(t->GetDataSize(), 2u * 11u * sizeof(Brov::AnimationKey));
}
