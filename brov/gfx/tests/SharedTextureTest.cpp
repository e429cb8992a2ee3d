// The nine built-in textures: names, the cache, lookups by name, what each builder asks the
// display for, and the pixels of the drawn ones.
#include <gtest/gtest.h>

#include <vector>

#include "brov/gfx/SharedTextureCollection.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/SoftwareDisplayTexture.h"
#include "brov/gfx/Texture.h"
#include "brov/gfx/TextureManager.h"

namespace {

using Brov::AutoReference;
using Brov::SharedTextureCollection;
using Brov::SoftwareDisplayTexture;
using Brov::Texture;

// Gives each test its own display and texture manager. The display is declared first because the
// manager is built on its address; it is also destroyed last, after the destructor body has let go
// of the textures and the manager.
class SharedTextures : public ::testing::Test {
 protected:
  SharedTextures() : manager_(new Brov::TextureManager(&display_)) {}
  ~SharedTextures() override {
    // The cache is shared by the process, so it is emptied before the manager goes; otherwise the
    // next test could be given textures made on this test's display.
    SharedTextureCollection::ReleaseCache();
    manager_->Release();
  }
  // The cast is unchecked and holds only because the fixture's display is a SoftwareDisplay, which
  // makes textures of this class.
  const SoftwareDisplayTexture* Made(AutoReference<Texture>& holder) {
    return static_cast<const SoftwareDisplayTexture*>(holder->GetBitmapHandle());
  }
  Brov::SoftwareDisplay display_;
  Brov::TextureManager* manager_;
};

TEST_F(SharedTextures, NamesAndUnknownIds) {
  const char* names[] = {"VelquinBrovTexture:Default",       "VelquinBrovTexture:DefaultBump",
                         "VelquinBrovTexture:SubstituteLoadTexture", "VelquinBrovTexture:D2Attenuation",
                         "VelquinBrovTexture:SpotCubeMap",    "VelquinBrovTexture:NormCubeMap",
                         "VelquinBrovTexture:Pow8",           "VelquinBrovTexture:Pow16",
                         "VelquinBrovTexture:Pow32"};
  // Ids run from 0 to 8, and 9 is the first unknown one, used below.
  for (int id = 0; id < 9; ++id) {
    EXPECT_STREQ(SharedTextureCollection::GetName(id), names[id]);
    AutoReference<Texture> holder;
    ASSERT_TRUE(SharedTextureCollection::GetTexture(id, manager_, holder)) << id;
    EXPECT_EQ(holder->GetName(), names[id]);
    EXPECT_EQ(holder->GetAlphaHint(), 0);
  }
  AutoReference<Texture> kept;
  ASSERT_TRUE(SharedTextureCollection::GetTexture(0, manager_, kept));
  // A plain pointer to compare with later; the holder keeps the texture alive meanwhile.
  Texture* before = &*kept;
  EXPECT_FALSE(SharedTextureCollection::GetTexture(9, manager_, kept));
  EXPECT_TRUE(kept == before) << "the holder is left as it was";
}

// Repeated requests are answered in two ways: texture 0 from the collection's cache and texture 6
// by looking its name up in the manager.
TEST_F(SharedTextures, RepeatedRequestsGiveTheSameTexture) {
  AutoReference<Texture> a, b;
  ASSERT_TRUE(SharedTextureCollection::GetTexture(0, manager_, a));
  ASSERT_TRUE(SharedTextureCollection::GetTexture(0, manager_, b));
  EXPECT_TRUE(a == &*b) << "cached";
  AutoReference<Texture> c, d;
  ASSERT_TRUE(SharedTextureCollection::GetTexture(6, manager_, c));
  // Taken after the first request, so an equal count later proves that the second one created
  // nothing on the display.
  const uint32_t created = display_.CountOf(Brov::DisplayCallKind::TextureCreate);
  ASSERT_TRUE(SharedTextureCollection::GetTexture(6, manager_, d));
  EXPECT_TRUE(c == &*d) << "found by name";
  EXPECT_EQ(display_.CountOf(Brov::DisplayCallKind::TextureCreate), created);
  // Four requests left two textures, one for each id.
  EXPECT_EQ(manager_->GetTextureCount(), 2u);
}

// Build is called directly, past the cache and the name lookup, so every round really creates a
// texture. The caller owns the result. The rows give the expected settings, and the last column
// tells whether a builder still returns its object when the display refuses creation.
TEST_F(SharedTextures, EachBuilderCreatesWithItsArgumentsAndAnswersARefusal) {
  struct Case {
    int id;
    int width, height, format, dimension;
    uint32_t levels, faces;
    int hint, minFilter, mipFilter, wrap;
    bool keptWhenRefused;
  } cases[] = {
      {0, 1, 1, 5, 0, 1, 1, 1, 0, 0, 2, true},        {1, 1, 1, 5, 0, 1, 1, 1, 0, 0, 2, true},
      {2, 32, 32, 2, 0, 6, 1, 0, 1, 0, 2, false},     {3, 64, 64, 5, 0, 1, 1, 0, 1, 0, 1, false},
      {4, 32, 32, 5, 1, 1, 6, 0, 1, 0, 1, false},     {5, 256, 256, 5, 1, 1, 6, 0, 1, 0, 1, false},
      {6, 1024, 1, 14, 3, 1, 1, 1, 0, 0, 2, true},    {8, 1024, 1, 14, 3, 1, 1, 1, 0, 0, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::unique_ptr<Brov::DisplayTexture> built(SharedTextureCollection::Build(c.id, manager_));
    ASSERT_NE(built, nullptr);
    const auto* made = static_cast<const SoftwareDisplayTexture*>(built.get());
    const Brov::DisplayTextureSettings& s = made->GetSettings();
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
    EXPECT_EQ(s.format.id, c.format);
    EXPECT_EQ(s.dimension, c.dimension);
    EXPECT_EQ(s.levels, c.levels);
    EXPECT_EQ(s.faces, c.faces);
    EXPECT_EQ(s.autoMip, 0);
    EXPECT_EQ(s.hint, c.hint);
    EXPECT_EQ(s.minFilter, c.minFilter);
    // Both filters are expected to be the same, so one column serves for the two.
    EXPECT_EQ(s.magFilter, c.minFilter);
    EXPECT_EQ(s.mipFilter, c.mipFilter);
    EXPECT_EQ(s.wrapU, c.wrap);
    EXPECT_EQ(s.wrapV, c.wrap);
    // Each level is uploaded once for each face. Texture 2 has one face and six levels, 32 down to
    // 1; the cube maps have six faces and one level.
    for (uint32_t level = 0; level < c.levels; ++level) EXPECT_EQ(made->GetUploadCount(level), c.faces);
  }
  Brov::DisplayProfile refusing;
  // With creation refused the builders part ways: 0, 1, 6 and 8 still return an object, while 2 to
  // 5 return null. Callers must be ready for both answers.
  refusing.textureCreation = false;
  display_.SetProfile(refusing);
  for (const Case& c : cases) {
    std::unique_ptr<Brov::DisplayTexture> built(SharedTextureCollection::Build(c.id, manager_));
    EXPECT_EQ(built != nullptr, c.keptWhenRefused) << c.id;
  }
  // With textures switched off altogether a request fails, and the empty holder stays empty.
  refusing.textures = false;
  display_.SetProfile(refusing);
  AutoReference<Texture> none;
  EXPECT_FALSE(SharedTextureCollection::GetTexture(3, manager_, none));
  EXPECT_TRUE(none.IsNull());
}

// Reads back the uploaded bytes. The channel order depends on the texture: blue first in the
// 24-bit ones, red first in the stripes.
TEST_F(SharedTextures, DrawnPixels) {
  AutoReference<Texture> norm, stripes, pow8, bump;
  ASSERT_TRUE(SharedTextureCollection::GetTexture(5, manager_, norm));
  ASSERT_TRUE(SharedTextureCollection::GetTexture(2, manager_, stripes));
  ASSERT_TRUE(SharedTextureCollection::GetTexture(6, manager_, pow8));
  ASSERT_TRUE(SharedTextureCollection::GetTexture(1, manager_, bump));
  // Texel (0, 0) of face 0: direction (128, 127.5, 127.5) normalised: 127 + 73 in each channel
  // (24-bit texture, bytes blue, green, red).
  const std::vector<unsigned char>& face0 = *Made(norm)->GetPixels(0, 0);
  EXPECT_EQ(std::vector<int>(face0.begin(), face0.begin() + 3), (std::vector<int>{200, 200, 200}));
  // Bump: (127, 127, 255) as blue, green, red bytes.
  const std::vector<unsigned char>& flat = *Made(bump)->GetPixels(0, 0);
  EXPECT_EQ(std::vector<int>(flat.begin(), flat.begin() + 3), (std::vector<int>{255, 127, 127}));
  // Stripes (bytes red, green, blue, alpha): (0, 0) green, (2, 0) red; level i is the
  // top-left part of level 0.
  const std::vector<unsigned char>& level0 = *Made(stripes)->GetPixels(0, 0);
  EXPECT_EQ(std::vector<int>(level0.begin(), level0.begin() + 4), (std::vector<int>{0x33, 0xFF, 0x33, 0xFF}));
  // Texel (2, 0) starts at byte 8, as each texel takes four bytes.
  EXPECT_EQ(std::vector<int>(level0.begin() + 8, level0.begin() + 12), (std::vector<int>{0xFF, 0x44, 0x44, 0xFF}));
  // The smaller levels are cut out of level 0 and not averaged from it. Rows are packed to their
  // own level's width: in level 3, with side 4, row 1 starts at byte 16 and must equal the 16
  // bytes from byte 128 of level 0.
  for (uint32_t level = 1; level < 6; ++level) {
    const size_t side = size_t(32) >> level;
    const std::vector<unsigned char>& part = *Made(stripes)->GetPixels(level, 0);
    for (size_t y = 0; y < side; ++y)
      EXPECT_TRUE(std::equal(part.begin() + long(y * side * 4), part.begin() + long((y + 1) * side * 4),
                             level0.begin() + long(y * 32 * 4)))
          << "level " << level << " row " << y;
  }
  // Pow8: 1024 little-endian 16-bit values; (1022 / 1023)^8 x 65535 = 65024.26.
  const std::vector<unsigned char>& pow = *Made(pow8)->GetPixels(0, 0);
  ASSERT_EQ(pow.size(), 2048u);
  // Puts two bytes together with the low one first: 0x00 then 0xFE gives 0xFE00 = 65024, the entry
  // at 1022.
  auto value = [&pow](int i) { return pow[size_t(2 * i)] | pow[size_t(2 * i + 1)] << 8; };
  EXPECT_EQ(value(0), 0);
  EXPECT_EQ(value(1022), 65024);
  EXPECT_EQ(value(1023), 65535);
  // Equal neighbours are allowed, because the curve starts flat: (255 / 1023)^8 x 65535 is still
  // below 1. The fatal check stops at the first drop instead of reporting up to a thousand.
  for (int i = 1; i < 1024; ++i) ASSERT_LE(value(i - 1), value(i));
}

}  // namespace
