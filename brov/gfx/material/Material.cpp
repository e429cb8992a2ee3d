#include "brov/Material.h"

namespace Brov {

Material::Material() {
  displayMaterial_.ambient = Color(1.0f, 1.0f, 1.0f, 1.0f);
  displayMaterial_.diffuse = Color(1.0f, 1.0f, 1.0f, 1.0f);
  displayMaterial_.specular = Color(1.0f, 1.0f, 1.0f, 1.0f);
  displayMaterial_.emissive = Color(0.0f, 0.0f, 0.0f, 1.0f);
  displayMaterial_.power = 0.0f;
}

Material::~Material() = default;

}  // namespace Brov
