#include "brov/model/OldMeshWeightPacker.h"

namespace Brov {

namespace {

// A byte weight is the fraction of 255, cut; weights outside 0 to 1 are held at the ends.
uint8_t ByteWeight(float weight) {
  const float scaled = weight * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<uint8_t>(scaled);
}

void Set(const OldMeshWeightPacker::Weights& w, uint32_t position, float weight) {
  if (w.bytes) w.bytes[position] = ByteWeight(weight);
  else w.floats[position] = weight;
}

}  // namespace

void OldMeshWeightPacker::Place(uint8_t index[4], const Weights& weights, uint32_t slot, float weight) {
  const uint8_t code = static_cast<uint8_t>(slot * 3);
  const uint32_t count = weights.bytes ? 4 : weights.count;
  if (count <= 1) {
    Set(weights, 0, weight);
    index[0] = code;
    index[1] = index[2] = index[3] = 0;
    return;
  }
  uint32_t free = 0;
  for (uint32_t p = 1; p < 4 && free == 0; ++p)
    if (index[p] == kFree) free = p;
  if (free != 0 && free < count) {
    Set(weights, free, weight);
    index[free] = code;
    if (free < 3) index[free + 1] = kFree;
    return;
  }
  // Restart: this influence alone at position 0, position 1 free.
  for (uint32_t p = 0; p < count; ++p) Set(weights, p, p == 0 ? weight : 0.0f);
  index[0] = code;
  index[1] = kFree;
  index[2] = index[3] = 0;
}

}  // namespace Brov
