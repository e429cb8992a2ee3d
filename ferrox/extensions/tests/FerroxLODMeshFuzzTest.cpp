// Damaged LOD mesh files: the writer's output and builder files of every GEOM version, cut at
// every length and corrupted in a few thousand seeded ways. Each read must answer one of its
// result codes: never a crash, a read outside the data (the asan build shows that) or an
// allocation the data do not back (that would surface as RES_UNKNOWN).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "AddressSpaceCap.h"
#include "FerroxIndexedMeshLODDefinition.h"
#include "FerroxLODMeshFile.h"
#include "brov/model/GeometryFlags.h"
#include "LODMeshFileBuilder.h"
#include "TempFolder.h"
#include "brov/base/files/File.h"

using fixtures::LODMeshFileOptions;
using fixtures::LODMeshLevel;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint32_t kLODMeshFuzzSeed = 65105;

int ReadLODMesh(const Bytes& bytes) {
  FerroxLODMeshFile f;
  return f.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool Answered(int code) {
  return code == FerroxLODMeshFile::RES_OK || code == FerroxLODMeshFile::RES_FILE_FORMAT_ERROR ||
         code == FerroxLODMeshFile::RES_FILE_VERSION_ERROR;
}

// A file as the writer makes it from a read builder file with everything in it.
Bytes WriterFile() {
  LODMeshFileOptions o;
  o.levels = {LODMeshLevel{10.0f, 2, {}}, LODMeshLevel{-1.0f, 1, {}}};
  o.namedLevels = {{1, "open"}};
  o.bones = LODMeshFileOptions::kTable;
  o.attachments = true;
  o.neighbours = true;
  o.attrib3 = true;
  o.materials = 2;
  FerroxLODMeshFile f;
  const Bytes built = fixtures::BuildLODMeshFile(o);
  EXPECT_EQ(f.Read(built.data(), static_cast<uint32_t>(built.size())), 0);
  testsupport::TempFolder folder("lodfuzz");
  const std::string path = folder.File("w.lm");
  Brov::File file;
  EXPECT_FALSE(file.Open(path.c_str(), Brov::File::kModeWrite).Failed());
  EXPECT_EQ(f.Write(file), 0);
  file.Close();
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<Bytes> Corpus() {
  std::vector<Bytes> files{WriterFile()};
  for (uint32_t version : fixtures::LODGeometryVersions()) {
    LODMeshFileOptions o;
    o.geometryVersion = version;
    o.levels = {LODMeshLevel{10.0f, 2, {0}}, LODMeshLevel{20.0f, 1, {}}};
    o.bones = version % 2 ? LODMeshFileOptions::kTable : LODMeshFileOptions::kTree;
    o.attachments = version % 3 == 0;
    o.neighbours = true;
    o.attrib3 = true;
    files.push_back(fixtures::BuildLODMeshFile(o));
  }
  // Many bones times many levels, each level with its tables.
  files.push_back(fixtures::BuildBonesByLevels(24, 20, true));
  return files;
}

}  // namespace

TEST(FerroxLODMeshFuzz, EveryCutIsRefused) {
  for (const Bytes& file : Corpus()) {
    ASSERT_EQ(ReadLODMesh(file), 0);
    // Each shorter file misses bytes its container promises.
    for (size_t n = 0; n < file.size(); ++n) {
      const Bytes cut(file.begin(), file.begin() + static_cast<long>(n));
      ASSERT_EQ(ReadLODMesh(cut), FerroxLODMeshFile::RES_FILE_FORMAT_ERROR) << "cut at " << n << " of " << file.size();
    }
  }
}

TEST(FerroxLODMeshFuzz, SeededCorruptionsAreAnswered) {
  std::printf("seed %u\n", kLODMeshFuzzSeed);
  std::mt19937 random(kLODMeshFuzzSeed);
  const std::vector<Bytes> corpus = Corpus();
  int failures = 0;
  for (int round = 0; round < 4000 && failures < 10; ++round) {
    Bytes bytes = corpus[random() % corpus.size()];
    const int edits = 1 + int(random() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = random() % bytes.size();
      switch (random() % 4) {
        case 0:  // one byte
          bytes[at] = static_cast<uint8_t>(random());
          break;
        case 1:  // a large word on a word boundary: counts and sizes
          if (at / 4 * 4 + 4 <= bytes.size())
            fixtures::PutU32(bytes, at / 4 * 4, 0xFFFFFFFFu - static_cast<uint32_t>(random() % 0x10000));
          break;
        case 2:  // a small word: versions, indices, counts a little off
          if (at / 4 * 4 + 4 <= bytes.size()) fixtures::PutU32(bytes, at / 4 * 4, static_cast<uint32_t>(random() % 300));
          break;
        default:  // bytes removed from the middle
          bytes.erase(bytes.begin() + static_cast<long>(at),
                      bytes.begin() + static_cast<long>(std::min(bytes.size(), at + 1 + random() % 8)));
          break;
      }
      if (bytes.empty()) break;
    }
    const int code = ReadLODMesh(bytes);
    if (!Answered(code)) {
      ADD_FAILURE() << "round " << round << " answered " << code << " (seed " << kLODMeshFuzzSeed << ")";
      ++failures;
    }
  }
}

// The definition builds chunks, materials and skeletons from what the file says: damaged files
// load or are refused, never more.
TEST(FerroxLODMeshFuzz, TheDefinitionLoadsOrRefusesCorruptions) {
  std::printf("seed %u\n", kLODMeshFuzzSeed + 1);
  std::mt19937 random(kLODMeshFuzzSeed + 1);
  const std::vector<Bytes> corpus = Corpus();
  testsupport::TempFolder folder("lodfuzzdef");
  const std::string path = folder.File("m.lm");
  const Brov::GeometryFlags flags;
  size_t largest = 0;
  for (const Bytes& file : corpus) largest = std::max(largest, file.size());
  // Under a cap tied to the largest file: a corruption that made the load allocate far beyond
  // what its file holds fails the run.
  fixtures::ExpectWithinCap(largest, [&] {
    int failures = 0;
    for (int round = 0; round < 1500 && failures < 10; ++round) {
      Bytes bytes = corpus[random() % corpus.size()];
      for (int e = 1 + int(random() % 3); e > 0; --e) {
        const size_t at = random() % bytes.size() / 4 * 4;
        if (at + 4 > bytes.size()) continue;
        const uint32_t value = random() % 2 ? static_cast<uint32_t>(random() % 300) : 0xFFFFFFFFu - random() % 0x10000;
        fixtures::PutU32(bytes, at, value);
      }
      {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      }
      FerroxIndexedMeshLODDefinition d(flags);
      const uint32_t code = d.Load(nullptr, nullptr, nullptr, path.c_str(), 0xFFFFFFFFu);
      if (code != 0 && code != 3 && code != 4) {
        std::fprintf(stderr, "round %d answered %u (seed %u)\n", round, code, kLODMeshFuzzSeed + 1);
        ++failures;
      }
    }
    return failures == 0;
  });
}
