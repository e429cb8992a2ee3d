// Where older-layout meshes are skinned and the hints their chunks are made with.
#include "brov/model/OldMeshChunkHint.h"

#include <gtest/gtest.h>

using Brov::GeometryChunkCreateHint;
using Brov::GeometryFlags;
using Brov::OldMeshChunkHint;

// With false as the first argument the limit is 25. With true it follows the second argument: 10
// and 20 give 0 instead of wrapping below zero, and 2048 gives 84, far less than the 533 that
// growth in proportion to 96 and 25 would give.
TEST(OldMeshChunkHint, MatrixLimit) {
  EXPECT_EQ(OldMeshChunkHint::MatrixLimit(false, 96), 25u);
  EXPECT_EQ(OldMeshChunkHint::MatrixLimit(true, 10), 0u);
  EXPECT_EQ(OldMeshChunkHint::MatrixLimit(true, 20), 0u);
  EXPECT_EQ(OldMeshChunkHint::MatrixLimit(true, 96), 25u);
  EXPECT_EQ(OldMeshChunkHint::MatrixLimit(true, 2048), 84u);
}

TEST(OldMeshChunkHint, WhereTheMeshIsSkinned) {
  GeometryFlags none;
  GeometryFlags forced;
  forced.softwareAnimation = 1;
  forced.softwareAnimationSet = 1;
  GeometryFlags notSet;
  notSet.softwareAnimation = 1;  // a value that was never set counts as false
  // The first row sits on both upper bounds, 4 weights and 25 matrices of 25, and still passes.
  // The rows that fail each break one condition, so a failure points at the check concerned.
  struct Case {
    const char* what;
    const GeometryFlags& flags;
    uint32_t weights, matrices, limit;
    bool programs, hardware;
  } cases[] = {
      {"all conditions hold", none, 4, 25, 25, true, true},
      {"no weights (an INFO before weights were stored)", none, 0, 0, 25, true, false},
      {"five weights", none, 5, 10, 25, true, false},
      {"30 matrices past 25", none, 4, 30, 25, true, false},
      {"no vertex programs", none, 2, 10, 25, false, false},
      {"software animation asked for", forced, 2, 10, 25, true, false},
      {"software animation not set", notSet, 2, 10, 25, true, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OldMeshChunkHint::HardwareSkinning(c.flags, c.weights, c.matrices, c.limit, c.programs), c.hardware)
        << c.what;
}

TEST(OldMeshChunkHint, Hints) {
  GeometryFlags options;
  // A flag counts only together with its Set partner: dynamicVertex with both gives vertex usage
  // 1, while the index usage stays at the default of 2.
  options.dynamicVertex = 1;
  options.dynamicVertexSet = 1;
  options.dynamicIndex = 0;  // not set: usage 2
  options.softwareLighting = 1;
  options.softwareLightingSet = 1;
  options.hardwareAnimationFloatPrecision = 1;
  options.hardwareAnimationFloatPrecisionSet = 1;
  GeometryFlags none;
  // The option bits can be read by comparing rows. Weighted chunks have 0x02, and skinning on the
  // processor adds 0x04. With the options, both weighted rows gain 0x01, but only the hardware row
  // gains 0x08, for float weights: 0x0B is 0x01 + 0x02 + 0x08, and 0x07 is 0x01 + 0x02 + 0x04.
  struct Case {
    const char* what;
    const GeometryFlags& flags;
    uint32_t weightsPerVertex;
    bool hardware;
    int32_t vertexUsage, indexUsage;
    uint8_t options;
    int32_t weights, bones;
  } cases[] = {
      {"rigid, defaults", none, 0, false, 2, 2, 0x00, 0, 0},
      {"rigid in a hardware-skinned mesh", none, 0, true, 2, 2, 0x00, 0, 0},
      {"processor skinning", none, 3, false, 2, 2, 0x06, 0, 0},
      {"vertex programs, byte weights", none, 3, true, 2, 2, 0x02, 4, 25},
      {"options: usages, lighting, float weights", options, 3, true, 1, 2, 0x0B, 4, 25},
      {"options on the processor: no float weights", options, 3, false, 1, 2, 0x07, 0, 0},
  };
  for (const Case& c : cases) {
    // The 4 and 25 are passed the same for every row. They reach the hint only if the mesh is
    // skinned in hardware and the chunk itself has weights; then the hint says 4, not the chunk's
    // own 3. Otherwise both fields are 0.
    const GeometryChunkCreateHint h = OldMeshChunkHint::Make(c.flags, c.weightsPerVertex, c.hardware, 4, 25, 2);
    EXPECT_EQ(h.vertexUsage, c.vertexUsage) << c.what;
    EXPECT_EQ(h.indexUsage, c.indexUsage) << c.what;
    // Validity, the reserved field and the last argument come out the same in every row, whatever
    // the flags and the weights.
    EXPECT_EQ(h.validity, 3u) << c.what;
    EXPECT_EQ(h.reserved, 0u) << c.what;
    EXPECT_EQ(h.options, c.options) << c.what;
    EXPECT_EQ(h.weights, c.weights) << c.what;
    EXPECT_EQ(h.bones, c.bones) << c.what;
    EXPECT_EQ(h.last, 2) << c.what;
  }
}
