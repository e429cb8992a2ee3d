// A text mesh definition loaded through the maker that a started render kernel installs: its
// material records become the kernel's own materials, which make the chunks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "../../gfx/tests/MaterialTesting.h"
#include "SceneDescriptionGenerator.h"
#include "TempFolder.h"
#include "brov/gfx/GeometryChunkTemplate.h"
#include "brov/gfx/OneTextureMaterial.h"
#include "brov/model/IndexedMeshTxtDefinition.h"
#include "brov/model/MeshMaterialMaker.h"

namespace {

using namespace Brov;

// The maker is reached through a global that depends on a running kernel, so the test reads it
// three times: null before the kernel starts, set while it runs, null again after the inner block
// has destroyed it.
TEST(MeshRealMaterials, TextMeshGetsTheKernelsMaterials) {
  testsupport::TempFolder folder{"realmaterials"};
  ::mkdir((folder / "meshes").c_str(), 0700);
  const std::string path = folder / "meshes/engine.imtxt";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs(fixtures::GenerateSceneDescription(fixtures::SceneDescriptionOptions{}).c_str(), f);
  // Closing flushes the buffered text to disk; LoadText opens the file by its path and could
  // otherwise see only part of it.
  std::fclose(f);

  EXPECT_EQ(MeshMaterialMaker::Get(), nullptr);
  {
    Testing::StartedKernel k;
    MeshMaterialMaker* maker = MeshMaterialMaker::Get();
    ASSERT_NE(maker, nullptr);
    // Declared after the kernel, so it is destroyed first and lets go of its chunks and materials
    // while the kernel still exists.
    IndexedMeshTxtDefinition d;
    ASSERT_EQ(d.LoadText(k.display, maker, path.c_str()), 0u);
    ASSERT_EQ(d.GetChunks().Count(), 2u);
    ASSERT_EQ(d.GetChunkMaterials().Count(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
      const Material& m = *d.GetChunkMaterials()[i];
      EXPECT_EQ(m.GetMaterialManager(), k.manager) << i;
      // Finding the very same object under its name shows that the loader registered the material
      // instead of making a private one. The lookup hands back a counted reference, which has to
      // be released again.
      Material* registered = k.manager->FindMaterial(m.GetName());
      EXPECT_EQ(registered, &m) << i;
      if (registered) registered->Release();
    }
    // The textured record is a one-texture material, with the record's opacity.
    const Material& textured = *d.GetChunkMaterials()[1];
    EXPECT_NE(dynamic_cast<const OneTextureMaterial*>(&textured), nullptr);
    EXPECT_EQ(textured.GetOpacity(), 0.875f);

    PString base, decoration;
    // The separator is "m.", not the first dot: "Brick.Wallm.onetex" divides into "brick.wall" and
    // "onetex", and the base comes back in lower case.
    maker->SplitDecoratedName(PString("Brick.Wallm.onetex"), base, decoration);
    EXPECT_STREQ(base.Text(), "brick.wall");
    EXPECT_STREQ(decoration.Text(), "onetex");
    Material::TextureList one;
    one.Add(Material::TextureDef{Material::TT_DIFFUSE, PString("brick.bmp"), 1.0f});
    // A bare name gets its decoration from the texture list, here a single diffuse map. The next
    // check passes an empty list, and the decoration already in the name is kept.
    EXPECT_STREQ(maker->VerifyDecoratedName(PString("Brick"), one).Text(), "brickm.onetex");
    EXPECT_STREQ(maker->VerifyDecoratedName(PString("Brickm.gloss"), Material::TextureList()).Text(), "brickm.gloss");
  }
  EXPECT_EQ(MeshMaterialMaker::Get(), nullptr) << "the kernel's maker leaves with it";
}

}  // namespace

namespace {

// A chunk with the items Color0 and Color1 (the second colour kept where the second texture
// set would be), for the colours a text mesh writes into both.
class TwoColourChunk : public GeometryChunkTemplate<PackedVertexPCTT, GeometryChunkSingleStream> {
 public:
  using Base = GeometryChunkTemplate<PackedVertexPCTT, GeometryChunkSingleStream>;
  using Base::Base;
  // Asking for the second colour answers with the place of the second texture set, and asking for
  // that set answers -1, absent. Otherwise the same bytes would be offered under two items, and
  // texture coordinates could overwrite the colour.
  int32_t GetItemOffset(int item, int pass) const override {
    if (item == VIT_TEXTURE1) return -1;
    return Base::GetItemOffset(item == VIT_COLOR1 ? VIT_TEXTURE1 : item, pass);
  }
  // Has to redirect the second colour just as GetItemOffset does, since Colour() combines the
  // stream from here with the offset from there.
  int GetItemStream(int item, int pass) const override {
    return Base::GetItemStream(item == VIT_COLOR1 ? VIT_TEXTURE1 : item, pass);
  }
};

// The kernel's maker in every respect, except that chunks of two colours are made when asked.
class TwoColourMaker : public MeshMaterialMaker {
 public:
  // The wrapped maker is borrowed: it is not deleted here and must outlive this object.
  explicit TwoColourMaker(MeshMaterialMaker* real) : real_(real) {}
  Material* FindOrCreate(const PString& name) override { return real_->FindOrCreate(name); }
  Material* FindOrCreateMaterial(const PString& name, uint32_t& result) override {
    return real_->FindOrCreateMaterial(name, result);
  }
  void SplitDecoratedName(const PString& name, PString& base, PString& decoration) const override {
    real_->SplitDecoratedName(name, base, decoration);
  }
  PString VerifyDecoratedName(const PString& name, const Material::TextureList& textures) const override {
    return real_->VerifyDecoratedName(name, textures);
  }
  PString DefaultDecoration() const override { return real_->DefaultDecoration(); }
  uint32_t SetTexture(Material* m, uint32_t slot, const ResourceDatabase* db, const PString& file, float amount) override {
    return real_->SetTexture(m, slot, db, file, amount);
  }
  void SetCreationType(Material* m, const PString& type) override { real_->SetCreationType(m, type); }
  void SetRequestName(Material* m, const PString& name) override { real_->SetRequestName(m, name); }
  void SetResourcePriority(Material* m, float priority) override { real_->SetResourcePriority(m, priority); }
  void SetTwoSided(Material* m, bool twoSided) override { real_->SetTwoSided(m, twoSided); }
  void SetOpacity(Material* m, float opacity) override { real_->SetOpacity(m, opacity); }
  void AddProperty(Material* m, const PString& name, const PString& value) override {
    real_->AddProperty(m, name, value);
  }
  GeometryChunk* CreateGeometryChunk(Material* m, uint32_t v, uint32_t p, uint32_t i, uint32_t f, uint32_t type,
                                     const GeometryChunkCreateHint& hint) override {
    // Only this call can depart from the kernel's maker. The material, type and hint are ignored
    // for a two-colour chunk, so materials still come from the kernel whatever the flag says.
    if (!twoColours) return real_->CreateGeometryChunk(m, v, p, i, f, type, hint);
    return new TwoColourChunk(v, p, i, f, GeometryChunk::kTriangleList);
  }
  bool twoColours = false;

 private:
  MeshMaterialMaker* real_;
};

// The generated scene without vertex and face colours.
std::string WithoutColours() {
  std::string text = fixtures::GenerateSceneDescription(fixtures::SceneDescriptionOptions{});
  // Each pass removes one entry up to and including its semicolon: for "Diffuse = 1;" at 10 the
  // semicolon is at 21, so 21 + 1 - 10 = 12 characters go. The spaces and equals sign in the
  // search text keep "Type = DiffuseMap;" from matching.
  for (size_t at; (at = text.find("Diffuse = ")) != std::string::npos;) text.erase(at, text.find(';', at) + 1 - at);
  return text;
}

// Reads one packed colour at vertex number times vertex size plus item offset: with 36-byte
// vertices and offset 12, vertex 2 is read at byte 84. The item must be present, because an offset
// of -1 would point outside the vertex. Copying the bytes avoids any demand on alignment.
uint32_t Colour(const GeometryChunk& chunk, int item, uint32_t v) {
  const auto* data = static_cast<const uint8_t*>(chunk.GetVertexData(0, chunk.GetItemStream(item, 0)));
  uint32_t word;
  std::memcpy(&word, data + size_t(v) * chunk.GetVertexSize(0) + chunk.GetItemOffset(item, 0), 4);
  return word;
}

}  // namespace

TEST(MeshRealMaterials, TextMeshWithoutColoursTakesTheDefaultColourAndSecondColourZero) {
  testsupport::TempFolder folder{"realcolours"};
  ::mkdir((folder / "meshes").c_str(), 0700);
  const std::string path = folder / "meshes/engine.imtxt";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs(WithoutColours().c_str(), f);
  std::fclose(f);
  // Lighting in software: the kernel's materials make chunks that carry vertex colours.
  FILE* options = std::fopen((folder / "meshes/engine.mesh.txt").c_str(), "wb");
  ASSERT_NE(options, nullptr);
  // No call names this file; it sits beside the mesh under the same base name and has to be
  // written before LoadText runs.
  std::fputs("version 1.0\nMesh { SoftwareLighting = true; }\n", options);
  std::fclose(options);

  Testing::StartedKernel k;
  // Set before loading, because the loader fills in the colour while it builds the chunks. A value
  // that is neither zero nor white cannot be mistaken for an untouched or ordinary default.
  k.display->SetVertexColor(0xFF405060u);
  {
    IndexedMeshTxtDefinition d;
    ASSERT_EQ(d.LoadText(k.display, MeshMaterialMaker::Get(), path.c_str()), 0u);
    ASSERT_EQ(d.GetChunks().Count(), 2u);
    const GeometryChunk& chunk = *d.GetChunks()[0];
    // Stops the test here if the item is absent, before Colour() would use a negative offset.
    ASSERT_GE(chunk.GetItemOffset(VIT_COLOR0, 0), 0) << "the kernel's material made a chunk without colours";
    for (uint32_t v = 0; v < chunk.GetNumVertices(); ++v) EXPECT_EQ(Colour(chunk, VIT_COLOR0, v), 0xFF405060u) << v;
  }
  {
    // Declared before the definition, so it is still there when the definition is destroyed.
    TwoColourMaker maker(MeshMaterialMaker::Get());
    maker.twoColours = true;
    IndexedMeshTxtDefinition d;
    ASSERT_EQ(d.LoadText(k.display, &maker, path.c_str()), 0u);
    const GeometryChunk& chunk = *d.GetChunks()[1];
    EXPECT_EQ(d.GetChunkMaterials()[1]->GetMaterialManager(), k.manager);
    for (uint32_t v = 0; v < chunk.GetNumVertices(); ++v) {
      EXPECT_EQ(Colour(chunk, VIT_COLOR0, v), 0xFF405060u) << v;
      // The display's colour stands in for the first colour only; a missing second one becomes
      // zero.
      EXPECT_EQ(Colour(chunk, VIT_COLOR1, v), 0u) << v;
    }
  }
}

TEST(MeshRealMaterials, MaterialsOfSeveralTexturesGetTheirDecoration) {
  Testing::StartedKernel k;
  MeshMaterialMaker* maker = MeshMaterialMaker::Get();
  ASSERT_NE(maker, nullptr);
  // The kinds of texture decide, not their number: a diffuse map with type 8 is two entries yet
  // gives "onetex", and 8 with 3 gives "notex". Adding an opacity map to diffuse and reflection
  // changes "reflect" to "gloss".
  struct Case {
    std::vector<int> types;
    const char* name;
  } cases[] = {
      {{Material::TT_DIFFUSE, Material::TT_REFLECT}, "brickm.reflect"},
      {{Material::TT_DIFFUSE, Material::TT_OPACITY, Material::TT_REFLECT}, "brickm.gloss"},
      {{Material::TT_DIFFUSE, 8}, "brickm.onetex"},
      {{8, 3}, "brickm.notex"},
  };
  for (const Case& c : cases) {
    Material::TextureList textures;
    for (int type : c.types) textures.Add(Material::TextureDef{type, PString("brick.bmp"), 1.0f});
    EXPECT_STREQ(maker->VerifyDecoratedName(PString("Brick"), textures).Text(), c.name) << c.name;
  }

  // A text mesh whose material has a diffuse and a reflection map.
  testsupport::TempFolder folder{"realdecor"};
  std::string text = fixtures::GenerateSceneDescription(fixtures::SceneDescriptionOptions{});
  const std::string map = "Texture { Id = 0; Type = DiffuseMap; }";
  // The generated text must contain this record exactly; if it did not, find would return npos and
  // replace would throw. Only the first occurrence is extended.
  text.replace(text.find(map), map.size(), map + " Texture { Id = 0; Type = ReflectMap; }");
  const std::string path = folder / "engine.imtxt";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs(text.c_str(), f);
  std::fclose(f);
  IndexedMeshTxtDefinition d;
  ASSERT_EQ(d.LoadText(k.display, maker, path.c_str()), 0u);
  const std::string name = d.GetMaterials()[0]->name.Text();
  // The asterisks are literal characters of the name, as find knows no wildcards. Searching for a
  // part leaves room for other text around it.
  EXPECT_NE(name.find("*mat0*m.reflect"), std::string::npos) << name;
}
