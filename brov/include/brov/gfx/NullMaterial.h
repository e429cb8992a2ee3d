#pragma once
// The placeholder material that mesh definitions make when there is no material manager: it
// keeps the requested type as its type name and records every texture it is given, draws
// nothing and builds plain PNT chunks, so that a mesh still loads and keeps its data.
#include "brov/gfx/Material.h"

namespace Brov {

class NullMaterial : public Material {
 public:
  explicit NullMaterial(const PString& type);

  Material* Clone() const override;
  bool IsEqual(const Material& other) const override;
  const PString* GetTypeName() const override { return &type_; }
  GeometryChunk* CreateGeometryChunk(uint32_t vertices, uint32_t primitives, uint32_t indices, uint32_t faceNormals,
                                     GeometryType type, const GeometryChunkCreateHint* hint) const override;
  // Both record the definition and answer 0; nothing is loaded.
  Result SetTexture(int type, const AutoReference<Texture>& texture, float value) override;
  Result SetTexture(int type, const ResourceDatabase* database, const PString& name, float value) override;

 protected:
  ~NullMaterial() override;

 private:
  PString type_;
};

}  // namespace Brov
