/*
 * Provides the plain base light: its diffuse batch does nothing, the position and direction
 * setters ignore their argument, and the matching getters return null. Comparison and assignment
 * cover the type, colours, attenuation, spot values and range.
 */
#include "brov/gfx/DisplayLight.h"

namespace Brov {

DisplayLight::DisplayLight(DLightTypes type) : type(type) {}

DisplayLight::DisplayLight(const DisplayLight& other) = default;

DisplayLight::~DisplayLight() = default;

void DisplayLight::BatchCalculateDiffuse(Display*, int, ConstVertexItemPtr<Vector3>,
                                         ConstVertexItemPtr<Vector3>, WritableVertexItemPtr<uint32_t>,
                                         const Matrix4&, const Matrix4&, const Material*) const {}

void DisplayLight::SetLightPosition(const Vector3&) {}

// Null tells the caller that this light carries no position, so the result must be checked before
// use.
const Vector3* DisplayLight::GetLightPosition() const { return nullptr; }

void DisplayLight::SetLightDirection(const Vector3&) {}

const Vector3* DisplayLight::GetLightDirection() const { return nullptr; }

// Position and direction take no part, so lights that differ only there compare equal here.
// operator= copies the same ten fields.
bool DisplayLight::operator==(const DisplayLight& o) const {
  return type == o.type && ambient == o.ambient && diffuse == o.diffuse && specular == o.specular &&
         constantAttenuation == o.constantAttenuation && linearAttenuation == o.linearAttenuation &&
         quadraticAttenuation == o.quadraticAttenuation && spotExponent == o.spotExponent &&
         spotCutOff == o.spotCutOff && range == o.range;
}

DisplayLight& DisplayLight::operator=(const DisplayLight& o) {
  type = o.type;
  ambient = o.ambient;
  diffuse = o.diffuse;
  specular = o.specular;
  constantAttenuation = o.constantAttenuation;
  linearAttenuation = o.linearAttenuation;
  quadraticAttenuation = o.quadraticAttenuation;
  spotExponent = o.spotExponent;
  spotCutOff = o.spotCutOff;
  range = o.range;
  return *this;
}

}  // namespace Brov
