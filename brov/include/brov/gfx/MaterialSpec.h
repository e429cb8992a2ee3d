#pragma once
// A material as a text mesh definition describes it: name, colours, blend factors, opacity,
// two-sidedness, named properties and texture definitions, each with a flag saying whether the
// description gave it. Made by MaterialConfig::ExtractMaterialSpec; the caller owns it.
#include "brov/base/Color.h"
#include "brov/base/PString.h"
#include "brov/gfx/DisplayMaterial.h"
#include "brov/gfx/Material.h"

namespace Brov {

// The members are declared so that destruction releases the texture definitions, then the
// property pairs, then the rename and the name.
struct MaterialSpec {
  // Indices of the given flags.
  enum Given : int {
    GIVEN_AMBIENT = 0,
    GIVEN_DIFFUSE,
    GIVEN_SPECULAR,
    GIVEN_EMISSIVE,
    GIVEN_SHININESS,
    GIVEN_BLEND,  // either blend factor key was not empty
    GIVEN_OPACITY,
    GIVEN_TWO_SIDED,
    GIVEN_COUNT
  };

  PString name;
  PString rename;
  Color ambient{0.0f, 0.0f, 0.0f, 1.0f};
  Color diffuse{0.0f, 0.0f, 0.0f, 1.0f};
  Color specular{0.0f, 0.0f, 0.0f, 1.0f};
  Color emissive{0.0f, 0.0f, 0.0f, 1.0f};
  float shininess = 0.0f;
  int sourceBlend = Src::One;
  int destinationBlend = Dst::Zero;
  float opacity = 1.0f;    // meaningful only when given
  bool twoSided = false;   // set only when given
  Material::PropertyList properties;
  Material::TextureList textures;
  bool given[GIVEN_COUNT] = {};

  // The four colours and the shininess as a display material (shininess as the power).
  DisplayMaterial GetDisplayMaterial() const {
    DisplayMaterial m;
    m.ambient = ambient;
    m.diffuse = diffuse;
    m.specular = specular;
    m.emissive = emissive;
    m.power = shininess;
    return m;
  }
};

}  // namespace Brov
