// The skeleton modifier and its bone blenders: which particles are bones, how modifiers are
// registered with the bones they drive, how one unit of weight is shared out, and the
// retirement of modifiers that get none.
#include "brov/model/SkeletonModifier.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "brov/model/BoneBlender.h"
#include "brov/model/BoneModifier.h"
#include "brov/scene/Particle.h"

using Brov::BoneModifier;
using Brov::Modifier;
using Brov::Particle;
using Brov::PString;
using Brov::SkeletonModifier;

namespace {

// Drives the bones it names with a fixed influence and records the weights it is granted.
class BoneProbe : public BoneModifier {
 public:
  // The base class is given no bone here, so what GetBoneName returns after Add is the choice made
  // at registration.
  BoneProbe(const char* name, float priority, float influence, std::vector<const char*> bones = {}, uint32_t flags = 0)
      : BoneModifier(PString(name), priority, PString(), flags), influence_(influence), bones_(std::move(bones)) {}
  void GetBoneNames(std::vector<PString>& out) override {
    for (const char* b : bones_) out.push_back(PString(b));
  }
  float GetInfluence(const PString&) override { return influence_; }
  void UpdateBone(const PString& bone, Particle*, float, bool, float weight) override {
    // Every call adds an entry, so a bone that was never updated has an empty list, while one
    // updated without weight has a list holding 0.
    granted[bone.Text()].push_back(weight);
  }
  Result Update(float) override {
    ++updates;
    // A test can change the answer to make the list drop this probe during an update.
    return answer;
  }
  std::map<std::string, std::vector<float>> granted;
  int updates = 0;
  Modifier::Results answer = RES_OK;

 private:
  float influence_;
  std::vector<const char*> bones_;
};

// skeleton "b.skel" { b.hip { b.leg }, mesh, B.arm }
struct Rig {
  // Only names that start with a lower-case "b." get blenders: "mesh" lacks the prefix and "B.arm"
  // differs in case. The tests declare the rig before a modifier on the stack, so the particles
  // outlive the blenders that point to them.
  Rig() {
    skeleton.SetName(PString("b.skel"));
    hip->SetName(PString("b.hip"));
    leg->SetName(PString("b.leg"));
    mesh->SetName(PString("mesh"));
    arm->SetName(PString("B.arm"));
    hip->Add(leg);
    skeleton.Add(hip);
    skeleton.Add(mesh);
    skeleton.Add(arm);
  }
  Particle skeleton;
  Particle* hip = new Particle;
  Particle* leg = new Particle;
  Particle* mesh = new Particle;
  Particle* arm = new Particle;
};

// Gives the modifiers of one bone in the order its blender holds them. The result is empty both
// for a bone without a blender and for a blender without modifiers.
std::vector<std::string> BlenderOrder(const SkeletonModifier& s, const char* bone) {
  std::vector<std::string> out;
  for (Brov::BoneBlender* b : s.GetBlenders())
    if (b->GetBoneName() == bone)
      for (BoneModifier* m : b->GetModifiers()) out.push_back(m->GetName().Text());
  return out;
}

}  // namespace

TEST(SkeletonModifier, BlendersForTheBonesInPreOrder) {
  Rig rig;
  SkeletonModifier s(&rig.skeleton, nullptr, 1.0f);
  // The skeleton particle gets no blender although its own name has the prefix; only the particles
  // below it count, a parent before its child.
  ASSERT_EQ(s.GetBlenders().size(), 2u);
  EXPECT_TRUE(s.GetBlenders()[0]->GetBoneName() == "b.hip");
  EXPECT_EQ(s.GetBlenders()[0]->GetBone(), rig.hip);
  EXPECT_TRUE(s.GetBlenders()[1]->GetBoneName() == "b.leg");
  EXPECT_STREQ(s.GetName().Text(), "BROVSkeletonModifier");
  EXPECT_EQ(s.FindBoneBlender(PString("B.arm")), nullptr);
}

TEST(SkeletonModifier, RegistersModifiersWithTheirBones) {
  Rig rig;
  SkeletonModifier s(&rig.skeleton, nullptr, 1.0f);
  BoneProbe old("old", 0.5f, 1.0f, {"b.hip", "b.leg"});
  BoneProbe newer("newer", 0.5f, 1.0f, {"b.hip", "b.leg"});
  // The first name has no blender, which must not keep the modifier from being registered with the
  // second.
  BoneProbe legOnly("legOnly", 0.5f, 1.0f, {"b.none", "b.leg"});
  BoneProbe nameless("nameless", 0.2f, 1.0f);
  // Neither name has a blender, so Add has to refuse it and leave no trace: no host and an
  // unchanged count.
  BoneProbe stranger("stranger", 0.5f, 1.0f, {"b.none", "B.arm"});
  EXPECT_EQ(s.Add(&old), 0);
  EXPECT_EQ(s.Add(&newer), 0);
  EXPECT_EQ(s.Add(&legOnly), 0);
  EXPECT_EQ(s.Add(&nameless), 0);
  // A newer modifier of equal priority goes before the older one in every blender.
  EXPECT_EQ(BlenderOrder(s, "b.hip"), (std::vector<std::string>{"nameless", "newer", "old"}));
  // Lower priorities come first. legOnly was added last among equals and so leads here; nameless
  // is absent, because without names it joins the first bone alone.
  EXPECT_EQ(BlenderOrder(s, "b.leg"), (std::vector<std::string>{"legOnly", "newer", "old"}));
  EXPECT_TRUE(old.GetBoneName() == "b.hip");
  EXPECT_TRUE(legOnly.GetBoneName() == "b.leg") << "the first name that has a blender";
  EXPECT_TRUE(nameless.GetBoneName() == "b.hip") << "no names: the first bone";
  EXPECT_EQ(s.Add(&stranger), Brov::ModifierHost::RES_REFUSED);
  EXPECT_EQ(stranger.GetHost(), nullptr);
  EXPECT_EQ(s.GetCount(), 4u);

  // Removal reaches the blenders; one that did not hold it makes the answer 5.
  EXPECT_EQ(s.Remove(static_cast<const Modifier*>(&newer)), 0);
  EXPECT_EQ(BlenderOrder(s, "b.hip"), (std::vector<std::string>{"nameless", "old"}));
  // The blender of b.hip never held legOnly, hence this answer, yet the removal has taken place. A
  // caller must not read it as a sign that the modifier is still registered.
  EXPECT_EQ(s.Remove(static_cast<const Modifier*>(&legOnly)), Brov::ModifierHost::RES_NOT_FOUND);
  EXPECT_EQ(BlenderOrder(s, "b.leg"), (std::vector<std::string>{"old"}));
  EXPECT_EQ(legOnly.GetHost(), nullptr);

  Particle bare;
  SkeletonModifier none(&bare, nullptr, 1.0f);
  // Without bones there are no blenders, so any modifier is refused. This one was removed above
  // and is free to be added again.
  EXPECT_EQ(none.Add(&newer), Brov::ModifierHost::RES_REFUSED);
  EXPECT_EQ(none.GetCount(), 0u);
}

TEST(BoneBlender, SharesOutOneUnitOfWeight) {
  struct Mod {
    const char* name;
    float priority, influence;
    uint32_t flags;
  };
  struct Case {
    const char* name;
    std::vector<Mod> mods;
    std::vector<std::vector<float>> granted;  // per modifier, in order of mods
    std::vector<bool> complete;
    // What UpdateBoneModifiers returns: false in the case where a modifier was left without weight
    // and marked complete.
    bool answer;
  };
  // The blender starts with one unit and walks by priority. In the first case 0.7 leaves 0.3, so
  // the second gets 0.3 of the 0.7 it asks for. When nothing is left, a plain modifier is not
  // called and becomes complete, but an always-run one is called with 0 and stays. With its own
  // influence a modifier gets its full 1 and the next still finds 1. After the last flag the walk
  // stops even with 0.5 unused, and those behind it are skipped without becoming complete.
  const Case cases[] = {
      {"the earlier takes what it asks", {{"a", 0.2f, 0.7f, 0}, {"b", 0.5f, 0.7f, 0}}, {{0.7f}, {0.3f}}, {false, false}, true},
      {"nothing left for the third",
       {{"a", 0.6f, 0.6f, 0}, {"b", 0.7f, 0.6f, 0}, {"c", 0.8f, 0.6f, 0}},
       {{0.6f}, {0.4f}, {}},
       {false, false, true},
       false},
      {"own influence uses up nothing",
       {{"own", 1.0f, 1.0f, BoneModifier::kBoneAlwaysRun | BoneModifier::kBoneOwnInfluence}, {"b", 2.0f, 1.0f, 0}},
       {{1.0f}, {1.0f}},
       {false, false},
       true},
      {"always-run takes the rest even at none",
       {{"a", 0.2f, 1.0f, 0}, {"run", 0.5f, 0.5f, BoneModifier::kBoneAlwaysRun}},
       {{1.0f}, {0.0f}},
       {false, false},
       true},
      {"the last flag ends the walk",
       {{"a", 0.2f, 0.5f, BoneModifier::kBoneLast}, {"b", 0.5f, 1.0f, 0}, {"c", 0.6f, 1.0f, 0}},
       {{0.5f}, {}, {}},
       {false, false, false},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    SkeletonModifier s(&rig.skeleton, nullptr, 1.0f);
    // The skeleton modifier keeps plain pointers to the probes, so each has its own allocation and
    // does not move when this vector grows.
    std::vector<std::unique_ptr<BoneProbe>> probes;
    for (const Mod& m : c.mods) {
      probes.push_back(std::make_unique<BoneProbe>(m.name, m.priority, m.influence, std::vector<const char*>{"b.leg"}, m.flags));
      ASSERT_EQ(s.Add(probes.back().get()), 0);
    }
    Brov::BoneBlender* leg = s.FindBoneBlender(PString("b.leg"));
    // The blender is called directly, without the list's own update, so only the sharing of weight
    // is measured.
    EXPECT_EQ(leg->UpdateBoneModifiers(0.1f), c.answer);
    for (size_t i = 0; i < probes.size(); ++i) {
      SCOPED_TRACE(c.mods[i].name);
      // Looking up a bone that was never granted creates an empty list, which is just what the
      // empty expectations compare with.
      const auto& g = probes[i]->granted["b.leg"];
      ASSERT_EQ(g.size(), c.granted[i].size());
      // Compared with tolerance, because a remainder such as 1 - 0.7 is not exactly 0.3 in floats.
      for (size_t k = 0; k < g.size(); ++k) EXPECT_FLOAT_EQ(g[k], c.granted[i][k]);
      EXPECT_EQ(probes[i]->IsComplete(), c.complete[i]);
    }
  }
}

TEST(SkeletonModifier, UpdateRunsTheListThenTheBlenders) {
  Rig rig;
  Brov::ModifierList host;
  auto* s = new SkeletonModifier(&rig.skeleton, nullptr, 1.0f);
  ASSERT_EQ(s->SetHost(&host).Code(), 0u);
  BoneProbe stays("stays", 0.5f, 0.5f, {"b.hip"});
  // Allocated on the heap because its answer tells the list to destroy it. The pointer must not be
  // used after the update.
  auto* done = new BoneProbe("done", 0.4f, 0.5f, {"b.hip", "b.leg"});
  done->answer = Modifier::RES_REMOVE_DESTROY;
  s->Add(&stays);
  s->Add(done);
  // The answer is 0 although one probe finishes: that removal happens inside the skeleton
  // modifier, and the host itself drops nothing.
  EXPECT_EQ(host.UpdateModifiers(0.1f), 0);
  EXPECT_EQ(stays.updates, 1);
  // This weight alone does not prove that the finished probe was gone, since after its 0.5 there
  // would still be 0.5 left. The blender orders checked next settle it.
  EXPECT_EQ(stays.granted["b.hip"], (std::vector<float>{0.5f}));
  // The finished one left the list and both blenders before they ran.
  EXPECT_EQ(BlenderOrder(*s, "b.hip"), (std::vector<std::string>{"stays"}));
  EXPECT_TRUE(BlenderOrder(*s, "b.leg").empty());
  EXPECT_EQ(s->GetCount(), 1u);

  // Complete: the host drops it without destroying it.
  s->SetComplete(true);
  EXPECT_EQ(host.UpdateModifiers(0.1f), Brov::ModifierHost::RES_DROPPED);
  EXPECT_EQ(host.GetCount(), 0u);
  // The count has not moved, so a complete modifier is dropped before its list is run again.
  EXPECT_EQ(stays.updates, 1);
  // The host did not destroy it, so the test must. Its destructor has to release the probes still
  // registered without deleting them, as this one lives on the stack.
  delete s;
  EXPECT_EQ(stays.GetHost(), nullptr);
}
