#pragma once
// Brov::GeometryFlags: the build options a mesh resource hands to every mesh definition it
// makes. Six entries, each a value and a byte telling whether it was set; an entry that is
// not set leaves the choice to the definition and its mesh options file. Merge takes over
// only the entries the source sets; assignment replaces all of them.
#include <cstdint>

namespace Brov {

class ConfigData;

struct GeometryFlags {
  uint8_t softwareLighting = 0;
  uint8_t softwareLightingSet = 0;
  uint8_t softwareAnimation = 0;
  uint8_t softwareAnimationSet = 0;
  uint8_t dynamicVertex = 0;  // a buffer usage number
  uint8_t dynamicVertexSet = 0;
  uint8_t dynamicIndex = 0;   // a buffer usage number
  uint8_t dynamicIndexSet = 0;
  uint8_t hardwareAnimationFloatPrecision = 0;
  uint8_t hardwareAnimationFloatPrecisionSet = 0;
  float lodDistanceLimit = 0.0f;
  uint8_t lodDistanceLimitSet = 0;

  void Merge(const GeometryFlags& source);
  // Sets the five switches a mesh options file's "Mesh" section names ("SoftwareLighting",
  // "SoftwareAnimation", "DynamicVertex", "DynamicIndex", "HardwareAnimationFloatPrecision",
  // each true or false); the others stay as they are.
  void ReadMeshSection(const ConfigData& mesh);
};

}  // namespace Brov
