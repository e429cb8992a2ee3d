#pragma once
// The gloss material ("gloss"): the reflective material whose reflection is blended in by the
// diffuse texture's alpha (a gloss map). Only opacity decides its routing: the diffuse alpha is
// not transparency.
#include "brov/gfx/ReflectiveMaterial.h"

namespace Brov {

class GlossMaterial : public ReflectiveMaterial {
 public:
  using ReflectiveMaterial::ReflectiveMaterial;

  bool IsEqual(const Material& other) const override;
  const PString* GetTypeName() const override;
  void CacheChunk(Display* display, ViewPort* viewPort, GeometryChunk* chunk, const LightArray* lights,
                  const Matrix4* matrix) const override;

 protected:
  ~GlossMaterial() override;
};

}  // namespace Brov
