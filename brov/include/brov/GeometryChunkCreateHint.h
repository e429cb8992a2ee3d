#pragma once
// Brov::GeometryChunkCreateHint: what a material needs to know to pick the kind of geometry
// chunk it makes for a block: buffer usages, whether the block is skinned and where (on the
// vertex-program path or on the processor), how many weights and matrices a vertex uses,
// and how many texture coordinate sets it carries.
#include <cstdint>

namespace Brov {

struct GeometryChunkCreateHint {
  enum : uint8_t {
    kProcessorLighting = 0x01,
    kSkinned = 0x02,
    kProcessorSkinning = 0x04,
    kFloatWeights = 0x08,  // vertex-program skinning with float weights in place of bytes
  };

  uint32_t vertexUsage = 2;
  uint32_t indexUsage = 2;
  uint32_t fieldMask = 1;
  uint32_t reserved = 0;
  uint8_t flags = 0;
  uint32_t weightsPerVertex = 0;
  uint32_t matricesPerChunk = 0;
  uint32_t textureSets = 1;
};

}  // namespace Brov
