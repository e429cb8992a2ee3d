// Damaged animations: "ANIM" files of every version and read-flag set cut at every length
// and corrupted in a few thousand seeded ways, and animation texts with mutated characters.
// Every read answers a code of its table (a modifier only on success) and never crashes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "AnimationFileBuilder.h"
#include "brov/base/files/MemoryFile.h"
#include "brov/model/AnimationFile.h"
#include "brov/model/AnimationModifier.h"

using Bytes = std::vector<uint8_t>;
using fixtures::AnimBone;
using fixtures::AnimFileLayout;

namespace {

// The standard fixes the sequence mt19937 gives for a seed, so a failing round comes back on the
// next run. Both tests start their own generator from this value, and neither shifts the other's
// rounds.
constexpr uint32_t kAnimationFuzzSeed = 64120;

int ReadAnimation(const Bytes& bytes) {
  Brov::MemoryFile file(bytes.data(), static_cast<uint32_t>(bytes.size()), false, 0);
  Brov::AnimationLoadContext context;
  // Starts as a non-null pointer to nothing, so the check below also proves that a failed read
  // sets it to null; left as it is, it would break the delete at the end.
  Brov::AnimationModifier* m = reinterpret_cast<Brov::AnimationModifier*>(1);
  const int code = static_cast<int>(Brov::ReadAnimationFile(context, file, Brov::PString("f.kin"), m).Code());
  EXPECT_EQ(m != nullptr, code == 0) << "code " << code;
  if (code == 0) {
    // The keys are all there: every frame of every track can be read.
    for (const Brov::AnimationTrack* t : *m->GetTracks()) EXPECT_EQ(t->keys.size(), m->GetTotalFrames());
  }
  delete m;
  return code;
}

std::vector<Bytes> Samples() {
  std::vector<Bytes> out;
  const uint32_t versions[] = {1, 20, 50, 100, 101};
  // Three bones in a line and a fourth beside them make the reader go down and come back up, and
  // the frame order 2, 0, 1 keeps it from relying on ascending frames.
  auto base = [](uint32_t version, uint32_t flags) {
    AnimFileLayout s;
    s.infoVersion = version;
    s.flags = flags;
    s.frameCount = 3;
    s.reference = "rig";
    s.events = {{1, 4, "step"}, {2, 0, "snd"}};
    s.root = AnimBone{"b.hip", 0.5f, {AnimBone{"b.leg", 0.25f, {AnimBone{"b.foot", 1.0f, {}, 100}}, 100},
                                      AnimBone{"b.arm", 0.0f, {}, 100}}, 100};
    s.frameOrder = {2, 0, 1};
    return s;
  };
  for (uint32_t v : versions) out.push_back(fixtures::AnimationFileBuilder::Build(base(v, 0)));
  // Version 102 is built once for each flag set, ending with the four low bits together; the older
  // versions are built with flags 0. That makes 12 samples.
  for (uint32_t flags : {0u, 1u, 2u, 4u, 8u, 2u | 4u | 8u, 15u})
    out.push_back(fixtures::AnimationFileBuilder::Build(base(102, flags)));
  return out;
}

}  // namespace

TEST(AnimationFuzz, CutAndCorruptedFilesAnswerACode) {
  std::printf("animation fuzz seed %u\n", kAnimationFuzzSeed);
  std::mt19937 rng(kAnimationFuzzSeed);
  const std::vector<Bytes> samples = Samples();
  for (const Bytes& whole : samples) {
    // The whole file has to load first; otherwise the failures of the cuts would prove nothing.
    ASSERT_EQ(ReadAnimation(whole), 0);
    // Runs from the empty file to one byte short of the whole, and no cut may load: losing even
    // the last byte has to be noticed.
    for (size_t n = 0; n < whole.size(); ++n) {
      const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
      const int code = ReadAnimation(cut);
      EXPECT_TRUE(code >= 3 && code <= 6) << "cut at " << n << " gave " << code;
    }
  }
  // Some of these are chosen to wrap in 32 bits: 0x40000010 times 4 leaves 64, a small size that
  // looks plausible.
  const uint32_t specials[] = {0, 1, 2, 3, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x40000000u, 0x40000010u, 256, 257, 1000000};
  const char* tags[] = {"INFO", "EVNT", "SKEL", "BONE", "FRAM", "JIRF", "ANIM", "XXXX"};
  for (int round = 0; round < 4000; ++round) {
    Bytes b = samples[rng() % samples.size()];
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits; ++e) {
      // Picks a whole four-byte word, so at + 3 stays inside the buffer. With 103 bytes there are
      // 25 words, at is 96 at most, and the last three bytes are left alone.
      const size_t at = (rng() % (b.size() / 4)) * 4;
      uint32_t value;
      switch (rng() % 4) {
        case 0: value = specials[rng() % (sizeof specials / sizeof specials[0])]; break;
        case 1: value = static_cast<uint32_t>(rng()); break;
        case 2: {
          const char* t = tags[rng() % (sizeof tags / sizeof tags[0])];
          // The first letter goes into the lowest byte, and the loop below writes the lowest byte
          // first, so the tag lands in reading order.
          value = uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
                  uint32_t(uint8_t(t[3])) << 24;
          break;
        }
        // Moves the word by -2 to +2. The sum is unsigned, so 0 less 1 becomes 0xFFFFFFFF and not
        // a negative number.
        default: value = (uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                          uint32_t(b[at + 3]) << 24) + static_cast<uint32_t>(rng() % 5) - 2;
      }
      for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    // Unlike a cut, an edit may leave a file that still loads, for instance by writing back the
    // value that was there, so 0 is accepted too.
    const int code = ReadAnimation(b);
    EXPECT_TRUE(code == 0 || (code >= 3 && code <= 6)) << "round " << round << " gave " << code;
  }
}

TEST(AnimationFuzz, MutatedTextsGiveAModifierOrNull) {
  std::mt19937 rng(kAnimationFuzzSeed);
  // The process id keeps two runs at the same time out of each other's files.
  const std::string dir = std::filesystem::temp_directory_path().string() + "/brov_anim_fuzz_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string text =
      "version 1.0\nScenes { Scene { Node (Bone) { Id = 0; Name = b.root; ParentId = -1; } "
      "Node (Bone) { Id = 1; Name = b.leg; ParentId = 0; Position = 0.0,1.0,0.0; } "
      "AnimationStartFrame = 0; AnimationEndFrame = 2; XRefFileName = \"rig.txt\"; } }\n"
      "Animations { Animation { NumBones = 2; Duration = 1.0; Rate = 10; "
      "Track { BoneId = 0; Time = 0.0, 1.0, 2.0; Position = 0,0,0, 1,0,0, 2,0,0; "
      "Orientation = 0,0,0,1, 0,0,0,1, 0,0,0,1; Scale = 1,1,1, 2,2,2, 1,1,1; } "
      "Track { BoneId = 1; Time = 0.0, 1.0, 2.0; Position = 0,1,0, 0,1,0, 0,1,0; "
      "Orientation = 0,0,0,1, 0,0,0.7071,0.7071, 0,0,0,1; Scale = 1,1,1, 1,1,1, 1,1,1; } "
      "Events { Event { Name = a; Time = 1; Type = sound; } } } }\n";
  const std::string path = dir + "/anim.txt";
  // The size less one leaves out the closing zero, so mutations do not put a zero byte into the
  // text.
  const char alphabet[] = "0123456789-.,;{}= ()abBe\"";
  int built = 0;
  for (int round = 0; round < 600; ++round) {
    std::string t = text;
    if (round > 0) {
      const int edits = 1 + static_cast<int>(rng() % 4);
      for (int e = 0; e < edits; ++e) {
        // t cannot run empty, which would make this a modulo by zero: four edits remove at most 32
        // characters.
        const size_t at = rng() % t.size();
        switch (rng() % 3) {
          case 0: t[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
          case 1: t.erase(at, 1 + rng() % 8); break;
          default: t.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]);
        }
      }
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(t.data(), 1, t.size(), f);
    std::fclose(f);
    Brov::AnimationLoadContext context;
    Brov::AnimationModifier* m = Brov::LoadAnimationText(context, path.c_str(), Brov::PString(), round % 2 == 0);
    if (round == 0) {
      ASSERT_NE(m, nullptr) << "the unmutated text builds";
    }
    if (m) {
      ++built;
      for (const Brov::AnimationTrack* track : *m->GetTracks()) EXPECT_EQ(track->keys.size(), m->GetTotalFrames());
    }
    delete m;
  }
  // The count is printed and not checked; it tells how many mutated texts got as far as a modifier
  // and so had their tracks compared.
  std::printf("animation text fuzz: %d of 600 built\n", built);
  std::filesystem::remove_all(dir);
}
