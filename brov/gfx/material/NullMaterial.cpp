/*
 * Provides a material that keeps no texture objects: a texture given to it is recorded only by
 * name and value. It carries the type name it was built with, which copies inherit and comparisons
 * check, and it hands out geometry chunks with a fixed layout.
 */
#include "brov/gfx/NullMaterial.h"

#include "MaterialChunkBuilder.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/Texture.h"

namespace Brov {

NullMaterial::NullMaterial(const PString& type) : Material(nullptr), type_(type) {}

NullMaterial::~NullMaterial() = default;

Material* NullMaterial::Clone() const {
  auto* copy = new NullMaterial(type_);
  InitInstance(*copy);
  return copy;
}

bool NullMaterial::IsEqual(const Material& other) const {
  const auto* null = dynamic_cast<const NullMaterial*>(&other);
  return null && null->type_ == type_ && Equals(other);
}

GeometryChunk* NullMaterial::CreateGeometryChunk(uint32_t vertices, uint32_t primitives, uint32_t indices,
                                                 uint32_t faceNormals, GeometryType type,
                                                 const GeometryChunkCreateHint* hint) const {
  GeometryChunk* chunk =
      MaterialChunkBuilder::MakeLayout("PNT", vertices, primitives, indices, faceNormals, MakeGeometryChunkFlags(type, hint));
  // Without a hint, or with any other usage value, the vertex data keeps the mode MakeLayout gave
  // it. The chunk is tested first because a failed creation is passed on to the caller as null.
  if (chunk && hint && hint->vertexUsage == 1) chunk->SetVertexDataDynamic(0, -2, true);
  return chunk;
}

Material::Result NullMaterial::SetTexture(int type, const AutoReference<Texture>& texture, float value) {
  // An invalid reference is still recorded, under a default PString, and reported as RES_OK.
  SetTextureDefinition(type, texture.IsValid() ? texture->GetName() : PString(), value);
  return RES_OK;
}

Material::Result NullMaterial::SetTexture(int type, const ResourceDatabase*, const PString& name, float value) {
  SetTextureDefinition(type, name, value);
  return RES_OK;
}

}  // namespace Brov
