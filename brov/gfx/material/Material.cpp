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

// The base material has no drawing of its own: the concrete materials draw.
void Material::RenderChunk(Display*, ViewPort*, GeometryChunk*, const LightArray*, const Matrix4*, int) const {}

void Material::RenderNumChunks(Display*, ViewPort*, GeometryChunk**, const LightArray**, const Matrix4**, unsigned,
                               int) const {}

void Material::RenderPrimitives(Display*, ViewPort*, GeometryChunk*, const LightArray*, const Matrix4*, unsigned,
                                const uint16_t*, unsigned, DPrimitive, int) const {}

}  // namespace Brov
