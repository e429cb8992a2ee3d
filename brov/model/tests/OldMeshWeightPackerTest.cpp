// Bone influences packed into hardware-skinned vertices of older-layout meshes.
#include "brov/model/OldMeshWeightPacker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using Brov::OldMeshWeightPacker;

namespace {

// One call of Place; the order in the list is the order of the calls.
struct Influence {
  uint32_t slot;
  float weight;
};

}  // namespace

TEST(OldMeshWeightPacker, FloatItems) {
  struct Case {
    const char* what;
    uint32_t count;
    std::vector<Influence> influences;
    std::vector<float> weights;
    // An index byte is the slot times three: slot 5 gives 15 and slot 84 gives 252. After the last
    // index used comes 0xFE if a weight position is still free or, for two weights, the pair is
    // full. 254 is not a multiple of three, so it cannot be mistaken for a slot.
    uint8_t index[4];
  } cases[] = {
      {"one weight keeps the last", 1, {{2, 0.25f}, {5, 0.75f}}, {0.75f}, {15, 0, 0, 0}},
      {"two fill in order", 2, {{1, 0.25f}, {4, 0.75f}}, {0.25f, 0.75f}, {3, 12, 0xFE, 0}},
      {"a third restarts a pair", 2, {{1, 0.25f}, {4, 0.5f}, {7, 0.125f}}, {0.125f, 0}, {21, 0xFE, 0, 0}},
      {"four fill all", 4, {{1, 0.1f}, {2, 0.2f}, {3, 0.3f}, {84, 0.4f}}, {0.1f, 0.2f, 0.3f, 0.4f}, {3, 6, 9, 252}},
      {"a fifth restarts four", 4, {{1, 0.1f}, {2, 0.2f}, {3, 0.3f}, {4, 0.4f}, {6, 0.5f}}, {0.5f, 0, 0, 0}, {18, 0xFE, 0, 0}},
  };
  for (const Case& c : cases) {
    // As the chunk is filled before influences are placed: weight 1 at position 0, index 0.
    std::vector<float> weights(c.count, 0.0f);
    // The first influence must replace this starting weight, not queue behind it: in the second
    // case 0.25 lands at position 0.
    weights[0] = 1.0f;
    uint8_t index[4] = {0, 0, 0, 0};
    OldMeshWeightPacker::Weights w;
    w.floats = weights.data();
    w.count = c.count;
    for (const Influence& i : c.influences) OldMeshWeightPacker::Place(index, w, i.slot, i.weight);
    EXPECT_EQ(weights, c.weights) << c.what;
    EXPECT_EQ(std::memcmp(index, c.index, 4), 0)
        << c.what << ": " << int(index[0]) << " " << int(index[1]) << " " << int(index[2]) << " " << int(index[3]);
  }
}

TEST(OldMeshWeightPacker, ByteItemsCutAndHoldWeights) {
  // The starting full weight sits in the last byte here, not the first. The fourth influence
  // overwrites it with 25, cut from 25.5.
  uint8_t weights[4] = {0, 0, 0, 0xFF};
  uint8_t index[4] = {0, 0, 0, 0};
  OldMeshWeightPacker::Weights w;
  w.bytes = weights;
  // 0.5 * 255 = 127.5 is cut to 127; 1.5 and -1 are held at 255 and 0.
  const Influence influences[] = {{1, 0.5f}, {2, 1.5f}, {3, -1.0f}, {4, 0.1f}};
  for (const Influence& i : influences) OldMeshWeightPacker::Place(index, w, i.slot, i.weight);
  const uint8_t expectedWeights[4] = {127, 255, 0, 25};
  const uint8_t expectedIndex[4] = {3, 6, 9, 12};
  EXPECT_EQ(std::memcmp(weights, expectedWeights, 4), 0);
  EXPECT_EQ(std::memcmp(index, expectedIndex, 4), 0);
  // A fifth restarts the vertex.
  OldMeshWeightPacker::Place(index, w, 5, 1.0f);
  // The restart also clears the three weights behind the new one, so nothing of the earlier four
  // remains.
  const uint8_t restartWeights[4] = {255, 0, 0, 0};
  const uint8_t restartIndex[4] = {15, 0xFE, 0, 0};
  EXPECT_EQ(std::memcmp(weights, restartWeights, 4), 0);
  EXPECT_EQ(std::memcmp(index, restartIndex, 4), 0);
}
