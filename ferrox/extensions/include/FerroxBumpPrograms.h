#pragma once
// The GPU program packages of the bump materials, kept in the program as texts and compiled
// through the render system's registries when the first bump material is made.
//
// The vertex package "FerroxBumpMaterial_Vtx" holds four programs on the vertex type
// "PNTA_Ferrox" (position, normal, texture coordinates, tangent): the plain bump programs for
// parallel and spot lights and the bump-gloss ones, which add the sphere-mapped gloss
// coordinates. Its code takes the light in object space from the program's local constants:
// 5 light position, 6 (cosine of the spot angle, inverse light range, 0, 0), 7 light
// direction, 13 camera position.
//
// Each pixel package is one combiner program. After its header a "constants" block names the
// program's constant registers with their defaults, one line each:
//   constant Specular(c2) = 0.9, 0.9, 0.9, 0.75;
// then the "ps.1.1" code follows in "API(common)".
#include <cstdint>

namespace Brov {

class FerroxBumpPrograms {
 public:
  struct Package {
    const char* name;
    const char* text;
  };

  // Package and program names.
  static const char* const kVertexPackage;          // "FerroxBumpMaterial_Vtx"
  static const char* const kBumpParallel;           // "FerroxBump_ParallelLight"
  static const char* const kBumpSpot;               // "FerroxBump_SpotLight"
  static const char* const kBumpGlossParallel;      // "FerroxBumpGloss_ParallelLight"
  static const char* const kBumpGlossSpot;          // "FerroxBumpGloss_SpotLight"
  static const char* const kBumpPixel;              // "FerroxBumpMat_ParallelLight"
  static const char* const kBumpGlossPixel;         // "FerroxBumpGlossMat_ParallelLight"
  static const char* const kBumpGlossSpotPixel;     // "FerroxBumpGlossMat_SpotLight"
  static const char* const kBumpRustPixel;          // "FerroxBumpRustMat_ParallelLight"

  // The vertex package and the four pixel packages, in that order.
  static const Package kPackages[5];

  // Hands the packages the bump material uses (the vertex package and the bump pixel package)
  // or the bump-gloss material uses (the vertex package and the gloss, gloss spot and rust
  // pixel packages) to the registries. Registering a name again is ignored.
  static void RegisterBump();
  static void RegisterBumpGloss();
};

}  // namespace Brov
