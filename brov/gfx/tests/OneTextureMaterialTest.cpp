// The one-texture material: its texture, routing to the caches, display state and chunks.
#include <gtest/gtest.h>

#include <string>

#include "MaterialTesting.h"
#include "brov/base/Matrix4.h"
#include "brov/gfx/AlphaMaskCache.h"
#include "brov/gfx/GeometryChunkNmlTemplate.h"
#include "brov/gfx/GeometryChunkTemplate.h"
#include "brov/gfx/MaterialChunkCache.h"
#include "brov/gfx/OneTextureMaterial.h"
#include "brov/gfx/VertexProgram.h"

namespace {

using namespace Brov;
using Testing::Hold;
using Testing::StartedKernel;
using Testing::TestTexture;

// Exercises a one-texture material from creation to cloning, reading the results back from
// recorded display calls, the render caches and the chunks it makes. A test usually starts a
// kernel, which supplies the material manager and a display, and gets its material by type name
// through this helper. Textures are test doubles whose loaded state and alpha kind are set by
// hand, so a test can steer how CacheChunk routes a chunk. Binding and drawing are judged by
// clearing the display's call record and then inspecting what was added. What a test creates it
// releases itself, after emptying any cache it filled.
OneTextureMaterial* MakeOneTexture(StartedKernel& k) {
  auto* m = dynamic_cast<OneTextureMaterial*>(Material::CreateInstance(OneTextureMaterial::UNDECORATED_TYPE, k.manager));
  EXPECT_NE(m, nullptr);
  return m;
}

// The result codes separate the outcomes: 0 is accepted, 2 a type this material does not take, 3
// no texture. A failed call does not always leave the old texture in place: a null reference keeps
// it, while a name that cannot be found clears it.
TEST(OneTextureMaterial, SetTextureAnswersAndRecords) {
  StartedKernel k;
  OneTextureMaterial* m = MakeOneTexture(k);
  ASSERT_TRUE(m);
  const Texture* initial = m->GetTexture(1);
  EXPECT_NE(initial, nullptr) << "the shared default texture";
  // Set before the texture arrives, so that the check on paint's priority shows SetTexture handing
  // on a priority the material already had.
  m->SetResourcePriority(3.0f);

  // Type 6 answers 0 like a success, yet neither the texture nor the texture list changes, so the
  // code alone does not prove that a texture was taken.
  EXPECT_EQ(m->SetTexture(6, Hold(new TestTexture("mask", nullptr, true)), 1.0f).Code(), 0u);
  EXPECT_EQ(m->GetTexture(1), initial);
  EXPECT_EQ(m->GetNumTextures(), 0u) << "type 6 changes nothing";
  EXPECT_EQ(m->SetTexture(1, AutoReference<Texture>(), 1.0f).Code(), 3u);
  EXPECT_EQ(m->GetTexture(1), initial);
  EXPECT_EQ(m->SetTexture(2, Hold(new TestTexture("shine", nullptr, true)), 1.0f).Code(), 2u);

  // The plain pointer is kept for later checks and is read after the temporary reference has
  // ended, which relies on the material holding the texture.
  auto* paint = new TestTexture("paint", nullptr, true);
  EXPECT_EQ(m->SetTexture(1, Hold(paint), 0.5f).Code(), 0u);
  EXPECT_EQ(m->GetTexture(1), paint);
  EXPECT_EQ(paint->priority, 3.0f);
  ASSERT_EQ(m->GetNumTextures(), 1u);
  EXPECT_EQ(m->GetTextureList()[0].type, 1);
  EXPECT_STREQ(m->GetTextureList()[0].name.Text(), "paint");
  EXPECT_EQ(m->GetTextureList()[0].value, 0.5f);

  EXPECT_EQ(m->SetTexture(1, nullptr, "nowhere", 1.0f).Code(), 3u);
  EXPECT_EQ(m->GetTexture(1), nullptr) << "an unknown name leaves no texture";
  EXPECT_EQ(m->IsLoaded().Code(), 3u);
  m->Release();
}

// IsLoaded answers 4 for a texture that is present but not valid, against 3 for no texture at all.
// The second call sees the flipped flag without another SetTexture, so the answer must not be
// remembered from the first.
TEST(OneTextureMaterial, IsLoadedFollowsTheTexture) {
  StartedKernel k;
  OneTextureMaterial* m = MakeOneTexture(k);
  ASSERT_TRUE(m);
  auto* paint = new TestTexture("paint", nullptr, false);
  ASSERT_EQ(m->SetTexture(1, Hold(paint), 1.0f).Code(), 0u);
  EXPECT_EQ(m->IsLoaded().Code(), 4u);
  paint->valid = true;
  EXPECT_EQ(m->IsLoaded().Code(), 0u);
  m->Release();
}

// CacheChunk picks exactly one of three caches from the texture's alpha kind and the material's
// opacity. Kind 0 at opacity 1 goes to the chunk cache, kind 2 to the mask cache and kind 1 to the
// blend cache.
TEST(OneTextureMaterial, RoutesByAlphaKindAndOpacity) {
  StartedKernel k;
  Matrix4 world;
  world.SetIdentity();
  auto* chunk = new GeometryChunkTemplate<PackedVertexPNT, GeometryChunkSingleStream>(3, 1, 3, 0, 4);
  // The last column is the kind the material reports afterwards. Half opacity sends an opaque
  // texture to the blend cache but leaves its kind at 0, so opacity does not alter the kind. A
  // texture that is not loaded goes to the chunk cache whatever its alpha, and the kind stays -1,
  // meaning not yet known.
  struct Case {
    const char* what;
    bool valid;
    int alpha;
    float opacity;
    int chunkCache, maskCache, blendCache;
    int kindAfter;
  } cases[] = {
      {"opaque", true, 0, 1.0f, 1, 0, 0, 0},
      {"half opaque", true, 0, 0.5f, 0, 0, 1, 0},
      {"masked", true, 2, 1.0f, 0, 1, 0, 2},
      {"blended", true, 1, 1.0f, 0, 0, 1, 1},
      {"not loaded", false, 1, 1.0f, 1, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new material for each case keeps a kind learnt in one pass from deciding the next.
    OneTextureMaterial* m = MakeOneTexture(k);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->SetTexture(1, Hold(new TestTexture("t", nullptr, c.valid, c.alpha)), 1.0f).Code(), 0u);
    // Opacity has to be set before CacheChunk, since the cache is chosen during that call.
    m->SetOpacity(c.opacity);
    m->CacheChunk(k.display, nullptr, chunk, nullptr, &world);
    EXPECT_EQ(m->GetChunkCache()->GetBatchCount(), c.chunkCache);
    EXPECT_EQ(int(m->GetAlphaMaskCache()->GetCount()), c.maskCache);
    EXPECT_EQ(Testing::BlendEntries(m->GetAlphaBlendCache()), c.blendCache);
    EXPECT_EQ(m->GetAlphaKind(), c.kindAfter);
    // All three are emptied so that nothing queued here can add to the next case's counts or
    // outlast the material and chunk.
    m->GetChunkCache()->Reset();
    m->GetAlphaMaskCache()->Reset();
    m->GetAlphaBlendCache()->Reset();
    m->Release();
  }
  chunk->Release();
}

// The alpha kind takes part in equality, and a material learns it only when it caches a chunk. Two
// materials with the same texture therefore start equal, differ once a has cached, and are equal
// again when b has done the same.
TEST(OneTextureMaterial, MaterialsWithOneTextureDifferWhileOnlyOneKnowsItsKind) {
  StartedKernel k;
  Matrix4 world;
  world.SetIdentity();
  auto texture = Hold(new TestTexture("t", nullptr, true, 0));
  OneTextureMaterial* a = MakeOneTexture(k);
  OneTextureMaterial* b = MakeOneTexture(k);
  ASSERT_TRUE(a && b);
  a->SetTexture(1, texture, 1.0f);
  b->SetTexture(1, texture, 1.0f);
  EXPECT_TRUE(a->IsEqual(*b));
  auto* chunk = new GeometryChunkTemplate<PackedVertexPNT, GeometryChunkSingleStream>(3, 1, 3, 0, 4);
  a->CacheChunk(k.display, nullptr, chunk, nullptr, &world);
  EXPECT_FALSE(a->IsEqual(*b));
  b->CacheChunk(k.display, nullptr, chunk, nullptr, &world);
  EXPECT_TRUE(a->IsEqual(*b));
  a->GetChunkCache()->Reset();
  chunk->Release();
  a->Release();
  b->Release();
}

// Keeps only the cull, blend and combiner calls, in the order they were made. Tests can then
// compare a whole sequence without depending on other calls the display records.
std::vector<DisplayCallKind> StateKinds(const SoftwareDisplay& display) {
  std::vector<DisplayCallKind> kinds;
  for (const DisplayCall& c : display.GetCalls())
    if (c.kind == DisplayCallKind::Cull || c.kind == DisplayCallKind::BlendFunction ||
        c.kind == DisplayCallKind::BlendEnable || c.kind == DisplayCallKind::SetCombinerSetup ||
        c.kind == DisplayCallKind::ClearCombinerSetup)
      kinds.push_back(c.kind);
  return kinds;
}

// Unbind is not a plain mirror of Bind: blending is switched off before the blend function is put
// back, while Bind sets the function before enabling. Both orders are compared exactly, so
// swapping two calls in the material fails here.
TEST(OneTextureMaterial, DisplayStateIsSetAndClearedInOrder) {
  StartedKernel k;
  OneTextureMaterial* m = MakeOneTexture(k);
  ASSERT_TRUE(m);
  auto* paint = new TestTexture("paint", nullptr, true);
  m->SetTexture(1, Hold(paint), 1.0f);
  m->SetTwoSided(true);
  m->SetBlendingOff(false);
  m->SetBlendFactors(Src::SrcAlpha, Dst::OneMinusSrcAlpha);
  using K = DisplayCallKind;
  k.display->ClearCalls();
  m->Bind(k.display, nullptr, 0);
  EXPECT_EQ(StateKinds(*k.display), (std::vector<K>{K::Cull, K::BlendFunction, K::BlendEnable, K::SetCombinerSetup}));
  // The texture is selected once, for stage 0.
  EXPECT_EQ(paint->selected, std::vector<int>{0});
  k.display->ClearCalls();
  m->Unbind(k.display, nullptr, 0);
  EXPECT_EQ(StateKinds(*k.display), (std::vector<K>{K::Cull, K::BlendEnable, K::BlendFunction, K::ClearCombinerSetup}));
  EXPECT_FALSE(k.display->GetState().blendOn);
  EXPECT_EQ(k.display->GetState().blendSource, Src::One);

  // With blending off the material must not touch the display's blend state. The display is set to
  // blend beforehand, so a stray reset in Unbind would show up as blendOn turning false.
  m->SetBlendingOff(true);
  k.display->SetAlphaBlendMode(true);
  // Cleared after SetAlphaBlendMode so that the test's own change is not counted against the
  // material.
  k.display->ClearCalls();
  m->Bind(k.display, nullptr, 0);
  m->Unbind(k.display, nullptr, 0);
  EXPECT_EQ(k.display->CountOf(K::BlendEnable) + k.display->CountOf(K::BlendFunction), 0u);
  EXPECT_TRUE(k.display->GetState().blendOn) << "blending left alone";

  k.display->ClearCalls();
  // A count of 0 with null arrays still sets up and clears the combiner once each, so the setup
  // belongs to the call and not to each chunk.
  m->RenderNumChunks(k.display, nullptr, nullptr, nullptr, nullptr, 0, -1);
  EXPECT_EQ(k.display->CountOf(K::SetCombinerSetup), 1u);
  EXPECT_EQ(k.display->CountOf(K::ClearCombinerSetup), 1u);
  m->Release();
}

TEST(OneTextureMaterial, DrawingAChunkLightsAndDrawsIt) {
  StartedKernel k;
  OneTextureMaterial* m = MakeOneTexture(k);
  ASSERT_TRUE(m);
  GeometryChunk* chunk = m->CreateGeometryChunk(3, 1, 3, 0, Material::GT_TRIANGLE_LIST, nullptr);
  ASSERT_TRUE(chunk);
  chunk->SetVertexType(k.display, PackedVertexPNT::vertexTypeID, 0);
  uint16_t* indices = chunk->GetIndexArray();
  indices[0] = 0, indices[1] = 1, indices[2] = 2;
  Matrix4 world;
  world.SetIdentity();
  // An identity matrix has 0 here, so finding 4 on the display proves that this matrix was passed
  // on.
  world.m[12] = 4.0f;
  k.display->ClearCalls();
  m->RenderChunk(k.display, nullptr, chunk, nullptr, &world, -1);
  EXPECT_EQ(k.display->CountOf(DisplayCallKind::SetMaterial), 1u);
  EXPECT_EQ(k.display->GetWorldMatrix().m[12], 4.0f);
  // The sum accepts either kind of draw but requires exactly one.
  EXPECT_EQ(k.display->CountOf(DisplayCallKind::DrawDynamic) + k.display->CountOf(DisplayCallKind::DrawStatic), 1u);
  chunk->Release();
  m->Release();
}

// Walks chunk hints through to the layout, vertex program and storage flags they produce, then
// repeats a skinned request on a display without vertex programs.
TEST(OneTextureMaterial, ChunksInTexturedLayouts) {
  StartedKernel k;
  OneTextureMaterial* m = MakeOneTexture(k);
  ASSERT_TRUE(m);
  using H = GeometryChunkCreateHint;
  // The constant table in each program grows by three entries per bone on top of 20: 10 bones give
  // c[50], 1 bone c[23] and 0 bones c[20]. Usage 1 gives dynamic data and usage 2 does not, except
  // that processor skinning gets dynamic vertices despite asking for 2, in a layout without
  // weights and with no program. Five weights yield no chunk.
  struct Case {
    const char* what;
    uint8_t options;
    int weights, bones, vertexUsage, indexUsage;
    VertexTypeID layout;  // 0: no chunk
    const char* program;
    const char* table;
    bool dynamic, shared, privateCopy, indexDynamic;
  } cases[] = {
      {"plain", 0, 0, 0, 2, 2, PackedVertexPNT::vertexTypeID, nullptr, nullptr, false, true, false, false},
      {"coloured", H::kVertexColours, 0, 0, 1, 1, PackedVertexPCT::vertexTypeID, nullptr, nullptr, true, false, true,
       true},
      {"2 float weights", H::kSkinned | H::kFloatWeights, 2, 10, 2, 2, PackedVertexPW2INT::vertexTypeID,
       "anim2basicLightTex1", "c[50]", false, true, true, false},
      {"5 float weights", H::kSkinned | H::kFloatWeights, 5, 10, 2, 2, 0, nullptr, nullptr, false, false, false,
       false},
      {"processor skinning", H::kSkinned | H::kFloatWeights | H::kProcessorSkinning, 2, 10, 2, 2,
       PackedVertexPNT::vertexTypeID, nullptr, nullptr, true, false, true, false},
      {"packed with colours", H::kSkinned | H::kVertexColours, 4, 1, 2, 2, PackedVertexPWb4ICT::vertexTypeID,
       "anim4bColoredTex1", "c[23]", false, false, true, false},
      {"float weights with colours", H::kSkinned | H::kFloatWeights | H::kVertexColours, 3, 0, 2, 2,
       PackedVertexPW3ICT::vertexTypeID, "anim3ColoredTex1", "c[20]", false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandardChunkHint hint;
    hint.options = c.options;
    hint.weights = c.weights;
    hint.bones = c.bones;
    hint.vertexUsage = c.vertexUsage;
    hint.indexUsage = c.indexUsage;
    GeometryChunk* chunk = m->CreateGeometryChunk(3, 1, 3, 1, Material::GT_TRIANGLE_FAN, &hint);
    if (!c.layout) {
      EXPECT_EQ(chunk, nullptr);
      continue;
    }
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->GetVertexTypeID(0), c.layout);
    EXPECT_EQ(chunk->GetFlags() & GeometryChunk::kPrimitiveMask, uint32_t(GeometryChunk::kTriangleFan));
    // This also holds for the coloured layouts, whose records have no normal, so there the pointer
    // must lead to storage outside the packed record.
    EXPECT_FALSE(chunk->GetVector3Ptr(VIT_NORMAL, 0).IsNull());
    VertexProgram* program = chunk->GetVertexProgram(0);
    if (c.program) {
      ASSERT_NE(program, nullptr);
      EXPECT_STREQ(program->GetName().Text(), c.program);
      EXPECT_NE(program->GetCode().find(c.table), std::string::npos);
    } else {
      EXPECT_EQ(program, nullptr);
    }
    EXPECT_EQ(chunk->GetVertexDataDynamic(0, 0), c.dynamic);
    EXPECT_EQ(chunk->GetVertexDataShared(0, 0), c.shared);
    EXPECT_EQ((chunk->GetFlags() & GeometryChunk::kVertexPrivateCopy) != 0, c.privateCopy);
    EXPECT_EQ(chunk->GetIndexDataDynamic(), c.indexDynamic);
    // The test holds the only reference, so the single Release below ends the chunk.
    EXPECT_EQ(chunk->GetReferenceCount(), 1);
    chunk->Release();
  }

  DisplayProfile noPrograms;
  noPrograms.vertexProgramsUsable = false;
  // The profile must change before the chunk is requested. The same two float weights gave a
  // weighted layout and a program above; here they fall back to the plain one.
  k.display->SetProfile(noPrograms);
  StandardChunkHint skinned;
  skinned.options = H::kSkinned | H::kFloatWeights;
  skinned.weights = 2;
  GeometryChunk* plain = m->CreateGeometryChunk(3, 1, 3, 1, Material::GT_TRIANGLE_LIST, &skinned);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetVertexTypeID(0), PackedVertexPNT::vertexTypeID) << "no vertex programs on this display";
  plain->Release();
  m->Release();
}

// Usable programs without a manager to supply them are a failure, not a reason to fall back: the
// skinned request returns null, unlike on a display that has no programs.
TEST(OneTextureMaterial, NoChunkWhenTheProgramCannotBeHad) {
  Testing::MaterialPlugins plugins;
  SoftwareDisplay display;  // programs usable, but no program manager started
  // The current display is global and this one lives on the stack, so the previous one is
  // remembered and put back before the test returns.
  Display* previous = Display::GetCurrent();
  Display::SetCurrent(&display);
  Material* m = plugins.oneTexture->CreateMaterial(nullptr, nullptr);
  StandardChunkHint hint;
  hint.options = GeometryChunkCreateHint::kSkinned | GeometryChunkCreateHint::kFloatWeights;
  hint.weights = 2;
  EXPECT_EQ(m->CreateGeometryChunk(3, 1, 3, 1, Material::GT_TRIANGLE_LIST, &hint), nullptr);
  // The weights stay at 2, yet a chunk is made, because without the skinned option they are not
  // used.
  hint.options = 0;
  GeometryChunk* plain = m->CreateGeometryChunk(3, 1, 3, 1, Material::GT_TRIANGLE_LIST, &hint);
  EXPECT_NE(plain, nullptr);
  plain->Release();
  m->Release();
  Display::SetCurrent(previous);
}

TEST(OneTextureMaterial, CloneSharesTheTexture) {
  StartedKernel k;
  OneTextureMaterial* m = MakeOneTexture(k);
  ASSERT_TRUE(m);
  auto* paint = new TestTexture("paint", nullptr, true);
  m->SetTexture(1, Hold(paint), 1.0f);
  m->SetDiffuseColor(Color(0.5f, 0.5f, 0.5f, 1.0f));
  Material* copy = m->Clone();
  ASSERT_NE(copy, nullptr);
  // The same pointer, so cloning shares the texture object and does not copy it.
  EXPECT_EQ(copy->GetTexture(1), paint);
  EXPECT_TRUE(m->IsEqual(*copy));
  EXPECT_EQ(k.manager->FindMaterial(copy->GetName()), copy) << "registered";
  copy->Release();
  copy->Release();
  m->Release();
}

}  // namespace
