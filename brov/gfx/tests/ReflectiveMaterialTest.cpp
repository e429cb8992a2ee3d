// The reflective and gloss materials: the reflection texture, its stage set-ups, coordinates
// computed here or by the display, the cube-map texture matrix, layouts and programs.
#include <gtest/gtest.h>

#include "MaterialTesting.h"
#include "brov/base/Matrix4.h"
#include "brov/gfx/GeometryChunkNmlTemplate.h"
#include "brov/gfx/GeometryChunkTemplate.h"
#include "brov/gfx/GlossMaterial.h"
#include "brov/gfx/MaterialChunkCache.h"
#include "brov/gfx/ReflectiveMaterial.h"
#include "brov/gfx/VertexProgram.h"

namespace {

using namespace Brov;
using Testing::Hold;
using Testing::StartedKernel;
using Testing::TestTexture;

// Creates the material by type name and checks its class. A wrong type is recorded as a failure
// but still returns null, because the fatal gtest assertions need a void function; callers
// therefore assert the pointer themselves. The caller releases the result. With "gloss" the cast
// succeeds as well, since a gloss material is also a ReflectiveMaterial.
ReflectiveMaterial* MakeReflective(StartedKernel& k, const char* type = "reflect") {
  auto* m = dynamic_cast<ReflectiveMaterial*>(Material::CreateInstance(type, k.manager));
  EXPECT_NE(m, nullptr);
  return m;
}

// Rows first: row i is m[4i .. 4i+3].
Matrix4 FromRows(std::initializer_list<float> values) {
  // The number of values is not checked: give all 16, since fewer leave elements unset here and
  // more would write past the matrix.
  Matrix4 m;
  int i = 0;
  for (float v : values) m.m[i++] = v;
  return m;
}

// A display that keeps every texture matrix it is given.
class MatrixDisplay : public SoftwareDisplay {
 public:
  // The matrix is noted first and then passed on, so that HasTextureMatrix of the base class still
  // tells whether one is set. The reset after a draw adds no entry, which lets the tests count
  // exactly the matrices that were computed.
  void SetTextureMatrix(int stage, const Matrix4& matrix) override {
    matrices.push_back({stage, matrix});
    SoftwareDisplay::SetTextureMatrix(stage, matrix);
  }
  // Pairs of stage and matrix in call order. The matrices are held by value, so they stay readable
  // after the draw that computed them.
  std::vector<std::pair<int, Matrix4>> matrices;
};

// The viewport a test passes stands for a camera with this view transform.
Matrix4 g_view;
// Ignores the viewport and returns the shared matrix, which is what allows a test to pass a
// made-up viewport address. A test sets g_view before it draws.
const Matrix4* TestView(ViewPort*) { return &g_view; }

// Installs TestView for one scope and puts the former source back at its end, also when a fatal
// assertion leaves the test early. The source belongs to the Material class and not to one
// material, so without this it would carry over into later tests.
struct ViewSource {
  ViewSource() : previous(Material::SetViewTransformSource(&TestView)) {}
  ~ViewSource() { Material::SetViewTransformSource(previous); }
  Material::ViewTransformSource previous;
};

// Compares exactly, without a tolerance, which suits matrices of 0, 1 and -1; a negative zero
// counts as equal to zero. A failure names row and column, for example element 6 as "1,2".
void ExpectRows(const Matrix4& m, const Matrix4& expected) {
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], expected.m[i]) << "element " << i / 4 << "," << i % 4;
}

// Texture 1 ends up on stage 0 and texture 9, the reflection, on stage 1. The amount comes in with
// the reflection texture and goes out as the constant of both stages.
TEST(ReflectiveMaterial, ReflectionTextureAmountAndPasses) {
  StartedKernel k;
  ReflectiveMaterial* m = MakeReflective(k);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetNumPasses(), 2u);
  EXPECT_EQ(m->GetCombinerCount(), 2u);
  auto* paint = new TestTexture("paint", nullptr, true);
  auto* sky = new TestTexture("sky", nullptr, true);
  ASSERT_EQ(m->SetTexture(1, Hold(paint), 1.0f).Code(), 0u);
  ASSERT_EQ(m->SetTexture(9, Hold(sky), 0.25f).Code(), 0u);
  EXPECT_EQ(m->GetAmount(), 0.25f);
  // A name that cannot be loaded and an empty reference both answer code 3. Both calls also bring
  // an amount of 1, yet the stage constants below are still 0.25, so a refused texture changes
  // neither the reflection nor its amount.
  EXPECT_EQ(m->SetTexture(9, nullptr, "nowhere", 1.0f).Code(), 3u);
  EXPECT_EQ(m->GetTexture(9), sky) << "the old reflection stays";
  EXPECT_EQ(m->SetTexture(9, AutoReference<Texture>(), 1.0f).Code(), 3u);
  m->SetResourcePriority(7.0f);
  EXPECT_EQ(paint->priority, 7.0f);
  EXPECT_EQ(sky->priority, 7.0f);

  // Drops the calls made so far, so that an empty list afterwards speaks for pass 1 alone.
  k.display->ClearCalls();
  m->Bind(k.display, nullptr, 1);
  m->Unbind(k.display, nullptr, 1);
  EXPECT_TRUE(k.display->GetCalls().empty()) << "pass 1 does nothing";
  // The material reports two passes, but pass 0 does the whole set-up with both textures in one
  // go.
  m->Bind(k.display, nullptr, 0);
  EXPECT_EQ(sky->selected, std::vector<int>{1});
  EXPECT_EQ(paint->selected, std::vector<int>{0});
  for (int stage = 0; stage < 2; ++stage) {
    // The amount fills all four channels, alpha included.
    EXPECT_EQ(k.display->GetStageConstant(stage), Color(0.25f, 0.25f, 0.25f, 0.25f)) << stage;
    EXPECT_NE(k.display->GetInstalledSetup(stage), nullptr) << stage;
  }
  // Both stages must be left without a set-up, or whatever is drawn next would inherit the
  // reflection.
  m->Unbind(k.display, nullptr, 0);
  EXPECT_EQ(k.display->GetInstalledSetup(0), nullptr);
  EXPECT_EQ(k.display->GetInstalledSetup(1), nullptr);
  m->Release();
}

// The coordinates are u = 0.5 + 0.5 * (n . c0) and v = 0.5 - 0.5 * (n . c1), where c0 and c1 are
// the first two columns of the matrix. This maps -1 to 1 onto 0 to 1 with v turned over. A normal
// along z has no share in either column of the identity and lands in the middle, at (0.5, 0.5).
TEST(ReflectiveMaterial, SphereCoordinatesFromNormals) {
  auto* chunk = new GeometryChunkTemplate<PackedVertexPNTT, GeometryChunkSingleStream>(2, 0, 0, 0, 4);
  auto normals = chunk->GetVector3Ptr(VIT_NORMAL, 0);
  normals[0] = Vector3(0.0f, 0.0f, 1.0f);
  normals[1] = Vector3(1.0f, 0.0f, 0.0f);
  // Clears the dirty mark left by filling in the normals; otherwise the check below could not show
  // that computing the coordinates sets it.
  chunk->SetVertexDataDirty(false, 0, -2);
  Matrix4 identity;
  identity.SetIdentity();
  // Reads the normals and writes the second texture coordinate set of the same chunk, so the
  // vertex layout needs both.
  ReflectiveMaterial::SetSphericalTexureCoordinates(chunk, &identity);
  auto coordinates = chunk->GetVector2Ptr(VIT_TEXTURE1, 0);
  EXPECT_EQ(coordinates[0].x, 0.5f);
  EXPECT_EQ(coordinates[0].y, 0.5f);
  EXPECT_EQ(coordinates[1].x, 1.0f);  // 0.5 + 0.5 * 1
  EXPECT_EQ(coordinates[1].y, 0.5f);
  EXPECT_TRUE(chunk->GetVertexDataDirty(0, 0));
  // A quarter turn about z: c0 = (0, 1, 0), c1 = (-1, 0, 0).
  const Matrix4 turn = FromRows({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  // The result is written in place, so the coordinate pointer taken earlier shows the new values.
  // Normal (1, 0, 0) gives n . c0 = 0 and so u = 0.5.
  ReflectiveMaterial::SetSphericalTexureCoordinates(chunk, &turn);
  EXPECT_EQ(coordinates[1].x, 0.5f);
  EXPECT_EQ(coordinates[1].y, 1.0f);  // 0.5 - 0.5 * (1 * -1)
  chunk->Release();
}

// When the display cannot do sphere mapping, the chunk gets a layout with a second coordinate set
// and the material fills it from the normals as part of drawing.
TEST(ReflectiveMaterial, WithoutSphereMappingCoordinatesAreComputedAtEachDraw) {
  DisplayProfile profile;
  // Set before the kernel is started with this profile, because the material takes its mapping
  // from the display's capabilities.
  profile.SetCapability(Display::D_SPHERE_MAPPING, false);
  StartedKernel k(&profile);
  ReflectiveMaterial* m = MakeReflective(k);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->HasSphereMapping());
  GeometryChunk* chunk = m->CreateGeometryChunk(3, 1, 3, 0, Material::GT_TRIANGLE_LIST, nullptr);
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->GetVertexTypeID(0), PackedVertexPNTT::vertexTypeID);
  auto normals = chunk->GetVector3Ptr(VIT_NORMAL, 0);
  auto coordinates = chunk->GetVector2Ptr(VIT_TEXTURE1, 0);
  for (uint32_t i = 0; i < 3; ++i) normals[i] = Vector3(0.0f, 0.0f, 1.0f);
  Matrix4 world;
  world.SetIdentity();
  m->RenderChunk(k.display, nullptr, chunk, nullptr, &world, -1);
  EXPECT_EQ(coordinates[2].x, 0.5f);
  EXPECT_EQ(coordinates[2].y, 0.5f);
  // Only the normal changes, and nothing is marked dirty; the second draw must still pick it up,
  // so the coordinates cannot be kept from the first.
  normals[2] = Vector3(0.0f, -1.0f, 0.0f);
  m->RenderChunk(k.display, nullptr, chunk, nullptr, &world, -1);
  EXPECT_EQ(coordinates[2].x, 0.5f);
  EXPECT_EQ(coordinates[2].y, 1.0f);  // 0.5 - 0.5 * -1
  chunk->Release();
  m->Release();
}

// Two sources of the texture matrix are checked: the view transform when one chunk is drawn, and
// each chunk's world matrix when several are drawn together. Both use only the rotation part,
// transposed, times the fixed matrix M.
TEST(ReflectiveMaterial, CubeMapMatrixFromTheViewAndFromEachChunk) {
  StartedKernel k;
  ViewSource source;
  ReflectiveMaterial* m = MakeReflective(k);
  ASSERT_TRUE(m);
  ASSERT_TRUE(m->HasCubeMapping());
  // The last argument is the texture's dimension; 1 makes it a cube map, which selects the matrix
  // path instead of sphere mapping.
  ASSERT_EQ(m->SetTexture(9, Hold(new TestTexture("cube", nullptr, true, 0, 1)), 1.0f).Code(), 0u);
  // View: a quarter turn with a translation that must not count.
  g_view = FromRows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1});
  GeometryChunk* chunk = m->CreateGeometryChunk(3, 1, 3, 0, Material::GT_TRIANGLE_LIST, nullptr);
  Matrix4 world;
  world.SetIdentity();
  auto* viewPort = reinterpret_cast<ViewPort*>(uintptr_t{0x40});  // stands for a camera
  MatrixDisplay display;
  m->RenderChunk(&display, viewPort, chunk, nullptr, &world, -1);
  // A single chunk takes its matrix from the view alone. The first row of V^T is (0, -1, 0), so
  // the first row of the product is minus the second row of M: (0, 0, 1). The 5, 6, 7 of the view
  // do not appear.
  ASSERT_EQ(display.matrices.size(), 1u);
  EXPECT_EQ(display.matrices[0].first, 1);
  // V^T x M, worked out by hand with M = (-1 0 0 0 / 0 0 -1 0 / 0 1 0 0 / 0 0 0 1).
  ExpectRows(display.matrices[0].second, FromRows({0, 0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}));
  EXPECT_FALSE(display.HasTextureMatrix(1)) << "reset after the draw";

  display.matrices.clear();
  // Carries a translation of 2, 3, 4, which must drop out just as the view's did.
  const Matrix4 tilted = FromRows({1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 2, 3, 4, 1});
  // The same chunk is listed twice, so a difference between the two matrices can only come from
  // the world matrices.
  GeometryChunk* chunks[2] = {chunk, chunk};
  const Material::LightArray* lights[2] = {nullptr, nullptr};
  const Matrix4* worlds[2] = {&world, &tilted};
  m->RenderNumChunks(&display, viewPort, chunks, lights, worlds, 2, -1);
  ASSERT_EQ(display.matrices.size(), 3u) << "from the view, then one per chunk";
  ExpectRows(display.matrices[1].second, m->GetReflectionMatrix());  // identity world: M itself
  // W^T x M: the second row of W^T is (0, 0, -1), which picks minus the third row of M, (0, -1,
  // 0). The quarter turn still held in g_view leaves no trace here.
  ExpectRows(display.matrices[2].second, FromRows({-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}));
  EXPECT_FALSE(display.HasTextureMatrix(1));
  chunk->Release();
  m->Release();
}

// The vertex layout and program are chosen when the chunk is created, from the display's
// capabilities, the dimension of the reflection texture and the hint. Rows without skinning expect
// no program. Weights that are not floats use the PWb4 layouts whatever their number: two weights
// and one weight differ only in the program, anim2b and anim1b.
TEST(ReflectiveMaterial, LayoutsAndProgramsFollowTheMapping) {
  using H = GeometryChunkCreateHint;
  struct Case {
    const char* what;
    bool sphere, cube;
    int dimension;  // of the reflection texture
    uint8_t options;
    int weights;
    VertexTypeID layout;
    const char* program;
  } cases[] = {
      {"sphere, plain", true, true, 0, 0, 0, PackedVertexPNT::vertexTypeID, nullptr},
      {"sphere, coloured", true, true, 0, H::kVertexColours, 0, PackedVertexPCNT::vertexTypeID, nullptr},
      {"computed, plain", false, true, 0, 0, 0, PackedVertexPNTT::vertexTypeID, nullptr},
      {"computed, coloured", false, true, 0, H::kVertexColours, 0, PackedVertexPCTT::vertexTypeID, nullptr},
      {"sphere, float weights", true, true, 0, H::kSkinned | H::kFloatWeights | H::kVertexColours, 3,
       PackedVertexPW3ICT::vertexTypeID, "anim3ColoredTex1sphere2"},
      {"computed, packed", false, false, 0, H::kSkinned, 2, PackedVertexPWb4INTT::vertexTypeID,
       "anim2bBasicLightTex2"},
      {"cube, packed coloured", false, true, 1, H::kSkinned | H::kVertexColours, 1,
       PackedVertexPWb4ICNT::vertexTypeID, "anim1bColoredTex1cube2"},
      {"cube on a sphere display", true, false, 1, H::kSkinned | H::kFloatWeights, 2,
       PackedVertexPW2INT::vertexTypeID, "anim2basicLightTex2"},
      {"computed, float weights", false, false, 0, H::kSkinned | H::kFloatWeights, 4,
       PackedVertexPW4INTT::vertexTypeID, "anim4basicLightTex2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts its own kernel, since the capabilities come with the profile the display is
    // started with.
    DisplayProfile profile;
    profile.SetCapability(Display::D_SPHERE_MAPPING, c.sphere);
    profile.SetCapability(Display::D_CUBE_MAPPING, c.cube);
    StartedKernel k(&profile);
    ReflectiveMaterial* m = MakeReflective(k);
    ASSERT_TRUE(m);
    // Has to come before the chunk is created, because a cube texture leads to another layout and
    // program than a flat one.
    m->SetTexture(9, Hold(new TestTexture("sky", nullptr, true, 0, c.dimension)), 1.0f);
    StandardChunkHint hint;
    hint.options = c.options;
    hint.weights = c.weights;
    hint.bones = 4;
    GeometryChunk* chunk = m->CreateGeometryChunk(3, 1, 3, 0, Material::GT_TRIANGLE_LIST, &hint);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->GetVertexTypeID(0), c.layout);
    VertexProgram* program = chunk->GetVertexProgram(0);
    if (c.program) {
      ASSERT_NE(program, nullptr);
      EXPECT_STREQ(program->GetName().Text(), c.program);
    } else {
      EXPECT_EQ(program, nullptr);
    }
    chunk->Release();
    m->Release();
  }
}

TEST(ReflectiveMaterial, BlendingIsRestoredAfterABlendedDraw) {
  StartedKernel k;
  ReflectiveMaterial* glass = MakeReflective(k);
  ASSERT_TRUE(glass);
  // A double negative: turning "blending off" to false switches blending on.
  glass->SetBlendingOff(false);
  glass->SetBlendFactors(Src::SrcAlpha, Dst::OneMinusSrcAlpha);
  GeometryChunk* chunk = glass->CreateGeometryChunk(3, 1, 3, 0, Material::GT_TRIANGLE_LIST, nullptr);
  Matrix4 world;
  world.SetIdentity();
  glass->RenderChunk(k.display, nullptr, chunk, nullptr, &world, -1);
  EXPECT_FALSE(k.display->GetState().blendOn) << "the next, opaque chunk is drawn without blending";
  // The factors must go back as well as the switch: One and Zero write the source colour
  // unchanged.
  EXPECT_EQ(k.display->GetState().blendSource, Src::One);
  EXPECT_EQ(k.display->GetState().blendDestination, Dst::Zero);
  chunk->Release();
  glass->Release();
}

// The two materials answer the same diffuse texture differently: the gloss material looks only at
// its opacity, while the reflective one also follows the blending of the texture.
TEST(GlossMaterial, RoutesByOpacityOnly) {
  StartedKernel k;
  auto* gloss = dynamic_cast<GlossMaterial*>(MakeReflective(k, "gloss"));
  ASSERT_TRUE(gloss);
  EXPECT_STREQ(gloss->GetTypeName()->Text(), "gloss");
  // The last argument gives the texture the same blended marking as "glass" below. Here it must
  // not matter, and the chunk goes to the ordinary chunk cache.
  ASSERT_EQ(gloss->SetTexture(1, Hold(new TestTexture("glossmap", nullptr, true, 1)), 1.0f).Code(), 0u);
  Matrix4 world;
  world.SetIdentity();
  auto* chunk = new GeometryChunkTemplate<PackedVertexPNT, GeometryChunkSingleStream>(3, 1, 3, 0, 4);
  gloss->CacheChunk(k.display, nullptr, chunk, nullptr, &world);
  EXPECT_EQ(gloss->GetChunkCache()->GetBatchCount(), 1);
  EXPECT_EQ(Testing::BlendEntries(gloss->GetAlphaBlendCache()), 0);
  // Below full opacity the same chunk goes to the blend cache instead.
  gloss->SetOpacity(0.5f);
  gloss->CacheChunk(k.display, nullptr, chunk, nullptr, &world);
  EXPECT_EQ(Testing::BlendEntries(gloss->GetAlphaBlendCache()), 1);
  // Both caches are emptied before the second half, so the single blend entry counted there can
  // only be the reflective material's own.
  gloss->GetChunkCache()->Reset();
  gloss->GetAlphaBlendCache()->Reset();

  // The reflective material sends a blended diffuse texture to the blend cache.
  ReflectiveMaterial* reflective = MakeReflective(k);
  reflective->SetTexture(1, Hold(new TestTexture("glass", nullptr, true, 1)), 1.0f);
  reflective->CacheChunk(k.display, nullptr, chunk, nullptr, &world);
  EXPECT_EQ(Testing::BlendEntries(reflective->GetAlphaBlendCache()), 1);
  reflective->GetAlphaBlendCache()->Reset();

  // The clone keeps the derived class and is a separate object with its own reference to release.
  // Equality also tells the two classes apart.
  Material* copy = gloss->Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(dynamic_cast<GlossMaterial*>(copy), nullptr);
  EXPECT_TRUE(gloss->IsEqual(*copy));
  EXPECT_FALSE(reflective->IsEqual(*copy));
  copy->Release();
  reflective->Release();
  chunk->Release();
  gloss->Release();
}

}  // namespace
