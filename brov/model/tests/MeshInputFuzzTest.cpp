// Damaged input: older mesh files of every version cut at every length and corrupted in a
// few thousand seeded ways, and generated scene descriptions with mutated values. Each read
// must answer a result and never crash or allocate beyond what its input holds; the whole
// run happens with the process's memory capped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "AddressSpaceCap.h"
#include "OldMeshFileBuilder.h"
#include "SceneDescriptionGenerator.h"
#include "brov/base/ConfigParser.h"
#include "brov/base/files/MemoryFile.h"
#include "brov/model/GeometryConfigData.h"
#include "brov/model/MeshSource.h"
#include "brov/model/OldMeshReader.h"

using fixtures::OldMeshFileOptions;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint32_t kSeed = 60107;

int Read(const Bytes& bytes) {
  Brov::MemoryFile m(bytes.data(), static_cast<uint32_t>(bytes.size()), false, 0);
  Brov::MeshSource source(m);
  Brov::OldMeshFile mesh;
  return Brov::OldMeshReader::ReadFile(source, mesh);
}

std::vector<Bytes> EveryVersionSet() {
  std::vector<Bytes> files;
  for (uint32_t info : fixtures::OldInfoVersions())
    for (uint32_t geom : fixtures::OldGeometryVersions()) {
      OldMeshFileOptions o;
      o.infoVersion = info;
      o.geometryVersion = geom;
      o.materialVersion = geom % 2 ? 103 : 102;
      o.chunkCount = 2;
      o.neighbours = geom % 3 == 0;
      o.tail = static_cast<OldMeshFileOptions::Tail>(geom % 3);
      o.attachments = info % 2 == 0;
      files.push_back(fixtures::BuildOldMeshFile(o));
    }
  return files;
}

// Runs body in a child process whose memory may grow by 512 MiB at most; the child's exit
// code is the number of failures body counted (capped at 100), or 2 when it went beyond.
template <class Body>
void Capped(Body body) {
  EXPECT_EXIT(
      {
        fixtures::CapMemoryGrowth(uint64_t{512} << 20);
        int code = 2;
        try {
          code = std::min(body(), 100);
        } catch (...) {
        }
        std::_Exit(code);
      },
      ::testing::ExitedWithCode(0), "");
}

int OldMeshCorruptions() {
  int failures = 0;
  auto check = [&](const Bytes& b, const char* what) {
    const int r = Read(b);
    if (r != 0 && r != 3 && r != 4) {
      std::fprintf(stderr, "%s: result %d\n", what, r);
      ++failures;
    }
  };
  const std::vector<Bytes> files = EveryVersionSet();
  for (const Bytes& file : files) {
    if (Read(file) != 0) ++failures;
    for (size_t n = 0; n < file.size(); ++n) {
      const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
      if (Read(cut) != 3) {
        std::fprintf(stderr, "cut at %zu of %zu does not answer 3\n", n, file.size());
        ++failures;
      }
    }
  }
  std::vector<Bytes> damaged = files;
  // A deep chain of bones declaring children the file does not hold.
  damaged.push_back(fixtures::BuildDeepChainOfLargeCounts(64 << 10));
  check(damaged.back(), "deep chain");
  std::mt19937 random(kSeed);
  const uint32_t counts[] = {0, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFE};
  const char* tags[] = {"INFO", "CHNK", "MATL", "GEOM", "NINF", "INFL", "SKEL", "BONE", "ATCH"};
  for (int round = 0; round < 3000; ++round) {
    Bytes b = damaged[random() % damaged.size()];
    switch (round % 3) {
      case 0:  // random bytes
        for (uint32_t k = 1 + random() % 4; k > 0; --k) b[random() % b.size()] = static_cast<uint8_t>(random());
        break;
      case 1: {  // a count or length word
        const size_t at = (random() % (b.size() / 4)) * 4;
        fixtures::PutU32(b, at, counts[random() % 4]);
        break;
      }
      default: {  // two tags swapped
        const char* a = tags[random() % 9];
        const char* c = tags[random() % 9];
        const size_t pa = fixtures::FindTag(b, a), pc = fixtures::FindTag(b, c);
        if (pa != std::string::npos && pc != std::string::npos) {
          std::memcpy(&b[pa], c, 4);
          std::memcpy(&b[pc], a, 4);
        }
      }
    }
    check(b, "corruption");
  }
  return failures;
}

int SceneMutations() {
  int failures = 0;
  std::mt19937 random(kSeed);
  for (int round = 0; round < 60; ++round) {
    fixtures::SceneDescriptionOptions o;
    o.columns = 1 + random() % 5;
    o.rows = 1 + random() % 5;
    o.materials = random() % 4;
    o.bones = random() % 4;
    o.frames = 1 + random() % 3;
    o.mutation = static_cast<fixtures::SceneDescriptionOptions::Mutation>(round % fixtures::SceneDescriptionOptions::kMutationCount);
    o.seed = static_cast<uint32_t>(random());
    const std::string text = fixtures::GenerateSceneDescription(o);
    Brov::ConfigParser parser;
    Brov::MemoryConfigReader reader("scene.txt", text.data(), text.size());
    if (parser.Parse(reader).Failed()) {
      std::fprintf(stderr, "round %d does not parse: %s\n", round, parser.LastError());
      ++failures;
      continue;
    }
    Brov::GeometryConfigData data;
    const bool loaded = data.LoadConfigData(*parser.GetRoot(), false, round % 2 == 0, true, nullptr);
    // The unmutated scene is valid; a mutated one may be either.
    if (o.mutation == fixtures::SceneDescriptionOptions::kNone && !loaded) {
      std::fprintf(stderr, "round %d: a valid scene failed\n", round);
      ++failures;
    }
    if (o.mutation == fixtures::SceneDescriptionOptions::kHugeFaceCount && loaded) {
      std::fprintf(stderr, "round %d: a huge face count loaded\n", round);
      ++failures;
    }
    // Every chunk the queries report is readable.
    for (uint32_t c = 0; c < data.GetNumChunks(); ++c) {
      std::vector<uint16_t> indices(data.GetNumIndices(c));
      data.GetIndices(c, indices.data());
      for (uint16_t i : indices)
        if (i >= data.GetNumVertices(c)) ++failures;
    }
  }
  return failures;
}

}  // namespace

TEST(MeshInputFuzz, OlderMeshFilesCutAndCorrupted) {
  std::printf("seed %u\n", kSeed);
  Capped(OldMeshCorruptions);
}

TEST(MeshInputFuzz, SceneDescriptionsWithMutatedValues) {
  std::printf("seed %u\n", kSeed);
  Capped(SceneMutations);
}
