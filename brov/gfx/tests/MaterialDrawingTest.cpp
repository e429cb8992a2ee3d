// The material's drawing operations: the base draws nothing, and a derived material receives
// every argument through a base reference.
#include <gtest/gtest.h>

#include "MaterialTesting.h"
#include "RecordingMaterial.h"
#include "brov/base/Matrix4.h"
#include "brov/gfx/SoftwareDisplay.h"

namespace {

using namespace Brov;
using Testing::MaterialCall;
using Testing::PlainMaterial;
using Testing::RecordingMaterial;

// Calls Material's three drawing operations through a const base reference, so the material's own
// type decides what runs. PlainMaterial must leave the display's call list empty, while
// RecordingMaterial must log the arguments it was given. Since neither draws, null or made-up
// pointers can stand in for chunks and view ports. Each test ends its material with Release.
TEST(MaterialDrawing, TheBaseDrawsNothing) {
  SoftwareDisplay display;
  auto* material = new PlainMaterial();
  const Material& base = *material;
  Matrix4 matrix;
  matrix.SetIdentity();
  GeometryChunk* chunks[1] = {nullptr};
  const Material::LightArray* lights[1] = {nullptr};
  const Matrix4* matrices[1] = {&matrix};
  const uint16_t indices[3] = {0, 1, 2};
  base.RenderChunk(&display, nullptr, nullptr, nullptr, &matrix, -1);
  base.RenderNumChunks(&display, nullptr, chunks, lights, matrices, 1, -1);
  base.RenderPrimitives(&display, nullptr, nullptr, nullptr, &matrix, 3, indices, 1, DPRIM_TRIANGLE_LIST, -1);
  EXPECT_TRUE(display.GetCalls().empty());
  material->Release();
}

TEST(MaterialDrawing, ADerivedMaterialGetsEveryArgument) {
  std::vector<MaterialCall> log;
  SoftwareDisplay display;
  auto* material = new RecordingMaterial(&log);
  const Material& base = *material;
  auto* viewPort = reinterpret_cast<ViewPort*>(uintptr_t{0x40});  // passed through, never read
  // The two chunk addresses differ, so chunks that arrive swapped or repeated are noticed.
  auto* chunkA = reinterpret_cast<GeometryChunk*>(uintptr_t{0x80});
  auto* chunkB = reinterpret_cast<GeometryChunk*>(uintptr_t{0xC0});
  Material::LightArray lightsA;
  Matrix4 ma, mb;
  ma.SetIdentity();
  mb.SetIdentity();
  GeometryChunk* chunks[2] = {chunkA, chunkB};
  // The second chunk has no lights: its null must arrive as null in the same position, without
  // shifting the other entries.
  const Material::LightArray* lights[2] = {&lightsA, nullptr};
  const Matrix4* matrices[2] = {&ma, &mb};
  // Six indices make two separate triangles, which is why the call below passes 6 and 2.
  const uint16_t indices[6] = {4, 5, 6, 6, 5, 7};

  base.RenderChunk(&display, viewPort, chunkA, &lightsA, &ma, -1);
  base.RenderNumChunks(&display, viewPort, chunks, lights, matrices, 2, 1);
  base.RenderPrimitives(&display, viewPort, chunkB, nullptr, &mb, 6, indices, 2, DPRIM_TRIANGLE_LIST, 0);

  // The checks below index the log, so a wrong size has to stop the test here.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].kind, MaterialCall::kChunk);
  EXPECT_EQ(log[0].chunks[0], chunkA);
  EXPECT_EQ(log[0].lights[0], &lightsA);
  EXPECT_EQ(log[0].matrices[0], &ma);
  EXPECT_EQ(log[0].pass, -1);
  EXPECT_EQ(log[1].kind, MaterialCall::kNumChunks);
  EXPECT_EQ(log[1].count, 2u);
  EXPECT_EQ(log[1].chunks[1], chunkB);
  EXPECT_EQ(log[1].lights[0], &lightsA);
  EXPECT_EQ(log[1].lights[1], nullptr);
  EXPECT_EQ(log[1].matrices[1], &mb);
  EXPECT_EQ(log[1].pass, 1);
  EXPECT_EQ(log[2].kind, MaterialCall::kPrimitives);
  EXPECT_EQ(log[2].chunks[0], chunkB);
  EXPECT_EQ(log[2].indexCount, 6u);
  EXPECT_EQ(log[2].primitiveCount, 2u);
  EXPECT_EQ(log[2].primitive, DPRIM_TRIANGLE_LIST);
  // This is the last of the six indices, so it shows that the list arrived through to its end.
  EXPECT_EQ(log[2].indices[5], 7);
  // These three values are the same for all the calls, whichever operation was used.
  for (const MaterialCall& call : log) {
    EXPECT_EQ(call.display, &display);
    EXPECT_EQ(call.viewPort, viewPort);
    EXPECT_EQ(call.material, material);
  }
  material->Release();
}

}  // namespace
