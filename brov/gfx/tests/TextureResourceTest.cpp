// Texture files: reading, bounds against damaged files, writing, the display image and single
// images as bitmaps.
#include <gtest/gtest.h>

#include <dirent.h>

#include <memory>
#include <string>
#include <vector>

#include "AddressSpaceCap.h"
#include "TempFolder.h"
#include "TextureFiles.h"
#include "brov/gfx/DisplayFormatConverter.h"
#include "brov/gfx/DisplayTexture.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/SoftwareDisplayTexture.h"
#include "brov/gfx/TextureResource.h"
#include "brov/hub/Compress.h"
#include "brov/hub/PluginSystem.h"

namespace {

using Brov::Bitmap;
using Brov::PString;
using Brov::Size;
using Brov::TextureResource;
using texturefiles::Chunk;
using texturefiles::Info;
using texturefiles::Ramp;
using texturefiles::U32;

// A resource without a database: its name is the path of its file.
class Loaded {
 public:
  // Loads at once and keeps the return code: 0 for success, 1 for failure. The resource exists in
  // both cases, so check result before reading images from it.
  explicit Loaded(const std::string& path) : resource(new TextureResource(PString(path.c_str()), nullptr)) {
    result = resource->Load(path.c_str());
  }
  ~Loaded() { delete resource; }
  TextureResource* operator->() { return resource; }
  // Owned and deleted by the destructor, so pass a Loaded by reference; a copy would delete the
  // same resource again.
  TextureResource* resource;
  int result;
};

class TextureResourceTest : public ::testing::Test {
 protected:
  std::string Put(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ / name;
    texturefiles::Write(path, bytes);
    return path;
  }
  // Overwrites t.tex on each call, and the temporary Loaded frees its resource before the code is
  // returned.
  int LoadResult(const std::string& bytes) { return Loaded(Put("t.tex", bytes)).result; }
  std::vector<std::string> FolderNames() {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder_.Path().c_str())) {
      // Names with a leading dot are left out, which drops the "." and ".." entries but would also
      // hide a dot file.
      while (dirent* d = readdir(dir))
        if (d->d_name[0] != '.') names.push_back(d->d_name);
      closedir(dir);
    }
    return names;
  }
  testsupport::TempFolder folder_{"brov-texture"};
};

// Copies the stored bytes with the length the table reports, so a comparison checks the size of an
// image as well as its content.
std::string Image(const Loaded& t, uint32_t level, uint32_t face) {
  const Brov::TextureTable* table = t.resource->GetTable();
  return std::string(reinterpret_cast<const char*>(table->ImageData(level, face)), table->ImageBytes(level, face));
}

// A 4 x 2 texture of format 1 with three levels (4 x 2, 2 x 1, 1 x 1), the given faces.
Info ThreeLevels(uint32_t dimension, uint32_t faces) {
  Info info;
  info.dimension = dimension;
  info.faces = faces;
  info.levels = 3;
  info.width = 4;
  info.height = 2;
  // Apart from wrapV, which keeps its default of 2, the settings from here on differ from the
  // defaults of Info, so a setting lost on the way shows up as a mismatch.
  info.hint = 1;
  info.wrapU = 1;
  info.minFilter = 2;
  info.alphaHint = 2;
  info.anisotropy = 4.0f;
  info.autoMip = 3;
  return info;
}

// The sizes are those of 32-bit pixels: 4 x 2 x 4 = 32, 2 x 1 x 4 = 8 and 4. For up to six faces
// the start values do not repeat (level 1, face 2 starts at 40 + 14 = 54), so a swapped level or
// face is noticed. Level must be below 3.
std::string FaceData(uint32_t level, uint32_t face) {
  const uint32_t bytes[] = {32, 8, 4};
  return Ramp(bytes[level], int(level * 40 + face * 7));
}

// Returns the MMAP chunks joined in one string, smallest level first as the format stores them: i
// = 0 gives level 2. The faces of a level lie back to back in one chunk. With one face the result
// is 12 + 16 + 40 = 68 bytes.
std::string PlainLevels(const Info& info) {
  std::string out;
  for (uint32_t i = 0; i < info.levels; ++i) {
    std::string payload;
    for (uint32_t face = 0; face < info.faces; ++face) payload += FaceData(info.levels - 1 - i, face);
    out += Chunk("MMAP", payload);
  }
  return out;
}

TEST_F(TextureResourceTest, SaveThenLoadGivesEqualSettingsAndImages) {
  struct Case {
    uint32_t dimension, faces;
    const char* codec;
  } cases[] = {{0, 1, ""}, {1, 6, ""}, {2, 3, ""}, {0, 1, "LZSS"}, {1, 6, "LZSS"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dimension) + " " + c.codec);
    Info info = ThreeLevels(c.dimension, c.faces);
    std::vector<std::string> chunks;
    if (!*c.codec) {
      chunks.push_back(PlainLevels(info));
    } else {
      // Levels packed by the compressor the file names.
      info.codec = c.codec;
      Brov::Compress* lzss = Brov::PluginSystem::CreateInstanceOf(PString(c.codec));
      ASSERT_NE(lzss, nullptr);
      for (uint32_t i = 0; i < info.levels; ++i) {
        std::string plain;
        for (uint32_t face = 0; face < info.faces; ++face) plain += FaceData(info.levels - 1 - i, face);
        // Twice the input plus 64 bytes leaves room for data that grows when packed; the 4-byte
        // level gets a buffer of 72.
        std::string packed(plain.size() * 2 + 64, '\0');
        const unsigned n = lzss->CompressBlock(packed.data(), unsigned(packed.size()), plain.data(), unsigned(plain.size()), 5);
        ASSERT_GT(n, 0u);
        // A packed chunk starts with the unpacked size of the whole level, then one block holding
        // its faces together. For the smallest level of the cube that size is 6 x 4 = 24.
        chunks.push_back(Chunk("MMAP", U32(uint32_t(plain.size())) + packed.substr(0, n)));
      }
      lzss->Release();
    }
    Loaded original(Put("a.tex", texturefiles::File(info, chunks)));
    ASSERT_EQ(original.result, 0);
    ASSERT_TRUE(original->Save((folder_ / "b.tex").c_str(), nullptr));
    Loaded copy(folder_ / "b.tex");
    ASSERT_EQ(copy.result, 0);
    // Both resources are compared with the source values and not just with each other, so a
    // setting that Load gets wrong cannot pass by being wrong twice.
    for (Loaded* t : {&original, &copy}) {
      EXPECT_EQ((*t)->GetDimension(), int32_t(c.dimension));
      EXPECT_EQ((*t)->GetNumFaces(), c.faces);
      EXPECT_EQ((*t)->GetNumLevels(), 3u);
      EXPECT_EQ((*t)->GetSize().width, 4);
      EXPECT_EQ((*t)->GetSize().height, 2);
      EXPECT_EQ((*t)->GetHint(), 1);
      EXPECT_EQ((*t)->GetWrapU(), 1);
      EXPECT_EQ((*t)->GetWrapV(), 2);
      EXPECT_EQ((*t)->GetMinFilter(), 2);
      EXPECT_EQ((*t)->GetAlphaHint(), 2);
      EXPECT_EQ((*t)->GetAnisotropy(), 4.0f);
      EXPECT_EQ((*t)->GetAutoMip(), 3);
      char codec[8];
      (*t)->GetCodecName(codec);
      EXPECT_STREQ(codec, c.codec);
      for (uint32_t level = 0; level < 3; ++level)
        for (uint32_t face = 0; face < c.faces; ++face) EXPECT_EQ(Image(*t, level, face), FaceData(level, face));
    }
  }
}

TEST_F(TextureResourceTest, SavedFileCarriesVersionReservedZeroAndLevelsSmallestFirst) {
  Info info = ThreeLevels(0, 1);
  // An older version and a nonzero reserved field go in; the checks below expect the saved record
  // to carry 0x106 and 0 instead.
  info.version = 0x105;
  info.reserved = 77;
  Loaded original(Put("a.tex", texturefiles::File(info, {PlainLevels(info)})));
  ASSERT_EQ(original.result, 0);
  ASSERT_TRUE(original->Save((folder_ / "b.tex").c_str(), nullptr));
  const std::string bytes = texturefiles::Read(folder_ / "b.tex");
  ASSERT_GE(bytes.size(), 96u + 8u + 4u);
  EXPECT_EQ(bytes.substr(0, 4), "JIRF");
  // The container size counts what follows the first 8 bytes, including the MMTF form name.
  EXPECT_EQ(texturefiles::ReadU32(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(bytes.substr(8, 8), std::string("MMTFINFO"));
  // The INFO size is at 16 and its record at 20, after two 4-byte words for the container, the
  // form name and the chunk tag. The record's 76 bytes end at 96, where the first level starts.
  EXPECT_EQ(texturefiles::ReadU32(bytes, 16), 76u);
  EXPECT_EQ(texturefiles::ReadU32(bytes, 20), 0x106u);
  // Format is the fifth 32-bit field of the record, hence 4 x 4 = 16 bytes in; reserved is the
  // eleventh, 40 bytes in.
  EXPECT_EQ(texturefiles::ReadU32(bytes, 20 + 16), 1u) << "format";
  EXPECT_EQ(texturefiles::ReadU32(bytes, 20 + 40), 0u) << "reserved";
  // The 1 x 1 level first (4 bytes), then 2 x 1 (8), then 4 x 2 (32).
  EXPECT_EQ(bytes.substr(96, 4), "MMAP");
  EXPECT_EQ(texturefiles::ReadU32(bytes, 100), 4u);
  EXPECT_EQ(bytes.substr(104, 4), FaceData(2, 0));
  // The first level takes 8 + 4 bytes from 96, so the next tag is at 108 and its size at 112.
  EXPECT_EQ(texturefiles::ReadU32(bytes, 112), 8u);
  EXPECT_EQ(bytes.size(), 96u + 3 * 8 + 4 + 8 + 32);
}

TEST_F(TextureResourceTest, OldVersionsTakeTheirDefaults) {
  Info info = ThreeLevels(2, 3);  // volume settings that 0x102 cannot carry
  info.version = 0x102;
  info.anisotropy = 8.0f;
  info.autoMip = 0;
  info.codec = "LZSS";
  info.faces = 3;
  Info stored = info;
  // The header still claims three faces and a codec, but the chunks hold one plain face per level.
  // The load succeeds because version 0x102 is read as a flat texture with one face and no codec;
  // honouring either field would not fit this data.
  stored.faces = 1;
  Loaded t(Put("old.tex", texturefiles::File(info, {PlainLevels(stored)})));
  ASSERT_EQ(t.result, 0);
  EXPECT_EQ(t->GetDimension(), 0);
  EXPECT_EQ(t->GetNumFaces(), 1u);
  EXPECT_EQ(t->GetAnisotropy(), 1.0f);
  EXPECT_EQ(t->GetAutoMip(), 1);
  char codec[8];
  t->GetCodecName(codec);
  EXPECT_STREQ(codec, "");
}

TEST_F(TextureResourceTest, LongerInfoAndForeignChunksAreSkipped) {
  Info info = ThreeLevels(0, 1);
  // The 21 extra bytes make the INFO record 97 bytes long. Chunks follow each other without
  // padding to an even offset, so a reader has to step by exactly the stored size.
  info.extra = "trailing record bytes";
  const std::string levels = PlainLevels(info);
  // A foreign chunk before every level.
  std::vector<std::string> chunks;
  size_t at = 0;
  // Splits the joined levels again by stepping over tag, size and payload: at goes 0, 12, 28, 68.
  while (at < levels.size()) {
    const uint32_t size = texturefiles::ReadU32(levels, at + 4);
    chunks.push_back(Chunk("NOTE", "abc"));
    chunks.push_back(levels.substr(at, 8 + size));
    at += 8 + size;
  }
  Loaded t(Put("a.tex", texturefiles::File(info, chunks)));
  ASSERT_EQ(t.result, 0);
  EXPECT_EQ(Image(t, 0, 0), FaceData(0, 0));
  EXPECT_EQ(Image(t, 2, 0), FaceData(2, 0));
  // A foreign chunk without payload is an error, unlike an MMAP chunk, which may be empty for
  // block compressed formats.
  chunks[0] = Chunk("NOTE", "");
  EXPECT_EQ(LoadResult(texturefiles::File(info, chunks)), 1) << "a foreign chunk of size 0";
}

TEST_F(TextureResourceTest, DamagedFilesFailToLoad) {
  const Info good = ThreeLevels(0, 1);
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  // The change reaches the INFO record alone; the level chunks stay those of the good texture. The
  // load must therefore fail because the record is wrong in itself or no longer fits the data.
  auto with = [&](const char* what, auto change) {
    Info info = good;
    change(info);
    cases.push_back({what, texturefiles::File(info, {PlainLevels(good)})});
  };
  with("version 0x101", [](Info& i) { i.version = 0x101; });
  with("version 0x107", [](Info& i) { i.version = 0x107; });
  with("a cube of five faces", [](Info& i) { i.dimension = 1, i.faces = 5; });
  with("no levels", [](Info& i) { i.levels = 0; });
  with("no faces", [](Info& i) { i.faces = 0; });
  with("an unknown codec", [](Info& i) { i.codec = "NOPE"; });
  // A 4 x 2 texture ends at 1 x 1 after three levels, so a fourth cannot exist.
  with("more levels than the size allows", [](Info& i) { i.levels = 4; });
  // 2^30 by 2^30 pixels: the product is 0 in 32-bit arithmetic, so a size check done in 32 bits
  // would let it pass.
  with("a huge size", [](Info& i) { i.width = i.height = 0x40000000; });
  with("a huge face count", [](Info& i) { i.faces = 0xFFFFFFFF; });
  const std::string full = texturefiles::File(good, {PlainLevels(good)});
  // The last 40 bytes are the 8-byte header and 32 bytes of level 0, so the file ends cleanly
  // between two chunks with one level too few.
  cases.push_back({"a missing level", full.substr(0, full.size() - 40)});
  // The last chunk still announces 32 bytes while 31 are left.
  cases.push_back({"a chunk past the end", full.substr(0, full.size() - 1)});
  // The container sizes here and in the next case are right (4 + 8 = 12, and 4), which leaves the
  // missing INFO record and the wrong form name as the reasons to fail.
  cases.push_back({"no INFO first", "JIRF" + U32(12) + "MMTF" + Chunk("MMAP", "")});
  cases.push_back({"another form", "JIRF" + U32(4) + "XXXX"});
  for (const Case& c : cases) EXPECT_EQ(LoadResult(c.bytes), 1) << c.what;
  EXPECT_EQ(Loaded(folder_ / "absent.tex").result, 1);
}

TEST_F(TextureResourceTest, PlainFacesNeedAPixelPerByteExceptWhenBlockCompressed) {
  // 16 x 256 with 9 levels: level 8 is 1 x 1.
  for (uint32_t format : {13u, 10u}) {
    Info info;
    info.format = format;
    info.width = 16;
    info.height = 256;
    info.levels = 9;
    // Builds a file in which levels 0 to 7 have one byte per pixel and the 1 x 1 level has the
    // given number of bytes. The shift alone would give a width of 0 from level 5 on, so both
    // sides are held at 1 or more.
    auto levels = [&](uint32_t smallest) {
      std::vector<std::string> chunks;
      for (uint32_t i = 0; i < 9; ++i) {
        const uint32_t level = 8 - i;
        const uint32_t w = std::max(16u >> level, 1u), h = std::max(256u >> level, 1u);
        chunks.push_back(Chunk("MMAP", std::string(level == 8 ? smallest : w * h, 'x')));
      }
      return texturefiles::File(info, chunks);
    };
    EXPECT_EQ(LoadResult(levels(1)), 0) << format;
    // With no bytes for its single pixel the last level is refused in format 13 but accepted in
    // format 10, which is block compressed.
    EXPECT_EQ(LoadResult(levels(0)), format == 10 ? 0 : 1) << format;
  }
}

TEST_F(TextureResourceTest, ShortFacesKeepTheSizeTheFileGives) {
  // A 32-bit 2 x 2 face of only w x h bytes, and an empty DXT1 face: each is kept as read, and
  // what needs the whole image refuses it rather than reading past it.
  Info plain;
  plain.width = plain.height = 2;
  // Four bytes are the least a plain 2 x 2 face may have, one per pixel; the full 32-bit image
  // would need 16.
  Loaded t(Put("p.tex", texturefiles::File(plain, {Chunk("MMAP", "abcd")})));
  ASSERT_EQ(t.result, 0);
  EXPECT_EQ(Image(t, 0, 0), "abcd");
  EXPECT_EQ(t->GetBitmap(0, 0, Size{2, 2}), nullptr);
  Brov::SoftwareDisplay display;
  std::unique_ptr<Brov::DisplayTexture> texture(display.CreateDisplayTexture());
  // Starts at a value that is neither success nor failure, so a call that leaves it untouched is
  // noticed.
  int made = -1;
  t->CreateDisplayImage(made, texture.get());
  EXPECT_EQ(made, 1);
  Info dxt = plain;
  dxt.format = 10;
  Loaded d(Put("d.tex", texturefiles::File(dxt, {Chunk("MMAP", "")})));
  ASSERT_EQ(d.result, 0);
  EXPECT_EQ(d->GetTable()->ImageBytes(0, 0), 0u);
  EXPECT_EQ(d->GetTable()->ImageData(0, 0), nullptr) << "no bytes, no image";
  EXPECT_EQ(d->GetBitmap(0, 0, Size{2, 2}), nullptr);
  std::unique_ptr<Brov::DisplayTexture> other(display.CreateDisplayTexture());
  d->CreateDisplayImage(made, other.get());
  EXPECT_EQ(made, 1);
  EXPECT_FALSE(d->Save((folder_ / "d2.tex").c_str(), nullptr)) << "a missing image cannot be written";
}

// Faces shorter than their typed bitmap needs, plain and packed: Save writes each as it was
// read, so the saved file loads to the same images (it once wrote empty levels and said yes).
TEST_F(TextureResourceTest, ShortFacesAreSavedAsTheyWereRead) {
  // Each face has at least one byte per pixel, so it loads, but fewer bytes than its bitmap format
  // needs: 1 of 4, 4 of 16, 3 of 4 (a padded row), 5 of 16, 48 of 64 and 20 of 48.
  struct Case {
    const char* what;
    uint32_t format, side, faces;
    const char* codec;
    uint32_t faceBytes;
  } cases[] = {{"a 1 x 1 face of 1 byte", 1, 1, 1, "", 1},
               {"32-bit without alpha", 3, 2, 1, "", 4},
               {"24-bit short of its row padding", 5, 1, 1, "", 3},
               {"a cube", 1, 2, 6, "", 5},
               {"a packed 4 x 4 face of 48 bytes", 1, 4, 1, "LZSS", 48},
               {"packed 24-bit", 5, 4, 1, "LZSS", 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Info info;
    info.format = c.format;
    info.width = info.height = c.side;
    info.faces = c.faces;
    info.dimension = c.faces == 6 ? 1 : 0;
    // Zero settings have to survive as zeros too, since the plain cases compare the saved file
    // with the input byte for byte.
    info.wrapU = info.wrapV = info.minFilter = info.magFilter = 0;
    info.autoMip = 1;
    std::string faces;
    // Faces start 16 apart, so they differ from one another; the sixth face of the cube runs from
    // 251 to 255 and still fits a byte.
    for (uint32_t face = 0; face < c.faces; ++face) faces += Ramp(c.faceBytes, int(0xAB + 16 * face));
    std::string level = faces;
    if (*c.codec) {
      info.codec = c.codec;
      Brov::Compress* lzss = Brov::PluginSystem::CreateInstanceOf(PString(c.codec));
      ASSERT_NE(lzss, nullptr);
      std::string packed(faces.size() * 2 + 64, '\0');
      const unsigned n = lzss->CompressBlock(packed.data(), unsigned(packed.size()), faces.data(), unsigned(faces.size()), 5);
      // Released before the assertion, which returns from the test when it fails and would skip
      // the release.
      lzss->Release();
      ASSERT_GT(n, 0u);
      level = U32(uint32_t(faces.size())) + packed.substr(0, n);
    }
    const std::string bytes = texturefiles::File(info, {Chunk("MMAP", level)});
    if (c.faceBytes == 1) {
      // 96 bytes up to the end of the INFO record, 8 for the chunk header and 1 of pixel data.
      EXPECT_EQ(bytes.size(), 105u) << "the shape of the reported file";
    }
    Loaded original(Put("short.tex", bytes));
    ASSERT_EQ(original.result, 0);
    const std::string saved = folder_ / "saved.tex";
    ASSERT_TRUE(original->Save(saved.c_str(), nullptr));
    Loaded copy(saved);
    ASSERT_EQ(copy.result, 0) << "what Save writes loads again";
    for (uint32_t face = 0; face < c.faces; ++face) EXPECT_EQ(Image(copy, 0, face), Image(original, 0, face)) << face;
    // Packed files are compared through their images alone, because the writer may pack the same
    // data into other bytes.
    if (!*c.codec) {
      EXPECT_EQ(texturefiles::Read(saved), bytes);
    }
  }
}

// A resource whose images a test chooses, to show what the writer refuses to write.
class Handing : public TextureResource {
 public:
  using TextureResource::TextureResource;
  // Face 0 comes from the real texture, so the writer has a true face length to hold the later
  // faces against. The other faces come from the hook once it is set. As in the base class, the
  // caller owns the returned bitmap.
  Bitmap* GetImage(uint32_t level, uint32_t face, const Size& size) override {
    if (face == 0 || !other) return TextureResource::GetImage(level, face, size);
    auto* bitmap = new Bitmap();
    other(*bitmap);
    return bitmap;
  }
  void (*other)(Bitmap&) = nullptr;
};

TEST_F(TextureResourceTest, NoFaceIsWrittenEmptyOrOfAnotherLength) {
  Info info;
  info.dimension = 1;
  info.faces = 6;
  info.width = info.height = 2;
  const std::string path = Put("cube.tex", texturefiles::File(info, {Chunk("MMAP", Ramp(6 * 16))}));
  // Static so that the lambdas below can use it without a capture; with one they would not convert
  // to plain function pointers.
  static unsigned char pixels[32] = {};
  // The real faces have 2 x 2 x 4 = 16 bytes. The replacements offer 4 bytes to a bitmap that
  // needs 16, no bytes at all, and 32 bytes where face 0 has 16.
  struct Case {
    const char* what;
    void (*other)(Bitmap&);
  } cases[] = {
      {"a typed bitmap that refused its short data", [](Bitmap& b) { b.Init(Size{2, 2}, 0, Bitmap::Format32Alpha, pixels, 4); }},
      {"no bytes of data", [](Bitmap& b) { b.Init(Size{2, 2}, 0, Bitmap::FormatData, pixels, 0); }},
      {"a face longer than face 0", [](Bitmap& b) { b.Init(Size{2, 2}, 0, Bitmap::FormatData, pixels, 32); }},
  };
  for (const Case& c : cases) {
    Handing t(PString(path.c_str()), nullptr);
    ASSERT_EQ(t.Load(path.c_str()), 0);
    t.other = c.other;
    EXPECT_FALSE(t.Save((folder_ / "out.tex").c_str(), nullptr)) << c.what;
    // The one name left is cube.tex, so a refused save leaves neither its target nor a temporary
    // file.
    EXPECT_EQ(FolderNames().size(), 1u) << c.what;
  }
}

// A cube of 8 x 6,383,476 DXT1 pixels in 352 bytes: its faces are kept at the 8 and 32 bytes
// the file gives, not grown to the 191 MB its size would need, and Save writes them back.
TEST_F(TextureResourceTest, ATinyFileOfAHugeSizeCostsWhatItHolds) {
  Info cube;
  cube.dimension = 1;
  cube.levels = 2;
  cube.faces = 6;
  cube.format = 10;
  cube.width = 8;
  // Level 0 would need 2 x 1,595,869 blocks of 8 bytes, about 25.5 MB per face, and level 1 a
  // quarter of that; six faces of both come to about 191 MB.
  cube.height = 6383476;
  const std::string bytes = texturefiles::File(cube, {Chunk("MMAP", Ramp(48)), Chunk("MMAP", Ramp(192, 7))});
  ASSERT_EQ(bytes.size(), 352u);
  const std::string path = Put("cube.tex", bytes), copy = folder_ / "copy.tex";
  fixtures::ExpectWithinCap(bytes.size(), [&] {
    Loaded t(path);
    // The first chunk is level 1 with 48 / 6 = 8 bytes per face, so face 5 starts at byte 40.
    // Level 0 has 192 / 6 = 32 bytes per face.
    if (t.result != 0 || Image(t, 1, 5) != Ramp(48).substr(40) || Image(t, 0, 0) != Ramp(192, 7).substr(0, 32))
      return false;
    return t->Save(copy.c_str(), nullptr) && texturefiles::Read(copy) == bytes;
  });
}

TEST_F(TextureResourceTest, SaveOfAnEmptyTextureCreatesNoFile) {
  TextureResource empty(PString("none"), nullptr);
  EXPECT_FALSE(empty.Save((folder_ / "x.tex").c_str(), nullptr));
  EXPECT_TRUE(FolderNames().empty());
}

// A resource that asks the display for another format, and a converter that counts.
class Retargeted : public TextureResource {
 public:
  using TextureResource::TextureResource;
  int32_t GetDisplayFormat() override { return target; }
  int32_t target = 1;
};

class CountingConverter : public Brov::DisplayFormatConverter {
 public:
  Bitmap* Convert(const Bitmap& source, const Brov::DisplayFormat&, const Brov::DisplayFormat& to) override {
    // The count goes up before the comparison, so failAt = 2 fails the second call and the default
    // 0 matches no call.
    if (++calls == failAt) return nullptr;
    auto* out = new Bitmap();
    const uint64_t bytes = Brov::DisplayFormat::ImageBytes(to.id, uint32_t(source.Width()), uint32_t(source.Height()));
    // No source pixels are passed, just a size; the bitmap then has a buffer of its own, which is
    // filled with a byte the source data can be told from.
    out->Init(source.GetSize(), 0, Bitmap::FormatData, nullptr, int(bytes));
    std::memset(out->Pixels(), 'c', bytes);
    return out;
  }
  int calls = 0;
  int failAt = 0;
};

TEST_F(TextureResourceTest, TheConverterRunsOnlyForABlockCompressedTargetOtherThanTheSource) {
  Info info = ThreeLevels(0, 1);
  const std::string path = Put("a.tex", texturefiles::File(info, {PlainLevels(info)}));
  // The source has format 1 and three levels. Target 10 is block compressed and takes one call per
  // level; 12 also needs a converter and fails without one. Target 5 differs from the source but
  // is not block compressed, so it is saved without a call.
  struct Case {
    int32_t target;
    bool withConverter;
    bool saved;
    int calls;
  } cases[] = {{10, true, true, 3}, {12, false, false, 0}, {5, true, true, 0}, {1, true, true, 0}};
  for (const Case& c : cases) {
    Retargeted t(PString(path.c_str()), nullptr);
    ASSERT_EQ(t.Load(path.c_str()), 0);
    t.target = c.target;
    CountingConverter converter;
    const std::string out = folder_ / ("out" + std::to_string(c.target));
    EXPECT_EQ(t.Save(out.c_str(), c.withConverter ? &converter : nullptr), c.saved) << c.target;
    EXPECT_EQ(converter.calls, c.calls) << c.target;
    if (c.saved) {
      const std::string bytes = texturefiles::Read(out);
      EXPECT_EQ(texturefiles::ReadU32(bytes, 20 + 16), uint32_t(c.target)) << "the display format is written";
      if (c.calls) {
        // The first payload is the 1 x 1 level, which still takes a whole 8-byte block in format
        // 10.
        EXPECT_EQ(bytes.substr(104, 8), std::string(8, 'c')) << "the converted data is written";
      }
    }
  }
}

TEST_F(TextureResourceTest, AFailedSaveKeepsTheOldFileAndLeavesNoTemporaryFile) {
  Info info = ThreeLevels(0, 1);
  const std::string path = Put("a.tex", texturefiles::File(info, {PlainLevels(info)}));
  const std::string target = Put("keep.tex", "old content");
  Retargeted t(PString(path.c_str()), nullptr);
  ASSERT_EQ(t.Load(path.c_str()), 0);
  // A block compressed target, so that saving depends on the converter and can be made to fail
  // halfway.
  t.target = 11;
  CountingConverter converter;
  converter.failAt = 2;  // level 2 is written first, level 1 fails
  EXPECT_FALSE(t.Save(target.c_str(), &converter));
  EXPECT_EQ(texturefiles::Read(target), "old content");
  // These are a.tex and keep.tex; a third name would be a leftover of the failed save.
  EXPECT_EQ(FolderNames().size(), 2u);
  converter.failAt = 0;
  EXPECT_TRUE(t.Save(target.c_str(), &converter));
  EXPECT_EQ(texturefiles::Read(target).substr(0, 4), "JIRF") << "a complete save replaces the file";
  EXPECT_EQ(FolderNames().size(), 2u);
}

TEST_F(TextureResourceTest, GetImageViewsTheDataInTheMatchingBitmapFormat) {
  // Formats 1, 3 and 5 have a bitmap format of their own; 2 and the block compressed 10 are handed
  // out as raw data.
  struct Case {
    uint32_t format;
    Bitmap::Format expected;
  } cases[] = {{1, Bitmap::Format32Alpha}, {3, Bitmap::Format32}, {5, Bitmap::Format24}, {2, Bitmap::FormatData},
               {10, Bitmap::FormatData}};
  for (const Case& c : cases) {
    Info info;
    info.format = c.format;
    info.width = info.height = 4;
    Loaded t(Put("i.tex", texturefiles::File(info, {Chunk("MMAP", Ramp(64))})));
    ASSERT_EQ(t.result, 0);
    // The caller deletes the Bitmap object, but its pixels belong to the resource's table, so it
    // must not be used after the resource is gone.
    std::unique_ptr<Bitmap> image(t->GetImage(0, 0, Size{4, 4}));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetFormat(), c.expected) << c.format;
    EXPECT_EQ(image->Pixels(), t->GetTable()->ImageData(0, 0)) << "a view, not a copy";
    // A level or face past the end gives null; the texture has one of each.
    EXPECT_EQ(t->GetImage(1, 0, Size{2, 2}), nullptr);
    EXPECT_EQ(t->GetImage(0, 1, Size{4, 4}), nullptr);
  }
}

TEST_F(TextureResourceTest, GetBitmapDecodesDownsamplesAndRefusesDepth) {
  Info info;
  info.format = 5;
  info.width = info.height = 2;
  // Rows of 6 bytes padded to 8: blue-green-red pixels.
  const std::string pixels = std::string("\x10\x20\x30\x50\x60\x70\0\0", 8) + std::string("\x90\xA0\xB0\xD0\xE0\xF0\0\0", 8);
  Loaded t(Put("b.tex", texturefiles::File(info, {Chunk("MMAP", pixels)})));
  ASSERT_EQ(t.result, 0);
  const Bitmap* full = t->GetBitmap(0, 0, Size{2, 2});
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->GetFormat(), Bitmap::Format32Alpha);
  // The second pixel of the second row, four bytes in. The source has no alpha, so decoding sets
  // it to 0xFF.
  const unsigned char* p = full->Row(1) + 4;
  EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{0xD0, 0xE0, 0xF0, 0xFF}));
  // The same pointer comes back, so callers must not delete it, unlike the result of GetImage.
  EXPECT_EQ(t->GetBitmap(0, 0, Size{2, 2}), full) << "made once, kept by the resource";
  // The texture has a single level, so the 1 x 1 image is computed from level 0.
  const Bitmap* one = t->GetBitmap(0, 0, Size{1, 1});
  ASSERT_NE(one, nullptr);
  // Box average of the four pixels: blue (0x10+0x50+0x90+0xD0)/4 = 0x70.
  EXPECT_EQ(one->Row(0)[0], 0x70);
  EXPECT_EQ(t->GetBitmap(0, 0, Size{3, 3}), nullptr) << "no downsampling to that size";
  // Size 1 x 1 can be made from level 0, as above, but asking for level 1 still fails because that
  // level does not exist.
  EXPECT_EQ(t->GetBitmap(1, 0, Size{1, 1}), nullptr);
  info.format = 17;
  // Eight bytes are enough for the load, so the null below comes from the format and not from
  // damaged data.
  Loaded depth(Put("d.tex", texturefiles::File(info, {Chunk("MMAP", std::string(8, 'd'))})));
  ASSERT_EQ(depth.result, 0);
  EXPECT_EQ(depth->GetBitmap(0, 0, Size{2, 2}), nullptr);
}

TEST_F(TextureResourceTest, CreateDisplayImageResolvesDefaultFiltersAndUploadsEachLevel) {
  Info info = ThreeLevels(0, 1);
  // With minFilter already 2 from ThreeLevels, the three filters all hold 2, which the settings
  // below show resolved to 1, 1 and 0.
  info.magFilter = 2;
  info.mipFilter = 2;
  Loaded t(Put("a.tex", texturefiles::File(info, {PlainLevels(info)})));
  ASSERT_EQ(t.result, 0);
  for (bool generates : {false, true}) {
    Brov::DisplayProfile profile;
    profile.generatesMipLevels = generates;
    Brov::SoftwareDisplay display(profile);
    std::unique_ptr<Brov::DisplayTexture> made(display.CreateDisplayTexture());
    int result = -1;
    t->CreateDisplayImage(result, made.get());
    ASSERT_EQ(result, 0);
    auto* texture = static_cast<Brov::SoftwareDisplayTexture*>(made.get());
    const Brov::DisplayTextureSettings& s = texture->GetSettings();
    EXPECT_EQ(s.minFilter, 1);
    EXPECT_EQ(s.magFilter, 1);
    EXPECT_EQ(s.mipFilter, 0);
    EXPECT_EQ(s.levels, 3u);
    EXPECT_EQ(s.autoMip, 3);
    EXPECT_EQ(texture->GetUploadCount(0), 1u);
    // A display that generates mip levels is sent level 0 alone; otherwise each of the three
    // levels is uploaded once.
    EXPECT_EQ(texture->GetUploadCount(1), generates ? 0u : 1u);
    EXPECT_EQ(texture->GetUploadCount(2), generates ? 0u : 1u);
    // The software display does not fill a level it was not sent, so the 2 x 1 level reads as 8
    // zero bytes when generation is on.
    const std::string level1 = generates ? std::string(8, '\0') : FaceData(1, 0);
    EXPECT_EQ(*texture->GetPixels(1, 0), std::vector<unsigned char>(level1.begin(), level1.end()));
  }
  Brov::DisplayProfile refusing;
  // With texture creation switched off the same resource must report 1, which shows that a refusal
  // by the display reaches the caller.
  refusing.textureCreation = false;
  Brov::SoftwareDisplay display(refusing);
  std::unique_ptr<Brov::DisplayTexture> made(display.CreateDisplayTexture());
  int result = -1;
  t->CreateDisplayImage(result, made.get());
  EXPECT_EQ(result, 1);
}

}  // namespace
