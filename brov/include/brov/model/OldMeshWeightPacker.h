#pragma once
// Brov::OldMeshWeightPacker: how an older-layout mesh stores one bone influence in a
// hardware-skinned vertex. The vertex's weight-index word holds four index bytes (the palette
// slot times three, three program constants per matrix); the byte 0xFE marks the next free
// position. An influence goes to the free position when the vertex's weight item has it;
// otherwise the vertex starts again with this influence alone at position 0. A one-weight item
// holds the last influence only.
#include <cstdint>

namespace Brov {

class OldMeshWeightPacker {
 public:
  static constexpr uint8_t kFree = 0xFE;

  // One vertex's weights: four bytes (Weights4b) or count floats (Weights1 to Weights4).
  struct Weights {
    uint8_t* bytes = nullptr;
    float* floats = nullptr;
    uint32_t count = 0;  // positions the item holds: 4 for bytes, 1 to 4 for floats
  };

  // Places weight for the matrix in palette slot (0 to 84) into the vertex.
  static void Place(uint8_t index[4], const Weights& weights, uint32_t slot, float weight);
};

}  // namespace Brov
