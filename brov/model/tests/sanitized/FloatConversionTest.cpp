// Numbers read from files that become integers, built with the sanitizers and float-cast-
// overflow without recovery: a skin weight that is not a number and a LOD text version far out
// of range must be handled without an undefined conversion.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "FakeMeshMaterialMaker.h"
#include "LodTextWriter.h"
#include "NewMeshFileBuilder.h"
#include "TempFolder.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/VertexElement.h"
#include "brov/model/IndexedMeshDefinition.h"
#include "brov/model/IndexedMeshLODDefinition.h"

using fixtures::NewMeshBlock;
using fixtures::NewMeshFileBuilder;
using fixtures::NewMeshFileOptions;

namespace {

void Write(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

// Weights of three bones on a block skinned by vertex programs, the first bone's all not a
// number: its weight bytes count as 0 and the vertex's bytes still sum to 255.
TEST(FloatConversion, ASkinWeightThatIsNotANumber) {
  testsupport::TempFolder folder("nanweight");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  NewMeshFileOptions o;
  o.bones = {{-1, "bRoot"}, {0, "bArm"}, {1, "bHand"}};
  NewMeshBlock skinned;
  skinned.skinned = true;
  skinned.maxInfluences = 3;
  o.blocks = {skinned};
  o.weights = {{nan, nan, 0.0f, nan}, {0.3f, 0.7f, 0.0f, 0.0f}, {0.2f, 0.0f, 0.0f, 0.5f}};
  const auto bytes = NewMeshFileBuilder::Build(o);
  const std::string path = folder / "nan.im";
  Write(path, std::string(bytes.begin(), bytes.end()));

  Brov::DisplayProfile profile;
  profile.SetCapability(Brov::Display::D_HW_VERTEX_PROCESSING, true);
  Brov::SoftwareDisplay display(profile);
  meshtest::FakeMaker maker;
  Brov::IndexedMeshDefinition::ResetPaletteCapacityForTests();
  Brov::IndexedMeshDefinition d;
  ASSERT_EQ(d.Load(path.c_str()), 0u);
  ASSERT_EQ(d.Prepare(&display, &maker), 0u);
  ASSERT_EQ(d.Finish(), 0u);
  ASSERT_TRUE(d.GetHardwareSkinning());
  const Brov::GeometryChunk& chunk = *d.GetChunks()[0];
  const int32_t offset = chunk.GetItemOffset(Brov::VIT_WEIGHTS4B, 0);
  ASSERT_GE(offset, 0);
  // Vertex 3: bone 0 not a number (0), bone 2 at 0.5 (127): the missing units go to places 0
  // and 1 in turn.
  const auto* data = static_cast<const uint8_t*>(chunk.GetVertexData(0, chunk.GetItemStream(Brov::VIT_WEIGHTS4B, 0)));
  const uint8_t* vertex = data + 3 * size_t(chunk.GetVertexSize(0)) + size_t(offset);
  EXPECT_EQ(vertex[0] + vertex[1], 255);
  EXPECT_EQ(vertex[2], 0);
}

// A LOD text whose version is far beyond any integer is another version, not an undefined
// conversion.
TEST(FloatConversion, ALodTextVersionOutOfRange) {
  testsupport::TempFolder folder("lodversion");
  for (const char* version : {"1.02e14", "2.5e13", "1.00"}) {
    fixtures::LodTextOptions o;
    o.version = version;
    o.meshes = {{"0", "none.im"}};
    Write(folder / "lod.lm.txt", fixtures::WriteLodText(o));
    Brov::SoftwareDisplay display;
    meshtest::FakeMaker maker;
    Brov::IndexedMeshLODDefinition d;
    // Version 1.00 reaches the level file, which is missing.
    EXPECT_EQ(d.LoadText(&display, &maker, (folder / "lod.lm.txt").c_str()),
              std::string(version) == "1.00" ? 3u : 4u)
        << version;
  }
}
