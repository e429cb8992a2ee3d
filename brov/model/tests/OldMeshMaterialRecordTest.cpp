// Stored materials of older-layout meshes turned into material descriptions.
#include "brov/model/OldMeshMaterialRecord.h"

#include <gtest/gtest.h>

#include "brov/model/OldMeshRecords.h"

using Brov::OldMeshMaterial;
using Brov::OldMeshMaterialRecord;

namespace {

// Each colour gets only its three stored components here, so alpha is left for the conversion to
// supply.
OldMeshMaterial Brick(uint32_t version, float shininess) {
  OldMeshMaterial m;
  m.version = version;
  m.name = Brov::PString("brick");
  m.twoSided = true;
  m.opacity = 0.5f;
  // The emissive channels differ from one another, so a swapped channel fails the test, which the
  // uniform ambient colour could not show.
  const float emissive[3] = {0.5f, 1.0f, 0.25f};
  for (int i = 0; i < 3; ++i) {
    m.ambient[i] = 0.1f;
    m.emissive[i] = emissive[i];
  }
  m.shininess = shininess;
  m.textures = {{1, Brov::PString("c:\\art\\brick.tga"), 1.0f}, {8, Brov::PString("bump.tga"), 0.25f}};
  m.properties = {{Brov::PString("RustAge"), Brov::PString("3")}};
  return m;
}

}  // namespace

TEST(OldMeshMaterialRecord, NamesColoursAndTextureFolders) {
  OldMeshMaterialRecord r;
  OldMeshMaterialRecord::FromStored(Brick(103, 20.0f), "local", "walls\\house.im", r);
  // Database, mesh path and material name are joined with stars into one name.
  EXPECT_STREQ(r.name.Text(), "local*walls\\house.im*brick");
  EXPECT_TRUE(r.twoSided);
  EXPECT_FLOAT_EQ(r.opacity, 0.5f);
  EXPECT_FLOAT_EQ(r.displayMaterial.ambient.g, 0.1f);
  EXPECT_FLOAT_EQ(r.displayMaterial.ambient.a, 1.0f);
  // The emissive colour is halved, alpha included.
  EXPECT_FLOAT_EQ(r.displayMaterial.emissive.r, 0.25f);
  EXPECT_FLOAT_EQ(r.displayMaterial.emissive.g, 0.5f);
  EXPECT_FLOAT_EQ(r.displayMaterial.emissive.b, 0.125f);
  EXPECT_FLOAT_EQ(r.displayMaterial.emissive.a, 0.5f);
  EXPECT_FLOAT_EQ(r.displayMaterial.power, 20.0f);
  ASSERT_EQ(r.textures.Count(), 2u);
  EXPECT_EQ(r.textures[0].type, 1);
  // The stored folder is dropped and the mesh's folder put in its place; the bare bump.tga gets
  // that folder too.
  EXPECT_STREQ(r.textures[0].name.Text(), "walls\\brick.tga");
  EXPECT_STREQ(r.textures[1].name.Text(), "walls\\bump.tga");
  EXPECT_FLOAT_EQ(r.textures[1].value, 0.25f);
  ASSERT_EQ(r.properties.size(), 1u);
  EXPECT_STREQ(r.properties[0].value.Text(), "3");

  // Outside a database, and a mesh without a folder.
  OldMeshMaterialRecord::FromStored(Brick(103, 20.0f), nullptr, "house.im", r);
  // A null database still leaves its star. The record is reused from above, so the second call
  // must replace the texture list: appending would leave walls\brick.tga in front.
  EXPECT_STREQ(r.name.Text(), "*house.im*brick");
  EXPECT_STREQ(r.textures[0].name.Text(), "brick.tga");
}

// Version 102 stores a fraction that is scaled by 128, so 0.25 gives 32 and 0.5 gives 64, while
// zero or less falls back to 32. Version 103 stores the power itself, and there 0 stays 0.
TEST(OldMeshMaterialRecord, ShininessByVersion) {
  struct Case {
    uint32_t version;
    float stored;
    float power;
  } cases[] = {{102, 0.25f, 32.0f}, {102, 0.5f, 64.0f}, {102, 0.0f, 32.0f}, {102, -1.0f, 32.0f}, {103, 0.0f, 0.0f}, {103, 7.0f, 7.0f}};
  for (const Case& c : cases) {
    OldMeshMaterialRecord r;
    OldMeshMaterialRecord::FromStored(Brick(c.version, c.stored), "local", "house.im", r);
    EXPECT_FLOAT_EQ(r.displayMaterial.power, c.power) << c.version << " " << c.stored;
  }
}

TEST(OldMeshMaterialRecord, TextureBesideMesh) {
  struct Case {
    const char* texture;
    const char* mesh;
    const char* found;
  } cases[] = {
      {"c:\\art\\brick.tga", "walls\\house.im", "walls\\brick.tga"},
      {"c:/art/brick.tga", "walls/old\\house.im", "walls/old\\brick.tga"},
      {"brick.tga", "house.im", "brick.tga"},
      {"art\\", "walls\\house.im", "walls\\"},
      {nullptr, "walls\\house.im", "walls\\"},
  };
  // A texture path may use either slash. One that ends in a separator, or is null, leaves just the
  // mesh's folder.
  for (const Case& c : cases)
    EXPECT_STREQ(OldMeshMaterialRecord::TextureBesideMesh(c.texture, c.mesh).Text(), c.found) << c.found;
}
