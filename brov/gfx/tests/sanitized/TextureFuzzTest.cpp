// Texture files fed every truncation and some two thousand seeded corruptions of saved files
// (INFO fields, chunk sizes, codec names, stored lengths, single bytes), built with the
// address and undefined-behaviour sanitizers: every load fails cleanly or gives a table no
// larger than the file, that the display image, the bitmaps and Save read inside of.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../TextureFiles.h"
#include "TempFolder.h"
#include "brov/gfx/DisplayFormat.h"
#include "brov/gfx/DisplayTexture.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/TextureResource.h"
#include "brov/hub/Compress.h"
#include "brov/hub/PluginSystem.h"

namespace {

using Brov::PString;
using Brov::Size;
using Brov::TextureResource;
using texturefiles::Chunk;
using texturefiles::Info;
using texturefiles::Ramp;
using texturefiles::U32;

constexpr uint32_t kSeed = 0x7E47F11E;

struct Base {
  const char* name;
  std::string bytes;  // a file written by Save
};

std::string Saved(const testsupport::TempFolder& folder, const std::string& handMade) {
  const std::string in = folder / "in.tex", out = folder / "out.tex";
  texturefiles::Write(in, handMade);
  TextureResource source(PString(in.c_str()), nullptr);
  EXPECT_EQ(source.Load(in.c_str()), 0);
  EXPECT_TRUE(source.Save(out.c_str(), nullptr));
  return texturefiles::Read(out);
}

std::vector<Base> Bases(const testsupport::TempFolder& folder) {
  std::vector<Base> bases;
  Info plain;
  plain.width = 8, plain.height = 4, plain.levels = 3;
  bases.push_back({"plain", Saved(folder, texturefiles::File(plain, {Chunk("MMAP", Ramp(4)), Chunk("MMAP", Ramp(32)),
                                                                   Chunk("MMAP", Ramp(128))}))});
  Info cube;
  cube.dimension = 1, cube.faces = 6, cube.format = 10, cube.width = 8, cube.height = 8, cube.levels = 2;
  bases.push_back({"cube", Saved(folder, texturefiles::File(cube, {Chunk("MMAP", Ramp(48)), Chunk("MMAP", Ramp(6 * 32))}))});
  Info coded;
  coded.width = 4, coded.height = 4, coded.format = 5, coded.codec = "LZSS";
  Brov::Compress* lzss = Brov::PluginSystem::CreateInstanceOf(PString("LZSS"));
  std::string raw = std::string(24, 'a') + Ramp(24);
  std::string packed(256, '\0');
  const unsigned n = lzss->CompressBlock(packed.data(), 256, raw.data(), unsigned(raw.size()), 5);
  lzss->Release();
  bases.push_back({"coded", Saved(folder, texturefiles::File(coded, {Chunk("MMAP", U32(48) + packed.substr(0, n))}))});
  // A cube whose stated size would need 191 MB, holding 8 and 32 bytes a face.
  Info huge = cube;
  huge.height = 6383476;
  bases.push_back({"huge", Saved(folder, texturefiles::File(huge, {Chunk("MMAP", Ramp(48)), Chunk("MMAP", Ramp(6 * 32))}))});
  return bases;
}

// Loads the bytes; a loaded table is read through every path that reads images.
void Exercise(const testsupport::TempFolder& folder, const std::string& bytes, const std::string& what) {
  const std::string path = folder / "fuzz.tex";
  texturefiles::Write(path, bytes);
  TextureResource t(PString(path.c_str()), nullptr);
  const int result = t.Load(path.c_str());
  ASSERT_TRUE(result == 0 || result == 1) << what;
  const Brov::TextureTable* table = t.GetTable();
  if (result == 1) {
    ASSERT_EQ(table, nullptr) << what;
    return;
  }
  ASSERT_NE(table, nullptr) << what;
  ASSERT_GE(table->levels, 1u) << what;
  ASSERT_GE(table->faces, 1u) << what;
  Size size{int32_t(table->width), int32_t(table->height)};
  for (uint32_t level = 0; level < table->levels; ++level) {
    const uint32_t w = std::max(table->width >> level, 1u), h = std::max(table->height >> level, 1u);
    for (uint32_t face = 0; face < table->faces; ++face) {
      // Kept at the size read (none for a face of no bytes), never grown beyond the file.
      ASSERT_EQ(table->ImageData(level, face) == nullptr, table->ImageBytes(level, face) == 0) << what;
      ASSERT_LE(table->ImageBytes(level, face), bytes.size()) << what;
      t.GetBitmap(level, face, Size{int32_t(w), int32_t(h)});
    }
  }
  t.GetBitmap(0, 0, Size{1, 1});
  Brov::SoftwareDisplay display;
  std::unique_ptr<Brov::DisplayTexture> made(display.CreateDisplayTexture());
  int made_result = -1;
  t.CreateDisplayImage(made_result, made.get());
  ASSERT_TRUE(made_result == 0 || made_result == 1) << what;
  // Saving reads every image as it is kept, short ones too, and what it writes loads back to
  // the same images.
  const std::string again = folder / "again.tex";
  if (t.Save(again.c_str(), nullptr)) {
    ASSERT_LE(texturefiles::Read(again).size(), bytes.size() + 64) << what;
    TextureResource copy(PString(again.c_str()), nullptr);
    ASSERT_EQ(copy.Load(again.c_str()), 0) << what;
    const Brov::TextureTable* read = copy.GetTable();
    ASSERT_EQ(read->levels, table->levels) << what;
    ASSERT_EQ(read->faces, table->faces) << what;
    for (uint32_t level = 0; level < table->levels; ++level)
      for (uint32_t face = 0; face < table->faces; ++face)
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(read->ImageData(level, face)), read->ImageBytes(level, face)),
                  std::string(reinterpret_cast<const char*>(table->ImageData(level, face)), table->ImageBytes(level, face)))
            << what << " level " << level << " face " << face;
  }
  (void)size;
}

class TextureFuzz : public ::testing::TestWithParam<int> {};

TEST_P(TextureFuzz, DamagedFilesFailCleanly) {
  testsupport::TempFolder folder("brov-texfuzz");
  const std::vector<Base> bases = Bases(folder);
  const Base& base = bases[size_t(GetParam())];
  ASSERT_GT(base.bytes.size(), 96u);
  const uint32_t seed = kSeed + uint32_t(GetParam());
  std::printf("%s: seed 0x%08X\n", base.name, seed);
  std::mt19937 random(seed);
  for (size_t cut = 0; cut < base.bytes.size(); ++cut) Exercise(folder, base.bytes.substr(0, cut), "cut " + std::to_string(cut));
  const uint32_t words[] = {0u, 1u, 2u, 5u, 6u, 64u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
  for (int round = 0; round < 700; ++round) {
    std::string bytes = base.bytes;
    const int edits = 1 + int(random() % 3);
    for (int e = 0; e < edits; ++e) {
      std::string word = U32(words[random() % (sizeof(words) / sizeof(words[0]))]);
      switch (random() % 5) {
        case 0:  // an INFO field
          bytes.replace(20 + 4 * (random() % 17), 4, word);
          break;
        case 1: {  // the size of a chunk after INFO
          size_t at = 96;
          for (uint32_t skip = random() % 4; skip > 0 && at + 8 <= bytes.size(); --skip)
            at += 8 + texturefiles::ReadU32(bytes, at + 4);
          if (at + 8 <= bytes.size()) bytes.replace(at + 4, 4, word);
          break;
        }
        case 2:  // the codec name
          bytes.replace(88, 8, std::string(random() % 2 ? "LZSS\0\0\0\0" : "XXXXXXXX", 8));
          break;
        case 3:  // the stored length of the first level of a coded file
          if (bytes.size() >= 108) bytes.replace(104, 4, word);
          break;
        default:  // any byte
          bytes[random() % bytes.size()] = char(random());
          break;
      }
    }
    Exercise(folder, bytes, std::string(base.name) + " round " + std::to_string(round) + " seed " + std::to_string(seed));
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Saved, TextureFuzz, ::testing::Values(0, 1, 2, 3));

}  // namespace
