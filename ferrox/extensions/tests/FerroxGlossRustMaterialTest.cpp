// The gloss-rust material: which pass draws a chunk by its rust age and the reflection amount,
// the stage constants and the highlight while drawing, batches, routing and new chunks.
#include "FerroxMaterialTesting.h"

#include "FerroxGlossRustMaterial.h"
#include "FerroxGlossRustMaterialPlugin.h"
#include "FerroxRustAge.h"
#include "brov/gfx/AlphaBlendCache.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/MaterialChunkCache.h"

namespace {

using namespace Brov;
using namespace Brov::PluginTesting;

struct GlossRustFixture {
  GlossRustFixture() {
    material = Make<FerroxGlossRustMaterial>(k, "tglossrust");
    EXPECT_NE(material, nullptr);
    material->SetAmbientColor(Color(0.5f, 1.0f, 0.25f, 1.0f));
    material->SetSpecularColor(Color(0.8f, 0.4f, 0.2f, 1.0f));
    k.display->SetAmbientColor(Color(0.2f, 0.3f, 0.4f, 1.0f));
    light.diffuse = Color(0.5f, 0.5f, 0.5f, 1.0f);
    lights.Add(&light);
  }
  ~GlossRustFixture() {
    for (GeometryChunk* c : chunks) c->Release();
    if (material) material->Release();
  }
  GeometryChunk* Chunk(float rustAge) {
    GeometryChunk* c = material->CreateGeometryChunk(3, 1, 3, 0, Material::GT_TRIANGLE_LIST, nullptr);
    EXPECT_NE(c, nullptr);
    c->ResolveVertexType(k.display);  // as a mesh's loading prepares it
    c->SetChunkProperty(kFerroxRustAge, rustAge);
    chunks.push_back(c);
    return c;
  }
  uint32_t Draws() const {
    return k.display->CountOf(DisplayCallKind::DrawStatic) + k.display->CountOf(DisplayCallKind::DrawDynamic);
  }

  Held<FerroxGlossRustMaterialPlugin> plugin{"tglossrust"};
  Kernel k;
  FerroxGlossRustMaterial* material = nullptr;
  DisplayLight light{DLIGHT_DIRECTIONAL};
  Material::LightArray lights;
  std::vector<GeometryChunk*> chunks;
};

TEST(FerroxGlossRustMaterial, RustAgeAndAmountChooseThePass) {
  // Rust colour at an age: (display ambient + light diffuse, clamped) x material ambient:
  // (0.7, 0.8, 0.9) x (0.5, 1, 0.25) = (0.35, 0.8, 0.225).
  struct Case {
    float age, amount;
    bool gloss;             // the reflection pass drew it
    Color constant;         // both stages' constant after the drawing
    float specularScale;    // of the specular colour while drawing
  } cases[] = {
      {0.0f, 1.0f, true, Color(1.0f, 1.0f, 1.0f, 1.0f), 1.0f},
      {0.25f, 0.5f, true, Color(0.25f, 0.25f, 0.25f, 0.25f), 1.0f},
      {0.75f, 1.0f, false, Color(0.35f, 0.8f, 0.225f, 0.5f), 0.75f},
      {0.0f, 0.0f, false, Color(0.35f, 0.8f, 0.225f, 0.0f), 1.0f},
      {1.0f, 1.0f, false, Color(0.35f, 0.8f, 0.225f, 1.0f), 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "age " << c.age << " amount " << c.amount);
    GlossRustFixture f;
    ASSERT_TRUE(f.material);
    auto* sky = new TestTexture("sky", true);
    ASSERT_EQ(f.material->SetTexture(9, Hold(sky), c.amount).Code(), 0u);
    GeometryChunk* chunk = f.Chunk(c.age);
    f.k.display->ClearCalls();
    f.material->RenderChunk(f.k.display, nullptr, chunk, &f.lights, nullptr, -1);

    EXPECT_EQ(f.Draws(), 1u);
    ExpectColour(f.k.display->GetStageConstant(0), c.constant.r, c.constant.g, c.constant.b, c.constant.a);
    ExpectColour(f.k.display->GetStageConstant(1), c.constant.r, c.constant.g, c.constant.b, c.constant.a);
    // The display's material at the draw: ambient white, the highlight dimmed past age 0.5.
    ExpectColour(f.k.display->GetMaterial().ambient, 1.0f, 1.0f, 1.0f, 1.0f);
    ExpectColour(f.k.display->GetMaterial().specular, 0.8f * c.specularScale, 0.4f * c.specularScale,
                 0.2f * c.specularScale, 1.0f);
    // Both colours are the material's own again afterwards.
    ExpectColour(f.material->GetDisplayMaterial().ambient, 0.5f, 1.0f, 0.25f, 1.0f);
    ExpectColour(f.material->GetDisplayMaterial().specular, 0.8f, 0.4f, 0.2f, 1.0f);
    // The reflection is bound to stage 1; the gloss pass alone touches stage 1's transform.
    EXPECT_EQ(sky->selected, std::vector<int>{1});
    EXPECT_EQ(f.k.display->CountOf(DisplayCallKind::ResetTextureMatrix), c.gloss ? 1u : 0u);
    EXPECT_EQ(f.k.display->CountOf(DisplayCallKind::SetCombinerSetup), 2u);
    // Stages 1 and 0 are cleared at the end.
    EXPECT_EQ(f.k.display->GetInstalledSetup(0), nullptr);
    EXPECT_EQ(f.k.display->GetInstalledSetup(1), nullptr);

    // A range the blend cache sorted apart is drawn the same way.
    const uint16_t range[3] = {0, 1, 2};
    f.k.display->SetTextureCombinerConstant(0, Color(9.0f, 9.0f, 9.0f, 9.0f));
    f.material->RenderPrimitives(f.k.display, nullptr, chunk, &f.lights, nullptr, 0, range, 3, DPRIM_TRIANGLE_LIST, -1);
    EXPECT_EQ(f.Draws(), 2u);
    ExpectColour(f.k.display->GetStageConstant(0), c.constant.r, c.constant.g, c.constant.b, c.constant.a);
  }
}

TEST(FerroxGlossRustMaterial, BatchesDrawEveryChunkInOnePass) {
  struct Case {
    const char* what;
    float amount;
    float ages[3];
    uint32_t draws;
    float lastConstantAlpha;  // stage 0's constant after the batch
  } cases[] = {
      // Gloss 1.0 for all: no rust pass.
      {"new metal", 1.0f, {0.0f, 0.0f, 0.0f}, 3, 1.0f},
      // No reflection: all three young chunks fail the gloss test and are drawn as rust.
      {"no reflection", 0.0f, {0.0f, 0.1f, 0.2f}, 3, 0.0f},
      // One of each: gloss for the new, rust for the old (alpha (0.75 - 0.5) x 2).
      {"mixed", 1.0f, {0.0f, 0.75f, 0.9f}, 3, 0.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GlossRustFixture f;
    ASSERT_TRUE(f.material);
    ASSERT_EQ(f.material->SetTexture(9, Hold(new TestTexture("sky", true)), c.amount).Code(), 0u);
    GeometryChunk* batch[3] = {f.Chunk(c.ages[0]), f.Chunk(c.ages[1]), f.Chunk(c.ages[2])};
    const Material::LightArray* lights[3] = {&f.lights, &f.lights, &f.lights};
    f.k.display->ClearCalls();
    f.material->RenderNumChunks(f.k.display, nullptr, batch, lights, nullptr, 3, -1);
    EXPECT_EQ(f.Draws(), c.draws);
    EXPECT_FLOAT_EQ(f.k.display->GetStageConstant(0).a, c.lastConstantAlpha);
    ExpectColour(f.material->GetDisplayMaterial().ambient, 0.5f, 1.0f, 0.25f, 1.0f);
    ExpectColour(f.material->GetDisplayMaterial().specular, 0.8f, 0.4f, 0.2f, 1.0f);
  }
}

TEST(FerroxGlossRustMaterial, NothingIsDrawnWithoutAReflectionTexture) {
  Held<FerroxGlossRustMaterialPlugin> plugin("tglossrust");
  Kernel k;
  // Without a manager the material has no texture manager, so no default reflection.
  Material* made = plugin->CreateMaterial(nullptr, k.kernel);
  auto* m = dynamic_cast<FerroxGlossRustMaterial*>(made);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->GetTexture(9), nullptr);
  GeometryChunk* chunk = m->CreateGeometryChunk(3, 1, 3, 0, Material::GT_TRIANGLE_LIST, nullptr);
  ASSERT_NE(chunk, nullptr);
  k.display->ClearCalls();
  m->RenderChunk(k.display, nullptr, chunk, nullptr, nullptr, -1);
  GeometryChunk* batch[1] = {chunk};
  m->RenderNumChunks(k.display, nullptr, batch, nullptr, nullptr, 1, -1);
  EXPECT_TRUE(k.display->GetCalls().empty());
  chunk->Release();
  m->Release();
}

TEST(FerroxGlossRustMaterial, OpacityRoutesAndNewChunksHaveNoRust) {
  GlossRustFixture f;
  ASSERT_TRUE(f.material);
  EXPECT_STREQ(f.material->GetTypeName()->Text(), "tglossrust");
  GeometryChunk* chunk = f.material->CreateGeometryChunk(3, 1, 3, 0, Material::GT_TRIANGLE_LIST, nullptr);
  ASSERT_NE(chunk, nullptr);
  f.chunks.push_back(chunk);
  float age = -1.0f;
  ASSERT_TRUE(chunk->GetChunkProperty(kFerroxRustAge, age));
  EXPECT_EQ(age, 0.0f);
  EXPECT_NE(chunk->GetFlags() & GeometryChunk::kVertexPrivateCopy, 0u) << "marked for a copy per instance";
  EXPECT_TRUE(chunk->GetVertexDataShared(0, 0));

  Matrix4 world;
  world.SetIdentity();
  struct Case {
    float materialOpacity, chunkOpacity;
    bool blended;
  } cases[] = {{1.0f, 1.0f, false}, {0.999f, 1.0f, true}, {1.0f, 0.5f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.materialOpacity * c.chunkOpacity);
    f.material->SetOpacity(c.materialOpacity);
    chunk->SetOpacity(f.k.display, c.chunkOpacity);
    f.material->GetChunkCache()->Reset();
    f.material->GetAlphaBlendCache()->Reset();
    f.material->CacheChunk(f.k.display, nullptr, chunk, nullptr, &world);
    EXPECT_EQ(f.material->GetChunkCache()->GetBatchCount(), c.blended ? 0 : 1);
    int filed = 0;
    const AlphaBlendCache* blend = f.material->GetAlphaBlendCache();
    for (int i = 0; i < blend->GetTreeCount(); ++i) filed += blend->GetEntryCount(i);
    EXPECT_EQ(filed, c.blended ? 1 : 0);
  }
}

}  // namespace
