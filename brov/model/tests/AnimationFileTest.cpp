// Reading "ANIM" animation files: the conversions of each INFO version, the result codes,
// the derived values, and the checks that keep a damaged file inside its bytes.
#include "brov/model/AnimationFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "AnimationFileBuilder.h"
#include "brov/base/files/MemoryFile.h"
#include "brov/model/AnimationModifier.h"

using Brov::AnimationLoadContext;
using Brov::AnimationModifier;
using Brov::PString;
using fixtures::AnimBone;
using fixtures::AnimFileLayout;
using fixtures::AnimKey;

namespace {

// As a quaternion in x, y, z, w order, (0, 0, kS, kS) is a turn of +90 degrees about z and (0, 0,
// -kS, kS) one of -90, since the parts hold the sine and cosine of half the angle.
constexpr float kS = 0.70710678f;  // sin 45 and cos 45

// Owns the modifier the reader hands out and deletes it at the end of the scope, also after a
// failed ASSERT. Pass it by reference: a copy would delete the same modifier again. The code
// starts at -1, which no test expects, so a load that did not run cannot pass for a success.
struct Loaded {
  int code = -1;
  AnimationModifier* m = nullptr;
  AnimationLoadContext context;
  ~Loaded() { delete m; }
};

void LoadAnimation(const std::vector<uint8_t>& bytes, Loaded& out, const char* path = "anims/walk.kin") {
  Brov::MemoryFile file(bytes.data(), static_cast<uint32_t>(bytes.size()), false, 0);
  out.code = static_cast<int>(Brov::ReadAnimationFile(out.context, file, PString(path), out.m).Code());
}

AnimKey Key(float px, float py, float pz, float qx, float qy, float qz, float qw) {
  AnimKey k;
  k.position[0] = px, k.position[1] = py, k.position[2] = pz;
  k.orientation[0] = qx, k.orientation[1] = qy, k.orientation[2] = qz, k.orientation[3] = qw;
  return k;
}

// A root and one child; in the file the root sits at (1, 0, 0) and the child at (1, 2, 0),
// both stored with the orientation (0, 0, -s, s).
AnimFileLayout TwoBones(uint32_t version, uint32_t flags) {
  AnimFileLayout s;
  s.infoVersion = version;
  s.flags = flags;
  s.frameCount = 1;
  // Shows which versions scale: a root stored at x = 1 comes back at 2 from versions 1, 20 and 100
  // and stays at 1 from 50, 101 and 102.
  s.positionScale = 2.0f;
  s.root = AnimBone{"b.root", 0.5f, {AnimBone{"b.child", 0.25f, {}, 100}}, 100};
  s.keys = {{Key(1, 0, 0, 0, 0, -kS, kS)}, {Key(1, 2, 0, 0, 0, -kS, kS)}};
  return s;
}

// Compares component by component, so a quaternion of opposite sign fails although it means the
// same turn.
void ExpectKey(const Brov::AnimationKey& k, const float (&e)[7]) {
  const float got[7] = {k.position.x, k.position.y, k.position.z, k.orientation.x,
                        k.orientation.y, k.orientation.z, k.orientation.w};
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(got[i], e[i], 1e-5f) << "component " << i;
}

}  // namespace

TEST(AnimationFile, EachVersionConvertsItsKeys) {
  // root and child list position x, y, z, then orientation x, y, z, w. flagsAfter is what
  // context.readFlags holds after the load, which need not be what the file said: 0 in the file
  // ends as 1, while 8 stays 8.
  struct Case {
    const char* name;
    uint32_t version, flags;
    float root[7], child[7];
    uint32_t flagsAfter;
    bool frameRelative;
    float restRoot, restChild;
  };
  // The last row has no scaling or conjugation: child minus root is (0, 2, 0), and taking back the
  // root's -90 degrees turns that by +90, which gives (-2, 0, 0). Both bones are stored with the
  // same turn, so the child's own comes out as none, (0, 0, 0, 1).
  const Case cases[] = {
      // Scaled by 2, conjugated, then the child relative to its parent: the parent's turn of
      // +90 degrees about z is taken back from the child's offset (0, 4, 0).
      {"100 absolute", 100, 0, {2, 0, 0, 0, 0, kS, kS}, {4, 0, 0, 0, 0, 0, 1}, 1, false, 0, 0},
      {"101 parent-relative", 101, 0, {1, 0, 0, 0, 0, -kS, kS}, {1, 2, 0, 0, 0, -kS, kS}, 1, false, 0, 0},
      {"50 parent-relative", 50, 0, {1, 0, 0, 0, 0, -kS, kS}, {1, 2, 0, 0, 0, -kS, kS}, 1, false, 0, 0},
      {"20 scaled and conjugated", 20, 0, {2, 0, 0, 0, 0, kS, kS}, {2, 4, 0, 0, 0, kS, kS}, 1, false, 0, 0},
      {"1 like 100", 1, 0, {2, 0, 0, 0, 0, kS, kS}, {4, 0, 0, 0, 0, 0, 1}, 1, false, 0, 0},
      {"102 frame-relative", 102, 8, {1, 0, 0, 0, 0, -kS, kS}, {1, 2, 0, 0, 0, -kS, kS}, 8, true, 0.5f, 0.25f},
      {"102 absolute", 102, 0, {1, 0, 0, 0, 0, -kS, kS}, {-2, 0, 0, 0, 0, 0, 1}, 1, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded r;
    LoadAnimation(fixtures::AnimationFileBuilder::Build(TwoBones(c.version, c.flags)), r);
    ASSERT_EQ(r.code, 0);
    ASSERT_NE(r.m, nullptr);
    const auto& tracks = *r.m->GetTracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_TRUE(tracks[0]->name == "b.root");
    EXPECT_TRUE(tracks[1]->name == "b.child");
    EXPECT_EQ(tracks[1]->parent, tracks[0]);
    ASSERT_EQ(tracks[0]->children.size(), 1u);
    ExpectKey(tracks[0]->keys[0], c.root);
    ExpectKey(tracks[1]->keys[0], c.child);
    EXPECT_EQ(r.context.readFlags, c.flagsAfter);
    EXPECT_EQ(r.m->IsFrameRelative(), c.frameRelative);
    EXPECT_EQ(tracks[0]->inverseRestLength, c.restRoot);
    EXPECT_EQ(tracks[1]->inverseRestLength, c.restChild);
    EXPECT_TRUE(tracks[0]->scales.empty());
  }
}

TEST(AnimationFile, DerivedValuesEventsAndReferenceName) {
  AnimFileLayout s;
  // The duration counts the gaps between frames, not the frames: (11 - 1) / 20 is the 0.5 s
  // expected below.
  s.frameCount = 11;
  s.frameRate = 20;
  // Bit 2 brings the scale keys, hence the 11 scales expected below; without it the track's scales
  // stay empty, as in the test above.
  s.flags = 4 | 2;
  s.reference = "rig.im";
  s.events = {{3, 0, "step"}, {10, 7, "drop"}};
  s.keys = {{}};
  s.keys[0].resize(11);
  s.keys[0][4].scale[0] = 2.0f;
  Loaded r;
  LoadAnimation(fixtures::AnimationFileBuilder::Build(s), r, "anims\\deep/walk.kin");
  ASSERT_EQ(r.code, 0);
  EXPECT_STREQ(r.m->GetName().Text(), "walk.kin") << "the file name, not INFO's";
  EXPECT_EQ(r.m->GetTotalFrames(), 11u);
  EXPECT_FLOAT_EQ(r.m->GetDuration(), 0.5f);
  EXPECT_EQ(r.m->GetUnitCode(), 3u);
  EXPECT_FLOAT_EQ(r.m->GetPriority(), 0.5f);
  EXPECT_STREQ(r.m->GetReferenceName().Text(), "rig.im");
  ASSERT_EQ(r.m->GetEvents().size(), 2u);
  const Brov::AnimationEvent& e = r.m->GetEvents()[1];
  EXPECT_EQ(e.frame, 10u);
  EXPECT_EQ(e.type, 7u);
  EXPECT_STREQ(e.name.Text(), "drop");
  EXPECT_EQ(e.modifier, r.m);
  const auto& track = *r.m->GetTracks()->front();
  ASSERT_EQ(track.scales.size(), 11u);
  EXPECT_EQ(track.scales[4].x, 2.0f);
  EXPECT_EQ(track.scales[5].x, 1.0f);
}

TEST(AnimationFile, RootTravel) {
  struct Case {
    const char* name;
    float step;
    std::vector<uint32_t> order;
    float travel;
  };
  // In the last row frame 0 starts the sum at nothing, frame 10 then lies 10 units away, and nine
  // single steps down to frame 1 make 19.
  const Case cases[] = {
      {"moving one unit per frame", 1.0f, {}, 10.0f},
      {"still", 0.0f, {}, 0.0f},
      // The distance follows the file's order: from frame 10 back to 1 it adds 10 (from the
      // origin) and nine single steps; frame 0 last starts it again from nothing.
      {"frames backwards, 0 last", 1.0f, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, 0.0f},
      {"frames backwards, 0 first", 1.0f, {0, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 19.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnimFileLayout s;
    s.frameCount = 11;
    s.frameOrder = c.order;
    s.keys = {{}};
    // Keys are listed by frame number whatever order the file stores them in, so key f sits at x =
    // step * f and frameOrder alone decides the path that is summed.
    for (int f = 0; f < 11; ++f) s.keys[0].push_back(Key(c.step * f, 0, 0, 0, 0, 0, 1));
    Loaded r;
    LoadAnimation(fixtures::AnimationFileBuilder::Build(s), r);
    ASSERT_EQ(r.code, 0);
    EXPECT_FLOAT_EQ(r.m->GetTravelDistance(), c.travel);
  }
}

TEST(AnimationFile, FailuresAnswerTheirCodes) {
  // Nests one bone inside the other. b may point into the vectors because each children vector
  // gets a single push_back, before b moves on to the new element, so no later growth moves a bone
  // that b points to.
  auto deep = [] {
    AnimFileLayout s;
    s.frameCount = 1;
    AnimBone* b = &s.root;
    for (int i = 0; i < 256; ++i) {  // 257 levels
      b->children.push_back(AnimBone{"b." + std::to_string(i), 0, {}, 100});
      b = &b->children.back();
    }
    return s;
  };
  // The codes fall into groups: 3 for tags, lengths, counts and indices that do not fit, 4 for a
  // refused chunk version, 5 for a frame count or rate of zero, 6 for a failing bone, and 0 for
  // the rows that mark what still passes.
  struct Case {
    const char* name;
    AnimFileLayout layout;
    int code;
    size_t cut;  // bytes taken off the end
  };
  std::vector<Case> cases;
  // Starts from a two-frame layout that loads and lets edit change it, so a row's failure comes
  // from its own edit or cut.
  auto add = [&](const char* name, int code, auto edit, size_t cut = 0) {
    AnimFileLayout s;
    s.keys = {{Key(0, 0, 0, 0, 0, 0, 1), Key(1, 0, 0, 0, 0, 0, 1)}};
    edit(s);
    cases.push_back({name, s, code, cut});
  };
  add("container tag", 3, [](AnimFileLayout& s) { s.containerTag = "JIRG"; });
  add("form tag", 3, [](AnimFileLayout& s) { s.formTag = "IDXM"; });
  add("INFO version 103", 4, [](AnimFileLayout& s) { s.infoVersion = 103; });
  add("no frames", 5, [](AnimFileLayout& s) { s.frameCount = 0; });
  add("rate 0", 5, [](AnimFileLayout& s) { s.frameRate = 0; });
  add("no EVNT chunk", 3, [](AnimFileLayout& s) { s.withEvents = false; });
  add("EVNT count 0 passes", 0, [](AnimFileLayout& s) { s.events.clear(); });
  add("EVNT version", 4, [](AnimFileLayout& s) { s.eventVersion = 101; });
  add("SKEL version", 4, [](AnimFileLayout& s) { s.skelVersion = 101; });
  // Version 99 inside a bone answers 6, not the 4 of the other version rows: trouble within a bone
  // is reported as the bone's failure.
  add("a failing BONE", 6, [](AnimFileLayout& s) { s.root.children.push_back(AnimBone{"b.x", 0, {}, 99}); });
  add("FRAM 100 with scale keys", 4, [](AnimFileLayout& s) { s.flags = 2, s.framVersion = 100; });
  add("FRAM 101 without scale keys", 0, [](AnimFileLayout& s) { s.framVersion = 101; });
  add("FRAM 100 without scale keys", 0, [](AnimFileLayout& s) { s.framVersion = 100; });
  add("FRAM 102", 4, [](AnimFileLayout& s) { s.framVersion = 102; });
  add("a name of 300 characters", 3, [](AnimFileLayout& s) { s.infoName = std::string(300, 'n'); });
  add("a name of 255 characters", 0, [](AnimFileLayout& s) { s.infoName = std::string(255, 'n'); });
  add("an event name of 300", 3, [](AnimFileLayout& s) { s.events = {{1, 4, std::string(300, 'e')}}; });
  add("frame index past the count", 3, [](AnimFileLayout& s) { s.frameOrder = {0, 2}; });
  // Both entries are in range, but naming frame 1 twice would leave frame 0 without its keys.
  add("frame index twice", 3, [](AnimFileLayout& s) { s.frameOrder = {1, 1}; });
  // Two frames are stored under a count of a million, so the count has to be held against the
  // bytes that are there.
  add("frame count the file cannot hold", 3, [](AnimFileLayout& s) { s.frameCount = 1000000, s.frameOrder = {0, 1}; });
  // 0x40000000 times 4 is 2 to the power 32, which is 0 in 32 bits; a size check multiplying in 32
  // bits could let this count through.
  add("event count the file cannot hold", 3, [](AnimFileLayout& s) { s.eventCountOverride = 0x40000000; });
  add("a cut FRAM", 3, [](AnimFileLayout&) {}, 8);
  // The bones find too few bytes left for their keys: a bone fails.
  add("one FRAM missing", 6, [](AnimFileLayout& s) { s.frameOrder = {0}; });
  cases.push_back({"bones 257 deep", deep(), 6, 0});
  // The same layout reduced to the root and one child loads, so depth is what fails the row
  // before.
  AnimFileLayout ok = deep();
  ok.root.children.front().children.clear();
  cases.push_back({"bones 2 deep", ok, 0, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = fixtures::AnimationFileBuilder::Build(c.layout);
    bytes.resize(bytes.size() - c.cut);
    Loaded r;
    LoadAnimation(bytes, r);
    EXPECT_EQ(r.code, c.code);
    // A modifier comes out exactly when the code is 0; a failed read must leave null.
    EXPECT_EQ(r.m == nullptr, c.code != 0);
  }
}

TEST(AnimationFile, LoadAnimationFileReadsFromDisk) {
  const std::string dir = ::testing::TempDir() + "anim_file_test";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/Run.kin";
  AnimFileLayout s;
  s.keys = {{Key(0, 0, 0, 0, 0, 0, 1), Key(1, 0, 0, 0, 0, 0, 1)}};
  const std::vector<uint8_t> bytes = fixtures::AnimationFileBuilder::Build(s);
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Closing flushes the buffered bytes, so it has to come before the load that opens the same
  // path.
  std::fclose(f);
  AnimationLoadContext context;
  AnimationModifier* m = Brov::LoadAnimationFile(context, PString(path.c_str()), PString());
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->GetName().Text(), "Run.kin");
  delete m;
  AnimationLoadContext other;
  EXPECT_EQ(Brov::LoadAnimationFile(other, PString((dir + "/none.kin").c_str()), PString()), nullptr);
  std::filesystem::remove_all(dir);
}

namespace {

// A text description of one bone whose root moves (step, 0, 0) a frame over `frames` frames.
std::string AnimationText(int frames, float step, const std::string& extra = "") {
  std::string times, positions, orientations;
  for (int f = 0; f < frames; ++f) {
    const std::string sep = f ? ", " : "";
    // Times are frame numbers, not seconds: frame 3 is written as 3.0.
    times += sep + std::to_string(f) + ".0";
    positions += sep + std::to_string(step * static_cast<float>(f)) + ",0.0,0.0";
    orientations += sep + "0.0,0.0,0.0,1.0";
  }
  // Duration and Rate are fixed and fit 11 frames: ten gaps at 10 a second make 1.0 s. The end
  // frame is the last index, one less than the count.
  return "version 1.0\nScenes { Scene { Node (Bone) { Id = 0; Name = b.root; ParentId = -1; } "
         "AnimationStartFrame = 0; AnimationEndFrame = " +
         std::to_string(frames - 1) + "; " + extra +
         " } }\nAnimations { Animation { NumBones = 1; Duration = 1.0; Rate = 10; Track { BoneId = 0; Time = " +
         times + "; Position = " + positions + "; Orientation = " + orientations +
         "; } Events { Event { Name = hit; Time = 4; Type = generic; } } } }\n";
}

class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string p = std::string(base && *base ? base : "/tmp") + "/brov_anim_XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable copy that ends in a zero.
    std::vector<char> buf(p.begin(), p.end());
    buf.push_back(0);
    if (mkdtemp(buf.data())) path = buf.data();
  }
  ~TempDir() {
    // path stays empty if no directory was made, and then there is nothing to remove.
    if (!path.empty()) std::filesystem::remove_all(path);
  }
  std::string Write(const std::string& name, const std::string& text) const {
    const std::string file = path + "/" + name;
    FILE* f = std::fopen(file.c_str(), "wb");
    if (f) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    return file;
  }
  std::string path;
};

}  // namespace

TEST(AnimationText, BuildsTheAnimationWithExactTravel) {
  TempDir dir;
  const std::string path = dir.Write("stride.txt", AnimationText(11, 1.0f));
  AnimationLoadContext context;
  AnimationModifier* m = Brov::LoadAnimationText(context, path.c_str(), PString(), false);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->GetName().Text(), "stride.txt");
  EXPECT_EQ(m->GetTotalFrames(), 11u);
  EXPECT_FLOAT_EQ(m->GetDuration(), 1.0f);
  // Ten unit steps travel 10, as the binary form measures them.
  EXPECT_FLOAT_EQ(m->GetTravelDistance(), 10.0f);
  EXPECT_EQ(context.readFlags & 1u, 1u);
  ASSERT_EQ(m->GetEvents().size(), 1u);
  // The event's Time = 4 becomes frame 4: it is a frame number, like the track's times.
  EXPECT_EQ(m->GetEvents()[0].frame, 4u);
  EXPECT_EQ(m->GetEvents()[0].modifier, m);
  ASSERT_EQ(m->GetTracks()->size(), 1u);
  EXPECT_FLOAT_EQ(m->GetTracks()->front()->keys[3].position.x, 3.0f);
  delete m;

  AnimationLoadContext still;
  // The string Write returns lives to the end of the full expression, so its c_str() stays valid
  // during the call.
  m = Brov::LoadAnimationText(still, dir.Write("still.txt", AnimationText(11, 0.0f)).c_str(), PString(), false);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetTravelDistance(), 0.0f);
  delete m;
}

TEST(AnimationText, RefusesWhatCannotMakeAnAnimation) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"no animation", "version 1.0\nScenes { Scene { Node (Bone) { Id = 0; Name = b.root; ParentId = -1; } } }\n"},
      {"not a description", "version 1.0\n{{{ ;;"},
      {"rate 0", [] {
         // find has to succeed here, since replace throws when it is given npos; keep the searched
         // text in step with AnimationText.
         std::string t = AnimationText(3, 1.0f);
         t.replace(t.find("Rate = 10"), 9, "Rate = 0");
         return t;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnimationLoadContext context;
    EXPECT_EQ(Brov::LoadAnimationText(context, dir.Write("a.txt", c.text).c_str(), PString(), false), nullptr);
  }
  AnimationLoadContext context;
  EXPECT_EQ(Brov::LoadAnimationText(context, (dir.path + "/missing.txt").c_str(), PString(), false), nullptr);
  const std::string longName(300, 'x');
  EXPECT_EQ(Brov::LoadAnimationText(context, longName.c_str(), PString(), false), nullptr);
  // 250 characters of name and ten of prefix reach 260 only when joined, so the combined length is
  // what is tried.
  EXPECT_EQ(Brov::LoadAnimationText(context, longName.substr(0, 250).c_str(), PString("someprefix"), false), nullptr);
}
