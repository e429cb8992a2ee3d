#pragma once
// The fixed-function material the display lights with: ambient, diffuse, specular and emissive
// colour and the specular power (17 floats).
#include "brov/base/Color.h"

namespace Brov {

struct DisplayMaterial {
  Color ambient{0.0f, 0.0f, 0.0f, 1.0f};
  Color diffuse{0.0f, 0.0f, 0.0f, 1.0f};
  Color specular{0.0f, 0.0f, 0.0f, 1.0f};
  Color emissive{0.0f, 0.0f, 0.0f, 1.0f};
  float power = 0.0f;

  // Exact comparison of all 17 values.
  bool operator==(const DisplayMaterial& o) const {
    return ambient == o.ambient && diffuse == o.diffuse && specular == o.specular &&
           emissive == o.emissive && power == o.power;
  }
  bool operator!=(const DisplayMaterial& o) const { return !(*this == o); }
};

}  // namespace Brov
