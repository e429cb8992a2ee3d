#pragma once
// Brov::OldMeshChunkHint: where an older-layout mesh is skinned and how its chunks are asked
// for. A mesh is skinned by vertex programs only when the display runs them, its vertices carry
// at most four weights, its chunks need no more matrices than the program constants hold, and
// the mesh options do not ask for software animation. The creation hint carries the buffer
// usages and option bits the mesh options give.
#include <cstdint>

#include "brov/gfx/GeometryChunkCreateHint.h"
#include "brov/model/GeometryFlags.h"

namespace Brov {

class OldMeshChunkHint {
 public:
  static constexpr uint32_t kHardwareWeightLimit = 4;
  // The highest palette slot a weight-index byte can name below the free mark 0xFE.
  static constexpr uint32_t kMaxMatrices = 84;

  // Matrices a vertex program holds: 25 without vertex programs; else three constants per
  // matrix after the first 20, at most kMaxMatrices, 0 with fewer than 20 constants.
  static uint32_t MatrixLimit(bool vertexPrograms, int constants);
  static bool HardwareSkinning(const GeometryFlags& flags, uint32_t maxVertexWeights, uint32_t maxChunkMatrices,
                               uint32_t matrixLimit, bool vertexPrograms);
  // The hint for one chunk. A chunk with weights is skinned: by vertex programs with
  // hardwareWeights weights and hardwareMatrices matrices when hardwareSkinning, else on the
  // processor.
  static GeometryChunkCreateHint Make(const GeometryFlags& flags, uint32_t weightsPerVertex, bool hardwareSkinning,
                                      uint32_t hardwareWeights, uint32_t hardwareMatrices, uint32_t textureSets);
};

}  // namespace Brov
