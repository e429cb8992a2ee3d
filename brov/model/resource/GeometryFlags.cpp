/*
 * Holds geometry settings as pairs of a value and a mark that it was given, so that settings from
 * several sources can be layered.
 */
#include "brov/model/GeometryFlags.h"

#include "brov/base/ConfigData.h"
#include "brov/base/PString.h"

namespace Brov {

// Only settings given in s replace ours, so the source merged last wins. A setting given as false
// still overrides an earlier true.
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

void GeometryFlags::ReadMeshSection(const ConfigData& mesh) {
  // The references tie each key to its two members, so the loop writes straight into this object.
  struct Key {
    const char* name;
    uint8_t& value;
    uint8_t& set;
  } keys[] = {
      {"SoftwareLighting", softwareLighting, softwareLightingSet},
      {"SoftwareAnimation", softwareAnimation, softwareAnimationSet},
      {"DynamicVertex", dynamicVertex, dynamicVertexSet},
      {"DynamicIndex", dynamicIndex, dynamicIndexSet},
      {"HardwareAnimationFloatPrecision", hardwareAnimationFloatPrecision, hardwareAnimationFloatPrecisionSet},
  };
  for (Key& key : keys) {
    const ConfigData& node = mesh.Find(PString(key.name));
    // An absent key is recognised by the address of the shared unknown item; value and mark then
    // stay untouched.
    if (&node == &ConfigData::unknownItem) continue;
    bool value = false;
    node >> value;
    key.value = value ? 1 : 0;
    key.set = 1;
  }
}

}  // namespace Brov
