// Damaged newer-layout mesh files: builder files (rigid and skinned, two layouts per block)
// cut at every length and corrupted in a few thousand seeded ways at counts, offsets, sizes
// and indices, then prepared and finished on a display with and without vertex processing
// (so both skinning paths run). Every step must answer a result code and never crash or read or allocate
// beyond what the file holds (run under the address sanitizer too).
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "AddressSpaceCap.h"
#include "FakeMeshMaterialMaker.h"
#include "NewMeshFileBuilder.h"
#include "SceneDescriptionGenerator.h"
#include "TempFolder.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/model/IndexedMeshDefinition.h"
#include "brov/model/IndexedMeshLODDefinition.h"
#include "brov/model/IndexedMeshTxtDefinition.h"

using fixtures::NewMeshBlock;
using fixtures::NewMeshFileBuilder;
using fixtures::NewMeshFileOptions;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint32_t kNewMeshFuzzSeed = 62114;

class ReadableDefinition : public Brov::IndexedMeshDefinition {
 public:
  using IndexedMeshDefinition::ReadInfluences;
};

std::vector<Bytes> NewMeshFiles() {
  std::vector<Bytes> files;
  for (int variant = 0; variant < 2; ++variant) {
    NewMeshFileOptions o;
    o.bones = {{-1, "bRoot"}, {0, "bArm"}, {1, "bHand"}};
    o.points = {{-1, "ref"}, {2, "hook"}};
    o.appData = {{}, {1, 2, 3, 4, 5}};
    o.materials = 2;
    NewMeshBlock rigid, skinned;
    rigid.material = 1;
    skinned.skinned = variant == 1;
    skinned.maxInfluences = 3;
    skinned.layouts = variant ? std::vector<uint32_t>{1, 0} : std::vector<uint32_t>{0, 1};
    o.blocks = {rigid, skinned};
    o.weights = {{1.0f, 0.5f, 0.0f, 0.0f}, {0.0f, 0.3f, 1.0f, 0.0f}, {0.0f, 0.2f, 0.0f, 1.0f}};
    files.push_back(NewMeshFileBuilder::Build(o));
  }
  // Blocks naming one another's bulk ranges: one stream under several materials.
  NewMeshFileOptions shared;
  NewMeshBlock block;
  block.vertices = 64;
  shared.blocks.assign(6, block);
  shared.shareBulk = true;
  files.push_back(NewMeshFileBuilder::Build(shared));
  return files;
}

bool Known(uint32_t r) { return r <= Brov::RES_LEGACY_MESH; }

}  // namespace

TEST(NewMeshFuzz, DamagedFilesAnswerResultCodes) {
  testsupport::TempFolder folder("newmeshfuzz");
  const std::string path = folder / "m.im";
  std::printf("seed %u\n", kNewMeshFuzzSeed);
  int failures = 0;
  Brov::DisplayProfile software;
  software.SetCapability(Brov::Display::D_HW_VERTEX_PROCESSING, false);
  Brov::SoftwareDisplay hardwareDisplay, softwareDisplay(software);
  meshtest::FakeMaker maker;
  int built = 0;
  auto run = [&](const Bytes& b, const char* what, size_t detail) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
      ++failures;
      return;
    }
    if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    ReadableDefinition d;
    uint32_t r = d.Load(path.c_str());
    bool ok = Known(r);
    if (r == 0) {
      Brov::IndexedMeshDefinition::ResetPaletteCapacityForTests();
      r = d.Prepare(detail % 2 ? &hardwareDisplay : &softwareDisplay, &maker);
      ok = Known(r);
      if (r == 0) {
        r = d.Finish();
        ok = Known(r);
        if (r == 0) ++built;
      }
    }
    maker.hints.clear();
    maker.asked.clear();
    maker.log.clear();
    if (!ok && failures++ < 20) std::fprintf(stderr, "%s %zu: result %u\n", what, detail, r);
  };

  const std::vector<Bytes> files = NewMeshFiles();
  for (const Bytes& file : files) {
    run(file, "whole", 0);
    for (size_t n = 0; n < file.size(); ++n) run(Bytes(file.begin(), file.begin() + std::ptrdiff_t(n)), "cut", n);
  }
  std::mt19937 random(kNewMeshFuzzSeed);
  const uint32_t edges[] = {0, 1, 2, 3, 4, 100, 255, 256, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
  for (int round = 0; round < 3000; ++round) {
    Bytes b = files[random() % files.size()];
    const size_t words = b.size() / 4;
    if (round % 4 == 0) {
      for (uint32_t k = 1 + random() % 4; k > 0; --k) b[random() % b.size()] = static_cast<uint8_t>(random());
    } else {
      const size_t at = (12 + random() % (words - 3) * 4) & ~size_t(3);
      uint32_t v = edges[random() % (sizeof edges / sizeof edges[0])];
      if (round % 4 == 3) v = static_cast<uint32_t>(b.size()) - (random() % 16);  // offsets near the end
      for (int i = 0; i < 4 && at + i < b.size(); ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    run(b, "round", static_cast<size_t>(round));
  }
  EXPECT_EQ(failures, 0) << "seed " << kNewMeshFuzzSeed;
  EXPECT_GT(built, 0) << "the whole files build";
}

TEST(NewMeshFuzz, MutatedTextMeshesAnswerResultCodes) {
  testsupport::TempFolder folder("textmeshfuzz");
  const std::string path = folder / "m.imtxt";
  std::printf("seed %u\n", kNewMeshFuzzSeed);
  Brov::SoftwareDisplay display;
  meshtest::FakeMaker maker;
  std::mt19937 random(kNewMeshFuzzSeed);
  int failures = 0;
  for (int round = 0; round < 80; ++round) {
    fixtures::SceneDescriptionOptions o;
    o.columns = 1 + random() % 4;
    o.rows = 1 + random() % 4;
    o.materials = random() % 3;
    o.bones = random() % 4;
    o.mutation = static_cast<fixtures::SceneDescriptionOptions::Mutation>(round % 4);
    o.seed = static_cast<uint32_t>(random());
    std::string text = fixtures::GenerateSceneDescription(o);
    if (round % 5 == 4) text.resize(random() % text.size());  // cut anywhere
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs(text.c_str(), f);
    std::fclose(f);
    Brov::IndexedMeshDefinition::ResetPaletteCapacityForTests();
    Brov::IndexedMeshTxtDefinition d;
    const uint32_t r = d.LoadText(&display, &maker, path.c_str());
    if (!Known(r) && failures++ < 20) std::fprintf(stderr, "round %d: result %u\n", round, r);
    maker.hints.clear();
    maker.asked.clear();
    maker.log.clear();
  }
  EXPECT_EQ(failures, 0) << "seed " << kNewMeshFuzzSeed;
}

// Blocks may name one vertex stream between them (one stream under several materials), but
// the bulk bytes all blocks claim stay within a budget of the file's size: 200 blocks of 16,384
// vertices over one 512 KiB stream would build 200 chunks from it and are refused, while two
// blocks sharing the stream, and two apart, load and build. Blocks whose vertices no stream
// holds claim no bytes, and are refused before their chunks are made.
TEST(NewMeshFuzz, BlocksShareRangesWithinABudgetOfTheFileSize) {
  testsupport::TempFolder folder("newmeshshare");
  NewMeshBlock big;
  big.vertices = 16384;
  big.layouts = {0};
  // Vertices that no stream holds claim nothing at all.
  NewMeshBlock unstored = big;
  unstored.vertices = 65536;
  unstored.layouts = {};
  unstored.indices = {};
  unstored.faceNormals = unstored.neighbours = 0;
  struct Case {
    const char* what;
    size_t blocks;
    bool share;
    uint32_t result;
    const NewMeshBlock* block;
  } cases[] = {{"200 blocks sharing", 200, true, Brov::RES_FILE_FORMAT_ERROR, &big},
               {"2 blocks sharing", 2, true, 0, &big},
               {"2 blocks apart", 2, false, 0, &big},
               {"2000 blocks of vertices in no stream", 2000, false, Brov::RES_FILE_FORMAT_ERROR, &unstored}};
  for (const Case& c : cases) {
    NewMeshFileOptions o;
    o.blocks.assign(c.blocks, *c.block);
    o.shareBulk = c.share;
    const Bytes bytes = NewMeshFileBuilder::Build(o);
    if (c.blocks == 200) {
      EXPECT_LT(bytes.size(), 600u * 1000u) << "the reported file's shape";
    }
    const std::string path = folder / "mesh.im";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    SCOPED_TRACE(c.what);
    fixtures::ExpectWithinCap(bytes.size(), [&] {
      Brov::SoftwareDisplay display;
      meshtest::FakeMaker maker;
      ReadableDefinition d;
      uint32_t r = d.Load(path.c_str());
      if (r == 0) r = d.Prepare(&display, &maker);
      if (r == 0) r = d.Finish();
      // Blocks that share a stream each build their chunk from it.
      if (r == 0 && c.share)
        for (uint32_t i = 0; i < d.GetGeometry().Count(); ++i)
          if (d.GetGeometry()[i]->chunk.IsNull() || d.GetGeometry()[i]->chunk->GetNumVertices() != 16384) return false;
      return r == c.result;
    });
  }
}

// A count that claims more entries than the bytes after it hold is refused before the reader
// makes room for its entries: each count of the tables stated as 2^28 (gigabytes of records)
// answers 3 within an address space of twenty times the file.
TEST(NewMeshFuzz, StatedCountsBeyondTheDataAreRefusedBeforeRoomIsMade) {
  constexpr uint32_t kHuge = 0x10000000u;
  const char* const counts[] = {"appData", "bones",  "points", "materials", "textures",    "properties", "vertexTypes",
                                "streams", "elements", "blocks", "layouts", "boneIndices", "levelBlocks", "lodLevels",
                                "lodNamed"};
  testsupport::TempFolder folder("newmeshcounts");
  const std::string path = folder / "m.im";
  for (const char* count : counts) {
    SCOPED_TRACE(count);
    NewMeshFileOptions o = NewMeshFileBuilder::TwoBoneSkinned();
    o.appData = {{1, 2, 3}};
    o.lodTable = true;
    o.lodLevels = {{0.0f, {0, 1}}};
    o.lodNamed = {{0, "door"}};
    if (std::string(count) == "lodLevels") o.lodLevelCountOverride = kHuge;
    else if (std::string(count) == "lodNamed") o.lodNamedCountOverride = kHuge;
    else o.statedCounts[count] = kHuge;
    const Bytes bytes = NewMeshFileBuilder::Build(o);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    fixtures::ExpectWithinCap(bytes.size(), [&] {
      Brov::IndexedMeshLODDefinition d;
      return d.Load(path.c_str()) == Brov::RES_FILE_FORMAT_ERROR;
    });
  }
}
