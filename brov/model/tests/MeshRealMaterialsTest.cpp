// A text mesh definition loaded through the maker that a started render kernel installs: its
// material records become the kernel's own materials, which make the chunks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "../../gfx/tests/MaterialTesting.h"
#include "SceneDescriptionGenerator.h"
#include "TempFolder.h"
#include "brov/IndexedMeshTxtDefinition.h"
#include "brov/MeshMaterialMaker.h"
#include "brov/OneTextureMaterial.h"

namespace {

using namespace Brov;

TEST(MeshRealMaterials, TextMeshGetsTheKernelsMaterials) {
  testsupport::TempFolder folder{"realmaterials"};
  ::mkdir((folder / "meshes").c_str(), 0700);
  const std::string path = folder / "meshes/engine.imtxt";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs(fixtures::GenerateSceneDescription(fixtures::SceneDescriptionOptions{}).c_str(), f);
  std::fclose(f);

  EXPECT_EQ(MeshMaterialMaker::Get(), nullptr);
  {
    Testing::StartedKernel k;
    MeshMaterialMaker* maker = MeshMaterialMaker::Get();
    ASSERT_NE(maker, nullptr);
    IndexedMeshTxtDefinition d;
    ASSERT_EQ(d.LoadText(k.display, maker, path.c_str()), 0u);
    ASSERT_EQ(d.GetChunks().Count(), 2u);
    ASSERT_EQ(d.GetChunkMaterials().Count(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
      const Material& m = *d.GetChunkMaterials()[i];
      EXPECT_EQ(m.GetMaterialManager(), k.manager) << i;
      Material* registered = k.manager->FindMaterial(m.GetName());
      EXPECT_EQ(registered, &m) << i;
      if (registered) registered->Release();
    }
    // The textured record is a one-texture material, with the record's opacity.
    const Material& textured = *d.GetChunkMaterials()[1];
    EXPECT_NE(dynamic_cast<const OneTextureMaterial*>(&textured), nullptr);
    EXPECT_EQ(textured.GetOpacity(), 0.875f);

    PString base, decoration;
    maker->SplitDecoratedName(PString("Brick.Wallm.onetex"), base, decoration);
    EXPECT_STREQ(base.Text(), "brick.wall");
    EXPECT_STREQ(decoration.Text(), "onetex");
    Material::TextureList one;
    one.Add(Material::TextureDef{Material::TT_DIFFUSE, PString("brick.bmp"), 1.0f});
    EXPECT_STREQ(maker->VerifyDecoratedName(PString("Brick"), one).Text(), "brickm.onetex");
    EXPECT_STREQ(maker->VerifyDecoratedName(PString("Brickm.gloss"), Material::TextureList()).Text(), "brickm.gloss");
  }
  EXPECT_EQ(MeshMaterialMaker::Get(), nullptr) << "the kernel's maker leaves with it";
}

}  // namespace
