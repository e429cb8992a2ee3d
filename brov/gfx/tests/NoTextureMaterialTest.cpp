// The untextured material ("notex") and the null material of meshes without a manager.
#include <gtest/gtest.h>

#include <string>

#include "MaterialTesting.h"
#include "brov/base/Matrix4.h"
#include "brov/gfx/GeometryChunkNmlTemplate.h"
#include "brov/gfx/GeometryChunkTemplate.h"
#include "brov/gfx/MaterialChunkCache.h"
#include "brov/gfx/NoTextureMaterial.h"
#include "brov/gfx/NullMaterial.h"
#include "brov/gfx/VertexProgram.h"

namespace {

using namespace Brov;
using Testing::Kinds;
using Testing::StartedKernel;

NoTextureMaterial* MakeNoTexture(StartedKernel& k) {
  Material* m = Material::CreateInstance("notex", k.manager);
  auto* notex = dynamic_cast<NoTextureMaterial*>(m);
  EXPECT_NE(notex, nullptr);
  return notex;
}

TEST(NoTextureMaterial, StateTurnsTexturingOffAndRestoresBlending) {
  StartedKernel k;
  NoTextureMaterial* m = MakeNoTexture(k);
  ASSERT_TRUE(m);
  ASSERT_NE(m->GetCombiner(), nullptr) << "the plugin's set-up";
  m->SetTwoSided(true);
  m->SetBlendingOff(false);
  m->SetBlendFactors(Src::SrcAlpha, Dst::OneMinusSrcAlpha);
  k.display->ClearCalls();
  m->Bind(k.display, nullptr, 0);
  EXPECT_FALSE(k.display->GetTexturing());
  EXPECT_TRUE(k.display->GetState().blendOn);
  ASSERT_NE(k.display->GetInstalledSetup(0), nullptr);
  EXPECT_EQ(Kinds(*k.display), (std::vector<DisplayCallKind>{DisplayCallKind::Cull, DisplayCallKind::BlendFunction,
                                                              DisplayCallKind::BlendEnable,
                                                              DisplayCallKind::SetCombinerSetup}));
  k.display->ClearCalls();
  m->Unbind(k.display, nullptr, 0);
  EXPECT_TRUE(k.display->GetTexturing());
  EXPECT_FALSE(k.display->GetState().blendOn);
  EXPECT_EQ(k.display->GetState().blendSource, Src::One);
  EXPECT_EQ(k.display->GetInstalledSetup(0), nullptr);
  EXPECT_EQ(Kinds(*k.display), (std::vector<DisplayCallKind>{DisplayCallKind::Cull, DisplayCallKind::BlendEnable,
                                                              DisplayCallKind::BlendFunction,
                                                              DisplayCallKind::ClearCombinerSetup}));
  k.display->ClearCalls();
  m->Bind(k.display, nullptr, 1);
  EXPECT_TRUE(k.display->GetCalls().empty()) << "one pass only";
  m->Release();
}

TEST(NoTextureMaterial, ChunksInUntexturedLayouts) {
  StartedKernel k;
  NoTextureMaterial* m = MakeNoTexture(k);
  ASSERT_TRUE(m);
  using H = GeometryChunkCreateHint;
  struct Case {
    uint8_t options;
    int weights;
    int bones;
    VertexTypeID layout;  // 0: no chunk
    bool nml;
    const char* program;
    const char* table;
  } cases[] = {
      {0, 0, 0, PackedVertexPN::vertexTypeID, false, nullptr, nullptr},
      {H::kVertexColours, 0, 0, PackedVertexPC::vertexTypeID, true, nullptr, nullptr},
      {H::kSkinned | H::kProcessorSkinning, 2, 10, PackedVertexPN::vertexTypeID, false, nullptr, nullptr},
      {H::kSkinned, 4, 2, PackedVertexPWb4IN::vertexTypeID, false, "anim4bBasicLight", "c[25]"},
      {H::kSkinned | H::kVertexColours, 1, 10, PackedVertexPWb4IC::vertexTypeID, true, "anim1bColored", "c[49]"},
      {H::kSkinned | H::kFloatWeights, 3, 1, PackedVertexPW3IN::vertexTypeID, false, "anim3basicLight", "c[22]"},
      {H::kSkinned | H::kFloatWeights | H::kVertexColours, 2, 0, PackedVertexPW2IC::vertexTypeID, true,
       "anim2Colored", "c[19]"},
      {H::kSkinned | H::kFloatWeights, 5, 1, 0, false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    StandardChunkHint hint;
    hint.options = c.options;
    hint.weights = c.weights;
    hint.bones = c.bones;
    GeometryChunk* chunk = m->CreateGeometryChunk(3, 1, 3, 1, Material::GT_TRIANGLE_LIST, &hint);
    SCOPED_TRACE(int(c.options) * 100 + c.weights);
    if (!c.layout) {
      EXPECT_EQ(chunk, nullptr);
      continue;
    }
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->GetVertexTypeID(0), c.layout);
    EXPECT_EQ(chunk->GetFlags() & GeometryChunk::kPrimitiveMask, uint32_t(GeometryChunk::kTriangleList));
    EXPECT_EQ(chunk->GetVector3Ptr(VIT_NORMAL, 0).IsNull(), false) << "colour layouts keep normals aside";
    VertexProgram* program = chunk->GetVertexProgram(0);
    if (c.program) {
      ASSERT_NE(program, nullptr);
      EXPECT_STREQ(program->GetName().Text(), c.program);
      EXPECT_NE(program->GetCode().find(c.table), std::string::npos) << program->GetCode();
    } else {
      EXPECT_EQ(program, nullptr);
    }
    chunk->Release();
  }
  m->Release();
}

TEST(NoTextureMaterial, RoutesByOpacityOnly) {
  StartedKernel k;
  NoTextureMaterial* m = MakeNoTexture(k);
  ASSERT_TRUE(m);
  Matrix4 world;
  world.SetIdentity();
  StandardChunkHint hint;
  hint.options = GeometryChunkCreateHint::kVertexColours;
  GeometryChunk* chunk = m->CreateGeometryChunk(3, 1, 3, 1, Material::GT_TRIANGLE_LIST, &hint);
  ASSERT_TRUE(chunk);
  m->CacheChunk(k.display, nullptr, chunk, nullptr, &world);
  EXPECT_EQ(m->GetChunkCache()->GetChunkCount(0), 1) << "vertex colours do not make a chunk blended";
  EXPECT_EQ(Testing::BlendEntries(m->GetAlphaBlendCache()), 0);
  chunk->SetOpacity(k.display, 0.5f);
  m->CacheChunk(k.display, nullptr, chunk, nullptr, &world);
  EXPECT_EQ(Testing::BlendEntries(m->GetAlphaBlendCache()), 1);
  m->GetAlphaBlendCache()->Reset();
  m->GetChunkCache()->Reset();
  chunk->Release();
  m->Release();
}

TEST(NoTextureMaterial, TexturesAreNotSupportedAndCopiesAreEqual) {
  StartedKernel k;
  NoTextureMaterial* m = MakeNoTexture(k);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->SetTexture(1, nullptr, "paint", 1.0f).Code(), 2u);
  EXPECT_EQ(m->SetTexture(1, AutoReference<Texture>(), 1.0f).Code(), 2u);
  EXPECT_EQ(m->DuplicateTexture(1).Code(), 2u);
  EXPECT_EQ(m->GetTexture(1), nullptr);
  EXPECT_EQ(m->IsLoaded().Code(), 0u);
  EXPECT_STREQ(m->GetTypeName()->Text(), "notex");

  m->SetDiffuseColor(Color(0.5f, 0.25f, 0.0f, 1.0f));
  Material* copy = m->Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(m->IsEqual(*copy)) << "a copy carries the settings";
  EXPECT_EQ(copy->GetDisplayMaterial().diffuse, Color(0.5f, 0.25f, 0.0f, 1.0f));
  copy->Release();
  m->Release();
}

TEST(NullMaterial, RecordsTexturesAndDrawsNothing) {
  auto* m = new NullMaterial("billboard");
  EXPECT_STREQ(m->GetTypeName()->Text(), "billboard");
  EXPECT_EQ(m->SetTexture(9, nullptr, "sky", 0.5f).Code(), 0u);
  EXPECT_EQ(m->GetTexture(9), nullptr);
  ASSERT_EQ(m->GetNumTextures(), 1u);
  EXPECT_EQ(m->GetTextureList()[0].type, 9);
  EXPECT_STREQ(m->GetTextureList()[0].name.Text(), "sky");
  EXPECT_EQ(m->GetTextureList()[0].value, 0.5f);
  EXPECT_EQ(m->SetTexture(-1, AutoReference<Texture>(), 1.0f).Code(), 0u);
  EXPECT_EQ(m->GetNumTextures(), 2u);

  StandardChunkHint hint;
  hint.options = GeometryChunkCreateHint::kVertexColours | GeometryChunkCreateHint::kSkinned;
  hint.vertexUsage = 1;
  GeometryChunk* chunk = m->CreateGeometryChunk(3, 1, 3, 1, Material::GT_TRIANGLE_STRIP, &hint);
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->GetVertexTypeID(0), PackedVertexPNT::vertexTypeID);
  EXPECT_TRUE(chunk->GetVertexDataDynamic(0, 0));
  hint.vertexUsage = 2;
  GeometryChunk* plain = m->CreateGeometryChunk(3, 1, 3, 1, Material::GT_TRIANGLE_LIST, &hint);
  EXPECT_FALSE(plain->GetVertexDataDynamic(0, 0));
  plain->Release();

  SoftwareDisplay display;
  Matrix4 world;
  world.SetIdentity();
  GeometryChunk* chunks[1] = {chunk};
  const Material::LightArray* lights[1] = {nullptr};
  const Matrix4* worlds[1] = {&world};
  m->Bind(&display, nullptr, 0);
  m->RenderChunk(&display, nullptr, chunk, nullptr, &world, -1);
  m->RenderNumChunks(&display, nullptr, chunks, lights, worlds, 1, -1);
  m->Unbind(&display, nullptr, 0);
  EXPECT_TRUE(display.GetCalls().empty());
  chunk->Release();
  m->Release();
}

TEST(NullMaterial, EqualWhenTypeAndSettingsAre) {
  auto* a = new NullMaterial("billboard");
  auto* b = new NullMaterial("billboard");
  auto* c = new NullMaterial("tribillboard");
  EXPECT_TRUE(a->IsEqual(*b));
  EXPECT_FALSE(a->IsEqual(*c));
  b->SetOpacity(0.5f);
  EXPECT_FALSE(a->IsEqual(*b));
  Material* copy = b->Clone();
  EXPECT_TRUE(b->IsEqual(*copy));
  copy->Release();
  a->Release();
  b->Release();
  c->Release();
}

}  // namespace
