// Material descriptions of text mesh definitions read into their material settings.
#include <gtest/gtest.h>

#include <memory>

#include "brov/base/ConfigData.h"
#include "brov/gfx/MaterialConfig.h"
#include "brov/gfx/MaterialSpec.h"

namespace {

using namespace Brov;

// Builds ConfigData trees in memory and checks the MaterialSpec that ExtractMaterialSpec reads
// from them. The node's own text becomes the name, its children are matched by key, and nested
// nodes supply the properties and textures. Text is the shortcut for adding a child that holds a
// string. The caller owns the extracted settings, so the tests keep them in a unique_ptr. The
// blend factor lookups are also called directly, without a tree.
void Text(ConfigData& node, const char* key, const char* value) { node.AddChild(key).SetString(value); }

TEST(MaterialConfig, AnEmptyNodeGivesTheDefaults) {
  ConfigData node("Material", "paint");
  std::unique_ptr<MaterialSpec> settings(MaterialConfig().ExtractMaterialSpec(node));
  ASSERT_TRUE(settings);
  EXPECT_STREQ(settings->name.Text(), "paint");
  for (const Color* c : {&settings->ambient, &settings->diffuse, &settings->specular, &settings->emissive})
    EXPECT_EQ(*c, Color(0.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_EQ(settings->shininess, 0.0f);
  // These are the numbers the factor tables give for "one" and "zero", so by default the source
  // replaces what is already there.
  EXPECT_EQ(settings->sourceBlend, 1);
  EXPECT_EQ(settings->destinationBlend, 0);
  EXPECT_FALSE(settings->twoSided);
  EXPECT_EQ(settings->rename.Text(), nullptr);
  EXPECT_EQ(settings->properties.Count(), 0u);
  EXPECT_EQ(settings->textures.Count(), 0u);
  for (bool given : settings->given) EXPECT_FALSE(given);
  // A null node gives a null pointer rather than a set of defaults, so callers have to check the
  // result before using it.
  EXPECT_EQ(MaterialConfig().ExtractMaterialSpec(ConfigData::unknownItem), nullptr) << "the null node";
}

TEST(MaterialConfig, KeysAreReadWithTheirGivenFlags) {
  ConfigData node("Material", "paint");
  const float red[] = {1.0f, 0.0f, 0.0f};
  const float grey[] = {0.5f, 0.5f, 0.5f, 0.25f};
  node.AddChild("Diffuse").SetFloatArray(red, 3);
  // The reader matches this exact spelling. Four floats also set alpha, here to 0.25, while the
  // three floats of Diffuse leave alpha at 1.
  node.AddChild("Specilar").SetFloatArray(grey, 4);
  node.AddChild("Specular").SetFloatArray(red, 3);  // not the key: the specular colour stays
  node.AddChild("Shininess").SetFloat(12.0f);
  node.AddChild("Opacity").SetFloat(0.5f);
  node.AddChild("TwoSided").SetInt(0);
  Text(node, "Rename", "body");
  Text(node, "SrcBlend", "SRCALPHA");
  Text(node, "DstBlend", "srcAlphaSaturate");
  std::unique_ptr<MaterialSpec> settings(MaterialConfig().ExtractMaterialSpec(node));
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->diffuse, Color(1.0f, 0.0f, 0.0f, 1.0f));
  EXPECT_EQ(settings->specular, Color(0.5f, 0.5f, 0.5f, 0.25f));
  EXPECT_EQ(settings->shininess, 12.0f);
  EXPECT_EQ(settings->opacity, 0.5f);
  EXPECT_TRUE(settings->twoSided) << "present means two-sided, even with 0";
  EXPECT_STREQ(settings->rename.Text(), "body");
  EXPECT_EQ(settings->sourceBlend, 4);
  EXPECT_EQ(settings->destinationBlend, 0) << "no such destination factor";
  // Flags are compared by position, so reordering them means reordering this table. If GIVEN_COUNT
  // grows, the entries not written here are false.
  const bool expected[MaterialSpec::GIVEN_COUNT] = {false, true, true, false, true, true, true, true};
  for (int i = 0; i < MaterialSpec::GIVEN_COUNT; ++i) EXPECT_EQ(settings->given[i], expected[i]) << i;
  EXPECT_EQ(settings->GetDisplayMaterial().power, 12.0f);

  ConfigData numeric("Material", "n");
  numeric.AddChild("Rename").SetInt(3);
  std::unique_ptr<MaterialSpec> other(MaterialConfig().ExtractMaterialSpec(numeric));
  EXPECT_EQ(other->rename.Text(), nullptr) << "only a text renames";
}

TEST(MaterialConfig, BlendFactorTables) {
  struct Case {
    const char* text;
    int source;
    int destination;
  } cases[] = {
      {"zero", 0, 0},          {"ONE", 1, 1},          {"dstColor", 2, 0},           {"srcColor", 1, 2},
      {"one_Minus_Src_Alpha", 5, 5}, {"src_Alpha_Saturate", 8, 0}, {"oneMinusDstAlpha", 7, 7}, {"nonsense", 1, 0},
  };
  // Case and underscores do not matter: "one_Minus_Src_Alpha" gives 5 on both sides. A name that
  // one side does not know falls back to that side's default, 1 for source and 0 for destination,
  // so "srcColor" gives 1 and 2.
  for (const Case& c : cases) {
    EXPECT_EQ(MaterialConfig::SourceFactor(c.text), c.source) << c.text;
    EXPECT_EQ(MaterialConfig::DestinationFactor(c.text), c.destination) << c.text;
  }
}

TEST(MaterialConfig, PropertiesAndTexturesKeepFileOrder) {
  ConfigData node("Material", "paint");
  // Each child reference is filled before the next child is added to the node, so the test does
  // not rely on earlier references staying valid.
  ConfigData& properties = node.AddChild("Properties");
  Text(properties, "Glow", "soft");
  // A property's number is turned into text, "3", whereas a number under Rename is ignored.
  properties.AddChild("Level").SetInt(3);
  ConfigData& first = node.AddChild("Texture");
  first.SetString("Diffuse");
  Text(first, "Bitmap", "paint.bmp");
  Text(first, "Name", "paint");
  ConfigData& second = node.AddChild("Texture");
  second.SetString("reflect");
  Text(second, "Bitmap", "sky");
  second.AddChild("Amount").SetFloat(0.3f);
  ConfigData& third = node.AddChild("Texture");
  third.SetString("sparkle");
  std::unique_ptr<MaterialSpec> settings(MaterialConfig().ExtractMaterialSpec(node));
  ASSERT_TRUE(settings);
  ASSERT_EQ(settings->properties.Count(), 2u);
  EXPECT_STREQ(settings->properties[0].name.Text(), "Glow");
  EXPECT_STREQ(settings->properties[0].value.Text(), "soft");
  EXPECT_STREQ(settings->properties[1].value.Text(), "3");
  ASSERT_EQ(settings->textures.Count(), 3u);
  EXPECT_EQ(settings->textures[0].type, 1);
  EXPECT_STREQ(settings->textures[0].name.Text(), "paint") << "Name over Bitmap";
  // The first texture has no Amount, so its value is 1.
  EXPECT_EQ(settings->textures[0].value, 1.0f);
  EXPECT_EQ(settings->textures[1].type, 9);
  // Without a Name the Bitmap text becomes the texture's name.
  EXPECT_STREQ(settings->textures[1].name.Text(), "sky");
  EXPECT_EQ(settings->textures[1].value, 0.3f);
  // An unknown kind keeps its entry, marked -1, so the textures after it would not move up.
  EXPECT_EQ(settings->textures[2].type, -1);
}

}  // namespace
