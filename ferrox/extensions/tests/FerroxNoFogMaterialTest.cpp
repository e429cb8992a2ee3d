// The no-fog material: fog off while it draws and back afterwards, culling, and the blend state
// it sets and restores unless it leaves blending alone.
#include "FerroxNoFogMaterial.h"

#include <gtest/gtest.h>

#include "BumpTesting.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/OneTextureMaterialPlugin.h"

namespace {

using namespace Brov;
using namespace FerroxTesting;

// Runs the four combinations of two-sided and blending off, comparing a snapshot taken at the draw
// with the display's state afterwards. Culling follows only the two-sided flag, and the blend
// state only the other.
TEST(FerroxNoFogMaterial, DrawsWithoutFogAndPutsTheDisplayBack) {
  struct Case {
    bool twoSided, blendingOff;
    int cull;  // while drawing
  } cases[] = {{false, false, DCULL_BACK}, {true, false, DCULL_NONE}, {false, true, DCULL_BACK}, {true, true, DCULL_NONE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "two-sided " << c.twoSided << ", blending off " << c.blendingOff);
    // A new stage for each case, so that one draw and one combiner call can be counted exactly.
    Stage stage;
    SnapshotDisplay& display = stage.display;
    auto* material = new FerroxNoFogMaterial(nullptr, stage.chunkCache, nullptr, nullptr);
    EXPECT_STREQ(material->GetTypeName()->Text(), "nofogtex");
    material->SetTwoSided(c.twoSided);
    material->SetBlendingOff(c.blendingOff);
    // The factors are set in each case; with blending off the draw must still show the display's
    // own DstColor and Zero, so the material's pair was not applied.
    material->SetBlendFactors(Src::SrcAlpha, Dst::OneMinusSrcAlpha);
    void* setup = display.CreateTextureCombinerSetup(OneTextureMaterialPlugin::ColourArgs(),
                                                     OneTextureMaterialPlugin::AlphaArgs());
    material->SetCombiner(setup);
    GeometryChunk* chunk = material->CreateGeometryChunk(3, 1, 3, 0, Material::GT_TRIANGLE_LIST, nullptr);
    ASSERT_NE(chunk, nullptr);
    chunk->ResolveVertexType(&display);
    uint16_t* indices = chunk->GetIndexArray();
    indices[1] = 1;
    indices[2] = 2;
    // The display starts with values that differ from the material's, so both the change and the
    // restoring show. With blending on, the source goes from DstColor to SrcAlpha for the draw and
    // back to DstColor.
    display.SetFogMode(DFOG_LINEAR);
    display.SetAlphaBlendFunction(Src::DstColor, Dst::Zero);
    display.SetAlphaBlendMode(false);
    const Matrix4 world = Identity();

    material->RenderChunk(&display, nullptr, chunk, nullptr, &world, -1);
    ASSERT_EQ(display.draws.size(), 1u);
    const DrawSnapshot& d = display.draws[0];
    EXPECT_EQ(d.fog, DFOG_OFF);
    EXPECT_EQ(d.cull, c.cull);
    EXPECT_EQ(d.blending, !c.blendingOff);
    EXPECT_EQ(d.source, c.blendingOff ? Src::DstColor : Src::SrcAlpha);
    EXPECT_EQ(d.destination, c.blendingOff ? Dst::Zero : Dst::OneMinusSrcAlpha);
    EXPECT_EQ(display.CountOf(DisplayCallKind::SetCombinerSetup), 1u);

    EXPECT_EQ(display.GetFogMode(), DFOG_LINEAR);
    EXPECT_EQ(display.GetDriverCull(), DCULL_BACK);
    EXPECT_FALSE(display.GetState().blendOn);
    EXPECT_EQ(display.GetState().blendSource, Src::DstColor);
    EXPECT_EQ(display.GetState().blendDestination, Dst::Zero);
    EXPECT_EQ(display.GetInstalledSetup(0), nullptr);
    chunk->Release();
    material->Release();
    // The test made the setup and releases it itself, after the material that was given it.
    display.ReleaseTextureCombinerSetup(setup);
  }
}

}  // namespace
