#pragma once
// A material: how a geometry chunk is drawn. This holds the fixed-function display material
// (ambient, diffuse and specular white, emissive black, power 0 at construction) that the
// chunks' processor lighting and ambient reset read; counted like every render object.
#include "brov/Color.h"
#include "brov/DisplayMaterial.h"
#include "brov/ReferenceCount.h"

namespace Brov {

class Material : public ReferenceCount {
 public:
  Material();

  const DisplayMaterial& GetDisplayMaterial() const { return displayMaterial_; }
  void SetDisplayMaterialProperties(const DisplayMaterial& material) { displayMaterial_ = material; }
  void SetAmbientColor(const Color& colour) { displayMaterial_.ambient = colour; }
  void SetSpecularColor(const Color& colour) { displayMaterial_.specular = colour; }

 protected:
  ~Material() override;

 private:
  DisplayMaterial displayMaterial_;
};

}  // namespace Brov
