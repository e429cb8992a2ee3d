// The bump material: its chunks, its bump texture, and the constants and passes of its
// drawing, worked out by hand for lights, material colours and transforms.
#include "FerroxBumpMaterial.h"

#include <gtest/gtest.h>

#include <cmath>

#include "BumpTesting.h"
#include "brov/gfx/GeometryChunk.h"

namespace {

using namespace Brov;
using namespace FerroxTesting;

struct BumpFixture {
  BumpFixture() {
    programs = k.Bump();
    material = new FerroxBumpMaterial(nullptr, k.chunkCache, nullptr, nullptr, programs);
    chunk = MakeChunk(3);
  }
  ~BumpFixture() {
    for (GeometryChunk* c : chunks) c->Release();
    material->Release();
  }
  // A chunk of one triangle over n vertices.
  GeometryChunk* MakeChunk(uint32_t n) {
    GeometryChunk* c = material->CreateGeometryChunk(n, 1, 3, 0, Material::GT_TRIANGLE_LIST, nullptr);
    uint16_t* indices = c->GetIndexArray();
    indices[0] = 0;
    indices[1] = 1;
    indices[2] = 2;
    chunks.push_back(c);
    return c;
  }
  void Forget() {
    k.display.ClearCalls();
    k.display.draws.clear();
  }
  std::vector<int> DrawnVertexCounts() const {
    std::vector<int> counts;
    for (const DrawSnapshot& d : k.display.draws) counts.push_back(d.vertices);
    for (const DisplayCall& call : k.display.GetCalls()) {
      if (call.kind == DisplayCallKind::DrawStatic || call.kind == DisplayCallKind::DrawDynamic) {
        EXPECT_FALSE(call.refused);
      }
    }
    return counts;
  }

  Stage k;
  FerroxBumpMaterial::Programs programs;
  FerroxBumpMaterial* material;
  GeometryChunk* chunk;
  std::vector<GeometryChunk*> chunks;
};

TEST(FerroxBumpMaterial, WithoutAParallelLightTheAmbientPassTakesTheLightSumAlone) {
  BumpFixture f;
  ASSERT_NE(f.programs.parallelVertex, nullptr);
  ASSERT_NE(f.programs.parallelPixel, nullptr);
  f.material->SetAmbientColor(Color(0.5f, 1.0f, 2.0f, 1.0f));
  f.material->SetEmissiveColor(Color(0.1f, 0.0f, 0.7f, 1.0f));
  f.k.display.SetAmbientColor(Color(0.2f, 0.3f, 0.4f, 1.0f));
  // An ambient light (kind 0) adds its ambient colour; a spot light's does not count.
  TestLight ambient(static_cast<DLightTypes>(0), Vector3(0, 0, 1));
  ambient.SetAmbient(Color(0.1f, 0.1f, 0.1f, 1.0f));
  TestLight spot(DLIGHT_SPOT, Vector3(0, 0, 1));
  spot.SetAmbient(Color(5.0f, 5.0f, 5.0f, 1.0f));
  spot.range = 1.0f;
  Material::LightArray lights;
  lights.Add(&ambient);
  lights.Add(&spot);
  const Matrix4 world = Identity();
  CameraView camera(Identity());

  f.material->RenderChunk(&f.k.display, SomeViewPort(), f.chunk, &lights, &world, -1);
  ASSERT_EQ(f.k.display.draws.size(), 2u);
  const DrawSnapshot& d = f.k.display.draws[0];
  EXPECT_EQ(d.pixel, f.programs.parallelPixel);
  EXPECT_EQ(d.vertex, f.programs.parallelVertex);
  // Light sum (0.3, 0.4, 0.5) x ambient (0.5, 1, 2) + emissive (0.1, 0, 0.7), clamped.
  ExpectValues(d.registers[1], {0.25f, 0.4f, 1.0f, 1.0f}, "register 1");
  ExpectValues(d.registers[0], {0, 0, 0, 0}, "register 0");
  ExpectValues(d.registers[2], {0, 0, 0, 0}, "register 2");
  ExpectValues(d.locals[7], {0, 0, 0, 0}, "local 7");
  ExpectValues(d.locals[13], {0, 0, 0, 0}, "local 13");
  // The spot pass has register 1 of its own.
  ExpectValues(f.k.display.draws[1].registers[1], {0, 0, 0, 1}, "spot register 1");
}

// The chunk turned a quarter about z (object x along view y) and 10 ahead; the camera's view
// transform turns the world a quarter about x (world y along view z) and moves it 5 along z.
// Object space from world space is the view transform followed by the inverse of the chunk's
// matrix.
Matrix4 Turned() {
  Matrix4 m = Identity();
  m.m[0] = 0.0f;
  m.m[1] = 1.0f;
  m.m[4] = -1.0f;
  m.m[5] = 0.0f;
  m.m[14] = 10.0f;
  return m;
}
Matrix4 ViewFiveAhead() {
  Matrix4 m = Identity();
  m.m[5] = 0.0f;
  m.m[6] = 1.0f;
  m.m[9] = -1.0f;
  m.m[10] = 0.0f;
  m.m[14] = 5.0f;
  return m;
}

TEST(FerroxBumpMaterial, TheStrongestParallelLightIsTakenIntoObjectSpace) {
  BumpFixture f;
  f.material->SetDiffuseColor(Color(0.5f, 0.5f, 1.0f, 0.8f));
  f.material->SetSpecularColor(Color(1.0f, 0.5f, 0.25f, 1.0f));
  f.k.display.SetAmbientColor(Color(0.0f, 0.0f, 0.0f, 1.0f));
  TestLight weak(DLIGHT_DIRECTIONAL, Vector3(0, 1, 0));
  weak.SetDiffuse(Color(0.2f, 0.2f, 0.2f, 1.0f));
  weak.SetAmbient(Color(0.1f, 0.0f, 0.0f, 1.0f));
  TestLight strong(DLIGHT_DIRECTIONAL, Vector3(0, 1, 0));
  strong.SetDiffuse(Color(0.8f, 0.6f, 0.4f, 1.0f));
  strong.SetSpecular(Color(1.0f, 1.0f, 1.0f, 1.0f));
  strong.SetAmbient(Color(0.0f, 0.2f, 0.0f, 1.0f));
  Material::LightArray lights;
  lights.Add(&weak);
  lights.Add(&strong);
  const Matrix4 world = Turned();
  CameraView camera(ViewFiveAhead());

  f.material->RenderChunk(&f.k.display, SomeViewPort(), f.chunk, &lights, &world, -1);
  // World y is view z, which is the chunk's z.
  ExpectValues(f.programs.parallelVertex->GetLocalConstant(7), {0, 0, 1, 0}, "local 7");
  // The camera is at the view origin, 10 behind the chunk along its z.
  ExpectValues(f.programs.parallelVertex->GetLocalConstant(13), {0, 0, -10, 1}, "local 13");
  ExpectValues(f.programs.parallelPixel->GetConstantRegister(0), {0.4f, 0.3f, 0.4f, 0.8f}, "register 0");
  ExpectValues(f.programs.parallelPixel->GetConstantRegister(2), {1.0f, 0.5f, 0.25f, 0.75f}, "register 2");
  // Both parallel lights' ambient colours add up; the material ambient is white.
  ExpectValues(f.programs.parallelPixel->GetConstantRegister(1), {0.1f, 0.2f, 0.0f, 1.0f}, "register 1");
  EXPECT_EQ(f.programs.parallelVertex->GetBeginCount(), 1u);
  EXPECT_EQ(f.programs.spotVertex->GetBeginCount(), 0u);
  EXPECT_EQ(f.k.display.GetWorldMatrix().m[14], 10.0f);
  EXPECT_EQ(f.k.display.GetTextureCombinerManager()->GetBound(), nullptr);
}

TEST(FerroxBumpMaterial, OnlyTheStrongerOfTwoSpotLightsAddsAPassBlendedInAndRestored) {
  BumpFixture f;
  f.material->SetDiffuseColor(Color(1.0f, 0.5f, 0.5f, 0.5f));
  TestLight faint(DLIGHT_SPOT, Vector3(0, 0, 1), Vector3(7, 7, 7));
  faint.SetDiffuse(Color(0.1f, 0.1f, 0.1f, 1.0f));
  TestLight bright(DLIGHT_SPOT, Vector3(1, 0, 0), Vector3(1, 0, 0));
  bright.SetDiffuse(Color(0.6f, 0.6f, 0.6f, 1.0f));
  bright.SetSpecular(Color(0.5f, 0.5f, 0.5f, 1.0f));
  bright.spotCutOff = 30.0f;
  bright.range = 50.0f;
  Material::LightArray lights;
  lights.Add(&faint);
  lights.Add(&bright);
  const Matrix4 world = Turned();
  CameraView camera(ViewFiveAhead());
  f.k.display.SetAlphaBlendFunction(Src::DstColor, Dst::Zero);
  f.Forget();

  f.material->RenderChunk(&f.k.display, SomeViewPort(), f.chunk, &lights, &world, -1);
  EXPECT_EQ(f.DrawnVertexCounts().size(), 2u);
  EXPECT_EQ(f.programs.spotVertex->GetBeginCount(), 1u);
  // The light at world (1, 0, 0) is at view (1, 0, 5), and (0, -1, -5) in the chunk; its
  // direction, world and view x, is the chunk's -y.
  ExpectValues(f.programs.spotVertex->GetLocalConstant(5), {0, -1, -5, 1}, "local 5");
  ExpectValues(f.programs.spotVertex->GetLocalConstant(6), {0.8660254f, 0.02f, 0, 0}, "local 6");
  ExpectValues(f.programs.spotVertex->GetLocalConstant(7), {0, -1, 0, 0}, "local 7");
  ExpectValues(f.programs.spotVertex->GetLocalConstant(13), {0, 0, -10, 1}, "local 13");
  ExpectValues(f.programs.spotPixel->GetConstantRegister(0), {0.6f, 0.3f, 0.3f, 0.5f}, "register 0");
  ExpectValues(f.programs.spotPixel->GetConstantRegister(1), {0, 0, 0, 1}, "register 1");
  ExpectValues(f.programs.spotPixel->GetConstantRegister(2), {0.5f, 0.5f, 0.5f, 0.75f}, "register 2");

  // The spot pass draws with blending on and (4, 1); the state before it comes back.
  ASSERT_EQ(f.k.display.draws.size(), 2u);
  const DrawSnapshot& spot = f.k.display.draws[1];
  EXPECT_EQ(spot.vertex, f.programs.spotVertex);
  EXPECT_EQ(spot.pixel, f.programs.spotPixel);
  EXPECT_TRUE(spot.blending);
  EXPECT_EQ(spot.source, Src::SrcAlpha);
  EXPECT_EQ(spot.destination, Dst::One);
  EXPECT_FALSE(f.k.display.draws[0].blending);
  EXPECT_FALSE(f.k.display.GetState().blendOn);
  EXPECT_EQ(f.k.display.GetState().blendSource, Src::DstColor);
  EXPECT_EQ(f.k.display.GetState().blendDestination, Dst::Zero);
}

TEST(FerroxBumpMaterial, ABatchDrawsEveryAmbientPassBeforeTheSpotPasses) {
  BumpFixture f;
  GeometryChunk* lit = f.MakeChunk(4);
  GeometryChunk* plain = f.MakeChunk(5);
  TestLight spot(DLIGHT_SPOT, Vector3(0, 0, 1));
  spot.range = 10.0f;
  Material::LightArray withSpot;
  withSpot.Add(&spot);
  const Matrix4 world = Identity();
  CameraView camera(Identity());
  GeometryChunk* chunks[] = {lit, plain};
  const Material::LightArray* lights[] = {&withSpot, nullptr};
  const Matrix4* matrices[] = {&world, &world};

  f.Forget();
  f.material->RenderNumChunks(&f.k.display, SomeViewPort(), chunks, lights, matrices, 2, -1);
  EXPECT_EQ(f.DrawnVertexCounts(), (std::vector<int>{4, 5, 4}));

  // Without a viewport nothing is drawn, by any of the drawing slots.
  f.Forget();
  f.material->RenderNumChunks(&f.k.display, nullptr, chunks, lights, matrices, 2, -1);
  f.material->RenderChunk(&f.k.display, nullptr, lit, &withSpot, &world, -1);
  const uint16_t indices[] = {0, 1, 2};
  f.material->RenderPrimitives(&f.k.display, nullptr, lit, &withSpot, &world, 3, indices, 1, DPRIM_TRIANGLE_LIST, -1);
  EXPECT_TRUE(f.DrawnVertexCounts().empty());
  // A range is drawn with both passes, from the given indices.
  f.material->RenderPrimitives(&f.k.display, SomeViewPort(), plain, &withSpot, &world, 3, indices, 1,
                               DPRIM_TRIANGLE_LIST, -1);
  EXPECT_EQ(f.DrawnVertexCounts(), (std::vector<int>{5, 5}));
}

TEST(FerroxBumpMaterial, ChunksArePositionNormalTextureTangentSkinnedOnTheProcessorWhenWeighted) {
  BumpFixture f;
  struct Case {
    const char* name;
    bool hint;
    uint32_t validity;
    uint8_t options;
    int vertexUsage, indexUsage;
    bool dynamic, notShared, indexDynamic;
    uint32_t flags;  // of 0x20 (vertex colours) and 0x40 (processor skinned)
  } cases[] = {
      {"no hint", false, 0, 0, 0, 0, false, false, false, 0},
      {"weighted, usage 2", true, 1, GeometryChunkCreateHint::kSkinned, 2, 0, true, true, false, 0x40},
      {"weighted, usage 0", true, 1, GeometryChunkCreateHint::kSkinned, 0, 1, false, true, true, 0x40},
      {"weighted, options not valid", true, 0, GeometryChunkCreateHint::kSkinned, 2, 0, false, false, false, 0},
      {"vertex colours dropped", true, 1, GeometryChunkCreateHint::kVertexColours, 2, 0, false, false, false, 0},
      {"usage 1", true, 1, 0, 1, 0, true, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GeometryChunkCreateHint hint;
    hint.validity = c.validity;
    hint.options = c.options;
    hint.vertexUsage = c.vertexUsage;
    hint.indexUsage = c.indexUsage;
    GeometryChunk* chunk = f.material->CreateGeometryChunk(4, 2, 6, 0, Material::GT_TRIANGLE_STRIP,
                                                           c.hint ? &hint : nullptr);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->GetVertexSize(0), 44u);
    EXPECT_EQ(chunk->GetItemOffset(VIT_ATTRIB3, 0), 32);
    EXPECT_EQ(chunk->GetFlags() & GeometryChunk::kPrimitiveMask, GeometryChunk::kTriangleStrip);
    EXPECT_EQ(chunk->GetFlags() & 0x60u, c.flags);
    EXPECT_EQ(chunk->GetVertexDataDynamic(0, 0), c.dynamic);
    EXPECT_EQ(!chunk->GetVertexDataShared(0, 0), c.notShared);
    EXPECT_EQ(chunk->GetIndexDataDynamic(), c.indexDynamic);
    chunk->Release();
  }
}

TEST(FerroxBumpMaterial, TheBumpTextureIsTextureEightOnStageOne) {
  BumpFixture f;
  EXPECT_STREQ(f.material->GetTypeName()->Text(), "tbumptex");
  EXPECT_EQ(f.material->GetTexture(8), nullptr);  // no texture manager: no shared default
  auto* bump = new BumpTestTexture("bumps.tga", false);
  AutoReference<Texture> held = Hold(bump);
  EXPECT_EQ(f.material->SetTexture(8, AutoReference<Texture>(), 1.0f).Code(), Material::RES_TEX_NOT_FOUND);
  EXPECT_EQ(f.material->GetTexture(8), nullptr);
  EXPECT_EQ(f.material->SetTexture(8, held, 1.0f).Code(), Material::RES_OK);
  EXPECT_EQ(f.material->GetTexture(8), bump);
  EXPECT_EQ(f.material->IsLoaded().Code(), Material::RES_NOT_LOADED);
  bump->valid = true;
  EXPECT_EQ(f.material->IsLoaded().Code(), f.material->OneTextureMaterial::IsLoaded().Code());

  f.material->Activate(1.0f);
  EXPECT_EQ(bump->refreshes, 1);
  f.Forget();
  f.material->SetDisplayState(&f.k.display);
  EXPECT_EQ(bump->selected, (std::vector<int>{1}));
  f.material->ClearDisplayState(&f.k.display);
  bool stageOneOff = false;
  for (const DisplayCall& call : f.k.display.GetCalls())
    stageOneOff |= call.kind == DisplayCallKind::TextureStageOff && call.a == 1;
  EXPECT_TRUE(stageOneOff);

  // Materials differ by their bump texture.
  auto* other = new FerroxBumpMaterial(nullptr, f.k.chunkCache, nullptr, nullptr, f.programs);
  EXPECT_FALSE(other->IsEqual(*f.material));
  other->SetTexture(8, held, 1.0f);
  EXPECT_TRUE(other->IsEqual(*f.material));
  other->Release();
}

}  // namespace
