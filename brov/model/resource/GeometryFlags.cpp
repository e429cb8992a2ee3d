#include "brov/GeometryFlags.h"

namespace Brov {

void GeometryFlags::Merge(const GeometryFlags& s) {
  if (s.softwareLightingSet) {
    softwareLighting = s.softwareLighting;
    softwareLightingSet = s.softwareLightingSet;
  }
  if (s.softwareAnimationSet) {
    softwareAnimation = s.softwareAnimation;
    softwareAnimationSet = s.softwareAnimationSet;
  }
  if (s.dynamicVertexSet) {
    dynamicVertex = s.dynamicVertex;
    dynamicVertexSet = s.dynamicVertexSet;
  }
  if (s.dynamicIndexSet) {
    dynamicIndex = s.dynamicIndex;
    dynamicIndexSet = s.dynamicIndexSet;
  }
  if (s.hardwareAnimationFloatPrecisionSet) {
    hardwareAnimationFloatPrecision = s.hardwareAnimationFloatPrecision;
    hardwareAnimationFloatPrecisionSet = s.hardwareAnimationFloatPrecisionSet;
  }
  if (s.lodDistanceLimitSet) {
    lodDistanceLimit = s.lodDistanceLimit;
    lodDistanceLimitSet = s.lodDistanceLimitSet;
  }
}

}  // namespace Brov
