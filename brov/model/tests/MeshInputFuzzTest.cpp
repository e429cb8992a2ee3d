// Damaged input: older mesh files of every version cut at every length and corrupted in a
// few thousand seeded ways, and generated scene descriptions with mutated values. Each read
// must answer a result and never crash or allocate beyond what its input holds; outside the
// sanitizer build the whole run happens with the address space capped.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "OldMeshFileBuilder.h"
#include "SceneDescriptionGenerator.h"
#include "brov/base/ConfigParser.h"
#include "brov/base/files/MemoryFile.h"
#include "brov/base/Sanitizers.h"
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

#if !BROV_ADDRESS_SANITIZER
// Caps the address space 512 MiB above what the process holds now.
void CapAddressSpace() {
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{512} << 20);
  const rlimit limit = {cap, cap};
  ::setrlimit(RLIMIT_AS, &limit);
}
#endif

// Runs body in a child process, capped outside the sanitizer build; the child's exit code
// is the number of failures body counted (capped at 100).
template <class Body>
void Capped(Body body) {
#if BROV_ADDRESS_SANITIZER
  EXPECT_EQ(body(), 0);
#else
  EXPECT_EXIT(
      {
        CapAddressSpace();
        std::_Exit(std::min(body(), 100));
      },
      ::testing::ExitedWithCode(0), "");
#endif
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
