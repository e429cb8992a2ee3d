// Damaged simulator meshes through the resources of a database: mesh files of the builder and
// LOD files written by the LOD definition, cut at every length and with seeded corruptions,
// and LOD texts with mutated characters (their level files intact). Every lock answers 0 or 1
// and nothing crashes. The seed is printed, so a failure can be run again.
#include "FerroxMeshDatabase.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include "FerroxIndexedMeshLODDefinition.h"
#include "LODMeshFileBuilder.h"
#include "OldMeshFileBuilder.h"
#include "SceneDescriptionGenerator.h"
#include "brov/model/MeshMaterialMaker.h"

using ferrox_test::FerroxMeshDatabaseTest;
using fixtures::LODMeshFileOptions;
using fixtures::LODMeshLevel;
using fixtures::OldMeshFileOptions;
using Bytes = std::vector<uint8_t>;

namespace {

// Fixed, so a failing run repeats; printed with every run.
constexpr uint32_t kMeshResourceFuzzSeed = 20261213;

class FerroxMeshFuzz : public FerroxMeshDatabaseTest {
 protected:
  // Locks the named resource: the answer must be 0 or 1.
  int Lock(const std::string& name, const std::string& what) {
    FerroxGeometryBaseResource* r = Get(name);
    EXPECT_NE(r, nullptr) << what;
    if (!r) return -1;
    const int result = r->Lock();
    EXPECT_TRUE(result == 0 || result == 1) << what << " answered " << result << " (seed " << seed_ << ")";
    if (result == 0) {
      ++loaded_;
      r->Unlock();
    }
    r->ReleaseReference();
    return result;
  }
  // The LOD file the definition writes of a builder file with every part.
  Bytes WrittenLODFile() {
    LODMeshFileOptions o;
    o.levels = {LODMeshLevel{10.0f, 2, {}}, LODMeshLevel{20.0f, 1, {}}, LODMeshLevel{-1.0f, 1, {}}};
    o.namedLevels = {{2, "open"}};
    o.bones = LODMeshFileOptions::kTable;
    o.attachments = true;
    o.neighbours = true;
    o.attrib3 = true;
    o.materialName = "m.onetex";
    Write("source.lm", fixtures::BuildLODMeshFile(o));
    FerroxIndexedMeshLODDefinition source{Brov::GeometryFlags{}};
    EXPECT_EQ(source.Load(kernel_->display, Brov::MeshMaterialMaker::Get(), nullptr, root_.File("db/source.lm").c_str(),
                          0xFFFFFFFFu),
              0u);
    {
      Brov::File out;
      EXPECT_FALSE(out.Open(root_.File("db/written.lm").c_str(), Brov::File::kModeWrite).Failed());
      EXPECT_EQ(source.Write(out), 0u);
      out.Close();
    }
    std::ifstream in(root_.File("db/written.lm"), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  void DamageSample(const char* ext, const Bytes& sample, uint32_t seed);

  int loaded_ = 0;
  int n_ = 0;
  uint32_t seed_ = kMeshResourceFuzzSeed;
};

}  // namespace

// The sample loads undamaged; every cut of it and 200 seeded corruptions (counts, sizes,
// versions and indices all get hit) lock with 0 or 1.
void FerroxMeshFuzz::DamageSample(const char* ext, const Bytes& sample, uint32_t seed) {
  seed_ = seed;
  std::printf("simulator mesh resource fuzz seed %u\n", seed);
  std::mt19937 rng(seed);
  const std::string intact = "intact" + std::to_string(++n_) + "." + ext;
  Write(intact, sample);
  EXPECT_EQ(Lock(intact, "intact"), 0) << intact;
  for (size_t cut = 0; cut < sample.size(); ++cut) {
    const std::string name = "c" + std::to_string(++n_) + "." + ext;
    Write(name, Bytes(sample.begin(), sample.begin() + static_cast<long>(cut)));
    Lock(name, std::string(ext) + " cut at " + std::to_string(cut));
  }
  for (int i = 0; i < 200; ++i) {
    Bytes bytes = sample;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
    const std::string name = "c" + std::to_string(++n_) + "." + ext;
    Write(name, bytes);
    Lock(name, std::string(ext) + " corruption " + std::to_string(i));
  }
}

// The three samples and the LOD texts are tests of their own, so that they run side by side.
TEST_F(FerroxMeshFuzz, DamagedMeshesLockWithZeroOrOne) {
  OldMeshFileOptions plain;
  plain.attachments = true;
  DamageSample("im", fixtures::BuildOldMeshFile(plain), kMeshResourceFuzzSeed);
  EXPECT_GT(loaded_, 1) << "some damage leaves a loadable mesh";
}

TEST_F(FerroxMeshFuzz, DamagedSkinnedMeshesLockWithZeroOrOne) {
  OldMeshFileOptions skinned;
  skinned.tail = OldMeshFileOptions::kInfluences;
  DamageSample("im", fixtures::BuildOldMeshFile(skinned), kMeshResourceFuzzSeed + 1);
  EXPECT_GT(loaded_, 1) << "some damage leaves a loadable mesh";
}

TEST_F(FerroxMeshFuzz, DamagedLODFilesLockWithZeroOrOne) {
  DamageSample("lm", WrittenLODFile(), kMeshResourceFuzzSeed + 2);
  EXPECT_GT(loaded_, 1) << "some damage leaves a loadable mesh";
}

// LOD texts with mutated characters over intact level files.
TEST_F(FerroxMeshFuzz, MutatedLODTextsLockWithZeroOrOne) {
  seed_ = kMeshResourceFuzzSeed + 3;
  std::printf("simulator mesh resource fuzz seed %u\n", seed_);
  std::mt19937 rng(seed_);
  OldMeshFileOptions plain;
  plain.attachments = true;
  fixtures::SceneDescriptionOptions scene;
  scene.columns = scene.rows = 2;
  scene.bones = 0;
  scene.frames = 0;
  Write("l0.imtxt", fixtures::GenerateSceneDescription(scene));
  Write("l1.im", fixtures::BuildOldMeshFile(plain));
  OldMeshFileOptions two = plain;
  two.chunkCount = 2;
  Write("l2.im", fixtures::BuildOldMeshFile(two));
  const std::string text =
      "version 1.00\nmesh (\"0\") { name = \"l0.imtxt\"; }\nmesh (\"30\") { name = \"l1.im\"; }\n"
      "mesh (\"40\") { name = \"l1.im\"; }\nmesh (\"45\") { name = \"l1.im\"; }\n"
      "mesh (\"Collision\") { name = \"l1.im\"; }\nmesh (\"Door\") { name = \"l2.im\"; animated = true; }\n"
      "calcPoint = \"near\";\noffset = 0.5;\nmultiplier = 2;\nanimationCutOff = 0.1;\n";
  Write("intact.lm.txt", text);
  EXPECT_EQ(Lock("intact.lm", "intact text"), 0);
  const char alphabet[] = "{}();=\"\\#/\n 0159.amnex-:";
  for (int i = 0; i < 300; ++i) {
    std::string s = text;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits && !s.empty(); ++e) {
      const size_t at = rng() % s.size();
      switch (rng() % 4) {
        case 0: s[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
        case 1: s.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
        case 2: s.erase(at, 1); break;
        default: s.resize(at); break;
      }
    }
    const std::string stem = "t" + std::to_string(++n_) + ".lm";
    Write(stem + ".txt", s);
    Lock(stem, s);
  }
  EXPECT_GT(loaded_, 1) << "some damage leaves a loadable mesh";
}
