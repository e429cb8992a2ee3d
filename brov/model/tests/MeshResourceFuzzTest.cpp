// Damaged LOD meshes through the resources of a database: chunked LOD mesh files cut short and
// with corrupted bytes, and LOD texts with mutated characters (their level files intact).
// Every lock answers 0 or 1 and nothing crashes. The seed is printed, so a failure can be run
// again.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "LodTextWriter.h"
#include "MeshDatabase.h"
#include "NewMeshFileBuilder.h"
#include "SceneDescriptionGenerator.h"

using fixtures::NewMeshBlock;
using fixtures::NewMeshFileBuilder;
using fixtures::NewMeshFileOptions;
using mesh_test::MeshDatabaseTest;
using Bytes = std::vector<uint8_t>;

namespace {

// The seed: fixed, so a failing run repeats; printed with every run.
constexpr uint32_t kMeshResourceFuzzSeed = 20261213;

// Builds two whole files in memory. Both list three levels over three blocks: level 0 draws block
// 0, the level at 20 blocks 1 and 2, the level at 80 block 2 again. The second adds bones, points
// and weights, so damage can also hit the skinning data.
std::vector<Bytes> ChunkedSamples() {
  NewMeshFileOptions plain;
  plain.blocks = {NewMeshBlock{}, NewMeshBlock{}, NewMeshBlock{}};
  plain.lodTable = true;
  plain.lodLevels = {{0.0f, {0}}, {20.0f, {1, 2}}, {80.0f, {2}}};
  plain.lodNamed = {{2, "Door", true}, {0, "collision", false}};

  NewMeshFileOptions skinned = plain;
  skinned.bones = {{-1, "bRoot"}, {0, "bArm"}};
  skinned.points = {{-1, "ref"}, {1, "hook"}};
  skinned.blocks[1].skinned = true;
  skinned.blocks[1].maxInfluences = 2;
  // The two rows add up to 1 in every column: 1 + 0, 0.5 + 0.5, 0 + 1 and 0 + 1.
  skinned.weights = {{1.0f, 0.5f, 0.0f, 0.0f}, {0.0f, 0.5f, 1.0f, 1.0f}};
  return {NewMeshFileBuilder::Build(plain), NewMeshFileBuilder::Build(skinned)};
}

// The file names must match the level files the test writes, or the intact text would not load.
// l1.im serves both a distance and a name.
std::string TextSample() {
  fixtures::LodTextOptions o;
  o.meshes = {{"0", "l0.imtxt"}, {"30", "l1.im"}, {"Collision", "l1.im"}, {"Door", "l2.im", true}};
  o.extra = "CalcPoint = near;\nOffset = 0.5;\nMultiplier = 2;\nAnimationCutOff = 0.1;\n";
  return fixtures::WriteLodText(o);
}

}  // namespace

// One generator feeds all the phases in turn, so an added or removed draw changes every later
// case. To repeat a single case, run the whole test with the same seed.
TEST_F(MeshDatabaseTest, DamagedLodMeshesLockWithZeroOrOne) {
  std::printf("mesh resource fuzz seed %u\n", kMeshResourceFuzzSeed);
  std::mt19937 rng(kMeshResourceFuzzSeed);
  fixtures::SceneDescriptionOptions small;
  small.columns = small.rows = 2;
  Write("l0.imtxt", fixtures::GenerateSceneDescription(small));
  Write("l1.im", NewMeshFileBuilder::Build(NewMeshFileOptions{}));
  NewMeshFileOptions two;
  two.blocks = {NewMeshBlock{}, NewMeshBlock{}};
  Write("l2.im", NewMeshFileBuilder::Build(two));

  int n = 0, loaded = 0;
  // Locks one resource and gives back what it took: the lock only if Lock answered 0, the
  // reference from Get in either case. A null resource answers -1 and is not touched further.
  auto lock = [&](const std::string& name, const std::string& what) {
    Brov::GeometryBaseResource* r = Get(name);
    EXPECT_NE(r, nullptr) << what;
    if (!r) return -1;
    const int result = r->Lock();
    EXPECT_TRUE(result == 0 || result == 1) << what << " answered " << result << " (seed " << kMeshResourceFuzzSeed << ")";
    if (result == 0) {
      ++loaded;
      r->Unlock();
    }
    r->ReleaseReference();
    return result;
  };

  // The undamaged samples load.
  const std::vector<Bytes> samples = ChunkedSamples();
  for (size_t i = 0; i < samples.size(); ++i) {
    Write("intact" + std::to_string(i) + ".lm", samples[i]);
    EXPECT_EQ(lock("intact" + std::to_string(i) + ".lm", "intact"), 0) << i;
  }
  Write("intact.lm.txt", TextSample());
  EXPECT_EQ(lock("intact.lm", "intact text"), 0);

  // Chunked files: every cut through the table chunks, and corrupted bytes.
  for (const Bytes& sample : samples) {
    // Starts with an empty file and moves on by 1 to 23 bytes. The counter n gives each damaged
    // file a name of its own.
    for (size_t cut = 0; cut < sample.size(); cut += 1 + rng() % 23) {
      const std::string name = "c" + std::to_string(++n) + ".lm";
      Write(name, Bytes(sample.begin(), sample.begin() + static_cast<long>(cut)));
      lock(name, "cut at " + std::to_string(cut));
    }
    for (int i = 0; i < 150; ++i) {
      Bytes bytes = sample;
      const int edits = 1 + static_cast<int>(rng() % 4);
      for (int e = 0; e < edits; ++e) bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
      const std::string name = "c" + std::to_string(++n) + ".lm";
      Write(name, bytes);
      lock(name, "corrupted sample " + std::to_string(i));
    }
  }

  // LOD texts with mutated characters.
  const std::string text = TextSample();
  // The draws use sizeof alphabet - 1, which keeps the terminating null out of the mutations.
  const char alphabet[] = "{}();=\"\\#/\n 0159.aNMe-";
  for (int i = 0; i < 300; ++i) {
    std::string s = text;
    const int edits = 1 + static_cast<int>(rng() % 4);
    // A cut at position 0 empties the string, and the next rng() % s.size() would then divide by
    // zero. Hence the check before each edit.
    for (int e = 0; e < edits && !s.empty(); ++e) {
      const size_t at = rng() % s.size();
      switch (rng() % 4) {
        case 0: s[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
        case 1: s.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
        case 2: s.erase(at, 1); break;
        default: s.resize(at); break;
      }
    }
    const std::string stem = "t" + std::to_string(++n) + ".lm";
    Write(stem + ".txt", s);
    // The resource is asked for without ".txt". The whole mutated text is the failure message, so
    // the input can be read from the log.
    lock(stem, s);
  }
  EXPECT_GT(loaded, 0) << "some damage leaves a loadable mesh";
}
