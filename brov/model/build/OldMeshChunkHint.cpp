/*
 * Works out how a mesh chunk should be created from the mesh's flags and its skinning figures.
 * MatrixLimit turns a constant count into a number of matrices, HardwareSkinning checks a mesh
 * against such a limit, and Make packs the decision into a creation hint. No state is kept, so the
 * caller passes each result on.
 */
#include "brov/model/OldMeshChunkHint.h"

namespace Brov {

namespace {

bool On(uint8_t value, uint8_t set) { return set && value; }

}  // namespace

uint32_t OldMeshChunkHint::MatrixLimit(bool vertexPrograms, int constants) {
  if (!vertexPrograms) return 25;
  if (constants < 20) return 0;
  // Three constants go to each matrix after 20 are set aside: 96 constants leave 76, which makes
  // 25 matrices before the cap.
  const uint32_t limit = static_cast<uint32_t>(constants - 20) / 3;
  return limit < kMaxMatrices ? limit : kMaxMatrices;
}

bool OldMeshChunkHint::HardwareSkinning(const GeometryFlags& flags, uint32_t maxVertexWeights,
                                        uint32_t maxChunkMatrices, uint32_t matrixLimit, bool vertexPrograms) {
  return maxVertexWeights > 0 && maxVertexWeights <= kHardwareWeightLimit && maxChunkMatrices <= matrixLimit &&
         vertexPrograms && !On(flags.softwareAnimation, flags.softwareAnimationSet);
}

GeometryChunkCreateHint OldMeshChunkHint::Make(const GeometryFlags& flags, uint32_t weightsPerVertex,
                                               bool hardwareSkinning, uint32_t hardwareWeights,
                                               uint32_t hardwareMatrices, uint32_t textureSets) {
  GeometryChunkCreateHint hint;
  // A usage the flags do not set falls back to 2.
  hint.vertexUsage = flags.dynamicVertexSet ? flags.dynamicVertex : 2;
  hint.indexUsage = flags.dynamicIndexSet ? flags.dynamicIndex : 2;
  hint.validity = 3;
  hint.reserved = 0;
  hint.options = 0;
  if (On(flags.softwareLighting, flags.softwareLightingSet)) hint.options |= GeometryChunkCreateHint::kVertexColours;
  const bool hardware = hardwareSkinning && weightsPerVertex > 0;
  if (weightsPerVertex > 0) {
    hint.options |= GeometryChunkCreateHint::kSkinned;
    if (!hardwareSkinning)
      hint.options |= GeometryChunkCreateHint::kProcessorSkinning;
    else if (On(flags.hardwareAnimationFloatPrecision, flags.hardwareAnimationFloatPrecisionSet))
      hint.options |= GeometryChunkCreateHint::kFloatWeights;
  }
  // Rigid chunks and those skinned on the processor carry zero weights and bones in the hint.
  hint.weights = hardware ? static_cast<int32_t>(hardwareWeights) : 0;
  hint.bones = hardware ? static_cast<int32_t>(hardwareMatrices) : 0;
  hint.last = static_cast<int32_t>(textureSets);
  return hint;
}

}  // namespace Brov
