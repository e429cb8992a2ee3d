// The bump-gloss material: the gloss or rust branch a chunk's rust age takes, the values each
// hands its pixel programs, the blend state around the spot passes, its chunks, textures and
// cache.
#include "FerroxBumpGlossMaterial.h"

#include <gtest/gtest.h>

#include "BumpTesting.h"
#include "brov/gfx/AlphaBlendCache.h"
#include "brov/gfx/GeometryChunk.h"

namespace {

using namespace Brov;
using namespace FerroxTesting;

struct GlossFixture {
  GlossFixture() {
    gloss = k.Gloss();
    rust = k.Rust();
    material = new FerroxBumpGlossMaterial(nullptr, k.chunkCache, nullptr, nullptr, gloss, rust);
    chunk = material->CreateGeometryChunk(3, 1, 3, 0, Material::GT_TRIANGLE_LIST, nullptr);
    uint16_t* indices = chunk->GetIndexArray();
    indices[0] = 0;
    indices[1] = 1;
    indices[2] = 2;
  }
  ~GlossFixture() {
    chunk->Release();
    material->Release();
  }
  Stage k;
  FerroxBumpMaterial::Programs gloss, rust;
  FerroxBumpGlossMaterial* material;
  GeometryChunk* chunk;
};

TEST(FerroxBumpGlossMaterial, TheRustAgeChoosesTheGlossOrTheRustPrograms) {
  struct Case {
    float age, amount;
    bool gloss;
    std::vector<float> value;  // register 2: "Lerp" or "RustColor"
    float specularScale;
  } cases[] = {
      // (1 - 2r) x amount above 1/255: the gloss programs with Lerp = that value.
      {0.0f, 1.0f, true, {1, 1, 1, 1}, 1.0f},
      {0.25f, 0.8f, true, {0.4f, 0.4f, 0.4f, 0.4f}, 1.0f},
      // At 0.5 nothing is left of the gloss: rust with the saved ambient colour, alpha 1/255.
      {0.5f, 1.0f, false, {0.2f, 0.4f, 0.6f, 1.0f / 255.0f}, 1.0f},
      // Past 0.5 the rust shows by (r - 0.5) x 2 and the specular fades by 1 - (r - 0.5).
      {0.75f, 1.0f, false, {0.2f, 0.4f, 0.6f, 0.5f}, 0.75f},
      // No gloss amount: rust from the start.
      {0.0f, 0.0f, false, {0.2f, 0.4f, 0.6f, 1.0f / 255.0f}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "age " << c.age << ", amount " << c.amount);
    GlossFixture f;
    auto* environment = new BumpTestTexture("sky.tga", true);
    f.material->SetTexture(9, Hold(environment), c.amount);
    EXPECT_EQ(f.material->GetGlossAmount(), c.amount);
    ASSERT_TRUE(f.chunk->SetChunkProperty(FerroxBumpGlossMaterial::RustAgeName(), c.age));
    f.material->SetSpecularColor(Color(0.8f, 0.4f, 0.2f, 1.0f));
    f.k.display.SetAmbientColor(Color(0.2f, 0.4f, 0.6f, 1.0f));
    TestLight sun(DLIGHT_DIRECTIONAL, Vector3(0, 0, 1));
    sun.SetSpecular(Color(1, 1, 1, 1));
    TestLight lamp(DLIGHT_SPOT, Vector3(0, 0, 1));
    lamp.SetSpecular(Color(0.5f, 0.5f, 0.5f, 1));
    lamp.range = 10.0f;
    Material::LightArray lights;
    lights.Add(&sun);
    lights.Add(&lamp);
    const Matrix4 world = Identity();
    CameraView camera(Identity());

    f.material->RenderChunk(&f.k.display, SomeViewPort(), f.chunk, &lights, &world, -1);
    const FerroxBumpMaterial::Programs& used = c.gloss ? f.gloss : f.rust;
    ASSERT_EQ(f.k.display.draws.size(), 2u);
    const DrawSnapshot& ambientPass = f.k.display.draws[0];
    const DrawSnapshot& spotPass = f.k.display.draws[1];
    EXPECT_EQ(ambientPass.vertex, used.parallelVertex);
    EXPECT_EQ(ambientPass.pixel, used.parallelPixel);
    EXPECT_EQ(spotPass.vertex, used.spotVertex);
    EXPECT_EQ(spotPass.pixel, used.spotPixel);
    ExpectValues(ambientPass.registers[2], c.value, "ambient register 2");
    ExpectValues(spotPass.registers[2], c.value, "spot register 2");
    // The ambient colour is white while drawing: register 1 is the material's white ambient.
    ExpectValues(ambientPass.registers[1], {1, 1, 1, 1}, "register 1");
    const float s = c.specularScale;
    ExpectValues(ambientPass.registers[3], {0.8f * s, 0.4f * s, 0.2f * s, 0.75f}, "ambient register 3");
    ExpectValues(spotPass.registers[3], {0.4f * s, 0.2f * s, 0.1f * s, 0.75f}, "spot register 3");
    EXPECT_TRUE(spotPass.blending);
    EXPECT_EQ(spotPass.source, Src::One);
    EXPECT_EQ(spotPass.destination, Dst::One);
    // Afterwards: the ambient colour and the material's specular are as they were.
    EXPECT_EQ(f.k.display.GetAmbientColor(), Color(0.2f, 0.4f, 0.6f, 1.0f));
    EXPECT_EQ(f.material->GetDisplayMaterial().specular, Color(0.8f, 0.4f, 0.2f, 1.0f));
  }
}

TEST(FerroxBumpGlossMaterial, AnOpaqueDrawAfterTheRustSpotPassIsNotAddedOn) {
  GlossFixture f;
  f.chunk->SetChunkProperty(FerroxBumpGlossMaterial::RustAgeName(), 0.9f);
  TestLight lamp(DLIGHT_SPOT, Vector3(0, 0, 1));
  lamp.range = 10.0f;
  Material::LightArray lights;
  lights.Add(&lamp);
  const Matrix4 world = Identity();
  CameraView camera(Identity());
  f.k.display.SetAlphaBlendFunction(Src::One, Dst::Zero);

  f.material->RenderChunk(&f.k.display, SomeViewPort(), f.chunk, &lights, &world, -1);
  // The next chunk is drawn opaque, by another material of the same kind without a spot light.
  auto* opaque = new FerroxBumpMaterial(nullptr, f.k.chunkCache, nullptr, nullptr, f.k.Bump());
  opaque->RenderChunk(&f.k.display, SomeViewPort(), f.chunk, nullptr, &world, -1);
  opaque->Release();

  ASSERT_EQ(f.k.display.draws.size(), 3u);
  EXPECT_EQ(f.k.display.draws[1].destination, Dst::One);
  const DrawSnapshot& after = f.k.display.draws[2];
  EXPECT_FALSE(after.blending);
  EXPECT_EQ(after.source, Src::One);
  EXPECT_EQ(after.destination, Dst::Zero);
}

TEST(FerroxBumpGlossMaterial, ChunksTexturesAndCaching) {
  GlossFixture f;
  EXPECT_STREQ(f.material->GetTypeName()->Text(), "tbumpgloss");
  // A new chunk is a bump chunk with a rust age of 0.
  float age = -1.0f;
  EXPECT_TRUE(f.chunk->GetChunkProperty(FerroxBumpGlossMaterial::RustAgeName(), age));
  EXPECT_EQ(age, 0.0f);
  EXPECT_EQ(f.chunk->GetVertexSize(0), 44u);
  // It is marked as wanting a private vertex copy per instance, while its data stays shared.
  EXPECT_NE(f.chunk->GetFlags() & GeometryChunk::kVertexPrivateCopy, 0u);
  EXPECT_TRUE(f.chunk->GetVertexDataShared(0, 0));

  // Texture 9 is the gloss texture on stage 3, texture 8 the bump texture on stage 1.
  auto* environment = new BumpTestTexture("sky.tga", false);
  auto* bumps = new BumpTestTexture("bumps.tga", true);
  AutoReference<Texture> heldEnvironment = Hold(environment), heldBumps = Hold(bumps);
  EXPECT_EQ(f.material->SetTexture(9, AutoReference<Texture>(), 0.5f).Code(), Material::RES_TEX_NOT_FOUND);
  EXPECT_EQ(f.material->GetGlossAmount(), 0.0f);
  EXPECT_EQ(f.material->SetTexture(9, heldEnvironment, 0.5f).Code(), Material::RES_OK);
  EXPECT_EQ(f.material->SetTexture(8, heldBumps, 1.0f).Code(), Material::RES_OK);
  EXPECT_EQ(f.material->GetTexture(9), environment);
  EXPECT_EQ(f.material->GetTexture(8), bumps);
  EXPECT_EQ(f.material->IsLoaded().Code(), Material::RES_NOT_LOADED);
  environment->valid = true;
  EXPECT_EQ(f.material->IsLoaded().Code(), f.material->FerroxBumpMaterial::IsLoaded().Code());
  f.material->SetDisplayState(&f.k.display);
  f.material->ClearDisplayState(&f.k.display);
  EXPECT_EQ(environment->selected, (std::vector<int>{3}));
  EXPECT_EQ(bumps->selected, (std::vector<int>{1}));

  // Equal only with the same gloss texture and amount.
  auto* other = new FerroxBumpGlossMaterial(nullptr, f.k.chunkCache, nullptr, nullptr, f.gloss, f.rust);
  other->SetTexture(9, heldEnvironment, 0.25f);
  other->SetTexture(8, heldBumps, 1.0f);
  EXPECT_FALSE(other->IsEqual(*f.material));
  other->SetTexture(9, heldEnvironment, 0.5f);
  EXPECT_TRUE(other->IsEqual(*f.material));
  other->Release();

  // Even a translucent chunk goes to the material chunk cache.
  auto* blend = new AlphaBlendCache();
  auto* translucent = new FerroxBumpGlossMaterial(nullptr, f.k.chunkCache, nullptr, blend, f.gloss, f.rust);
  translucent->SetOpacity(0.5f);
  const Matrix4 world = Identity();
  translucent->CacheChunk(&f.k.display, SomeViewPort(), f.chunk, nullptr, &world);
  ASSERT_EQ(f.k.chunkCache->GetBatchCount(), 1);
  EXPECT_EQ(f.k.chunkCache->GetChunkCount(0), 1);
  EXPECT_EQ(f.k.chunkCache->GetBatchMaterial(0), translucent);
  int filed = 0;
  for (int i = 0; i < blend->GetTreeCount(); ++i) filed += blend->GetEntryCount(i);
  EXPECT_EQ(filed, 0);
  f.k.chunkCache->Reset();
  translucent->Release();
  blend->Release();
}

TEST(FerroxBumpGlossMaterial, ARangeIsDrawnAsAChunkIsAndBatchesChunkByChunk) {
  GlossFixture f;
  TestLight lamp(DLIGHT_SPOT, Vector3(0, 0, 1));
  lamp.range = 10.0f;
  Material::LightArray lights;
  lights.Add(&lamp);
  const Matrix4 world = Identity();
  CameraView camera(Identity());
  const uint16_t indices[] = {2, 1, 0};
  f.material->RenderPrimitives(&f.k.display, SomeViewPort(), f.chunk, &lights, &world, 3, indices, 1,
                               DPRIM_TRIANGLE_LIST, -1);
  EXPECT_EQ(f.k.display.draws.size(), 2u);

  f.k.display.draws.clear();
  GeometryChunk* chunks[] = {f.chunk, f.chunk};
  const Material::LightArray* lightLists[] = {&lights, nullptr};
  const Matrix4* matrices[] = {&world, &world};
  f.material->RenderNumChunks(&f.k.display, SomeViewPort(), chunks, lightLists, matrices, 2, -1);
  // The first chunk's ambient and spot passes, then the second's ambient pass (without a gloss
  // amount, by the rust programs).
  ASSERT_EQ(f.k.display.draws.size(), 3u);
  EXPECT_EQ(f.k.display.draws[1].vertex, f.rust.spotVertex);
  EXPECT_EQ(f.k.display.draws[2].vertex, f.rust.parallelVertex);
  f.material->RenderNumChunks(&f.k.display, nullptr, chunks, lightLists, matrices, 2, -1);
  EXPECT_EQ(f.k.display.draws.size(), 3u);
}

}  // namespace
