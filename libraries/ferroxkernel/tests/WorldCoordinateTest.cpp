/*
 * Exercises positions held as a 16-bit tile pair plus float offsets, where one tile spans 720
 * units in x and y and z has no tile. The tests cover carrying offsets into tiles, comparing and
 * moving positions, snapping to grids, and the stream form, which holds a normalised position.
 */
#include "values/WorldCoordinate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "files/TBuffer.h"

namespace {

TEST(WorldCoordinate, Normalise) {
  // 1500 is 2 * 720 + 60. Just below an edge, 719.95 goes to the next tile as -0.05, yet -0.05
  // itself becomes 719.95 in tile -1, so a normalised offset can be slightly negative.
  struct Case {
    float offset;
    int16_t tile;
    float expected;
  } cases[] = {
      {1500.0f, 2, 60.0f}, {-0.5f, -1, 719.5f}, {-720.0f, -1, 0.0f}, {719.95f, 1, -0.05f}, {-0.05f, -1, 719.95f},
      {0.0f, 0, 0.0f},
  };
  for (const Case& c : cases) {
    WorldCoordinate w(0, 0, c.offset, c.offset, 1.0f);
    w.Normalise();
    EXPECT_TRUE(w.normalised);
    EXPECT_EQ(w.tile.x, c.tile) << c.offset;
    EXPECT_EQ(w.tile.y, c.tile) << c.offset;
    EXPECT_NEAR(w.offsetX, c.expected, 0.001f) << c.offset;
    EXPECT_EQ(w.offsetZ, 1.0f);
  }
  // Tiles wrap at 16 bits, and absurd offsets do not overflow.
  WorldCoordinate far(32767, 0, 720.0f, 1e30f, 0);
  // Only x is checked: 32767 + 1 wraps to -32768.
  far.Normalise();
  EXPECT_EQ(far.tile.x, -32768);
}

TEST(WorldCoordinate, EqualityDifferenceAndRotation) {
  const WorldCoordinate a(1, 0, 10.0f, 5.0f, 2.0f);
  const WorldCoordinate b(0, 0, 730.0f, 5.0f, 2.0f);
  // Tile 1 with offset 10 is the same place as 730 in tile 0.
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(b == a);
  const Brov::Vector3 d = a - b;
  EXPECT_EQ(d.x, 0.0f);
  EXPECT_EQ(d.y, 0.0f);
  EXPECT_EQ(d.z, 0.0f);
  EXPECT_FALSE(a == WorldCoordinate(1, 0, 10.5f, 5.0f, 2.0f));

  const Brov::Vector3 rel = a.GetRelativeTo(WorldCoordinate(3, -1, 0, 0, 0));
  EXPECT_EQ(rel.x, -2 * 720.0f + 10.0f);
  EXPECT_EQ(rel.y, 720.0f + 5.0f);

  WorldCoordinate r(0, 0, 10.0f, 0.0f, 5.0f);
  r.RotateAround(WorldCoordinate(0, 0, 0, 0, 0), static_cast<float>(M_PI / 2));
  EXPECT_NEAR(r.offsetX, 0.0f, 1e-5f);
  EXPECT_NEAR(r.offsetY, 10.0f, 1e-5f);
  EXPECT_EQ(r.offsetZ, 5.0f);

  WorldCoordinate mid;
  mid.Interpolate(WorldCoordinate(0, 0, 700, 0, 0), WorldCoordinate(1, 0, 20, 0, 10), 0.5f);
  EXPECT_EQ(mid.tile.x, 0);
  // Halfway between 700 and 740; the result is not carried into tile 1.
  EXPECT_EQ(mid.offsetX, 720.0f);
  EXPECT_EQ(mid.offsetZ, 5.0f);
}

TEST(WorldCoordinate, GridAndQuantize) {
  WorldCoordinate w(0, 0, 13.0f, -13.0f, 0);
  w.SnapToGridFloor(5);
  EXPECT_EQ(w.offsetX, 10.0f);
  // Floor goes towards negative infinity, not towards zero.
  EXPECT_EQ(w.offsetY, -15.0f);
  w = WorldCoordinate(0, 0, 13.0f, -13.0f, 0);
  w.SnapToGridCeil(5);
  EXPECT_EQ(w.offsetX, 15.0f);
  EXPECT_EQ(w.offsetY, -10.0f);
  w = WorldCoordinate(0, 0, 12.4f, 12.6f, 0);
  w.SnapToGridRound(5);
  EXPECT_EQ(w.offsetX, 10.0f);
  EXPECT_EQ(w.offsetY, 15.0f);

  int32_t cx = 0, cy = 0;
  uint32_t word = 0;
  WorldCoordinate q(1, -1, 725.0f, 12.0f, 0);
  q.QuantizeFloor(10.0f, cx, cy, word);
  EXPECT_EQ(cx, 0);
  EXPECT_EQ(cy, 1);
  // 725 carries x into tile 2; the word holds tile y (-1) in its high half and tile x in its low
  // half.
  EXPECT_EQ(word, 0xFFFF0002u);
  const WorldCoordinate near(0, 0, 14.0f, 16.0f, 0);
  near.QuantizeRound(10.0f, cx, cy, word);
  EXPECT_EQ(cx, 1);
  EXPECT_EQ(cy, 2);
}

TEST(WorldCoordinate, StreamForm) {
  Brov::DynamicBuffer memory(0, 512);
  TBuffer s(&memory, false);
  s.Write(WorldCoordinate(-2, 3, 1500.0f, 1.0f, 2.5f));
  ASSERT_EQ(memory.GetSize(), 16u);
  const uint8_t tiles[4] = {0x00, 0x00, 0x03, 0x00};
  EXPECT_EQ(std::memcmp(memory.GetData(), tiles, 4), 0);
  s.Seek(0, 0);
  WorldCoordinate back;
  // Raised beforehand so that the check below shows Read clearing it.
  back.normalised = true;
  s.Read(back);
  EXPECT_FALSE(back.normalised);
  EXPECT_EQ(back.tile.x, 0);
  EXPECT_EQ(back.tile.y, 3);
  EXPECT_EQ(back.offsetX, 60.0f);
  EXPECT_EQ(back.offsetZ, 2.5f);
}

}  // namespace
