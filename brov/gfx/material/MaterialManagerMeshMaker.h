#pragma once
// How the mesh definitions reach the render kernel's material manager: materials found or made
// by decorated name, the manager's name splitting and decorating, textures and settings put on
// the materials, and chunks made by each material for its geometry. The kernel installs one
// when it makes its material manager and removes it when the manager goes.
#include "brov/model/MeshMaterialMaker.h"

namespace Brov {

class MaterialManager;

class MaterialManagerMeshMaker : public MeshMaterialMaker {
 public:
  // The manager is not counted: the kernel removes the maker before it lets go of the manager.
  explicit MaterialManagerMeshMaker(MaterialManager* manager) : manager_(manager) {}

  Material* FindOrCreate(const PString& decoratedName) override;
  Material* FindOrCreateMaterial(const PString& decoratedName, uint32_t& result) override;
  // Base before the "m." ahead of the last dot (lower-cased), decoration after that dot; a
  // name without a decoration is its own base.
  void SplitDecoratedName(const PString& name, PString& base, PString& decoration) const override;
  PString VerifyDecoratedName(const PString& name, const Material::TextureList& textures) const override;
  PString DefaultDecoration() const override;
  uint32_t SetTexture(Material* material, uint32_t slot, const ResourceDatabase* database, const PString& fileName,
                      float amount) override;
  void SetCreationType(Material* material, const PString& type) override;
  void SetRequestName(Material* material, const PString& name) override;
  void SetResourcePriority(Material* material, float priority) override;
  void SetTwoSided(Material* material, bool twoSided) override;
  void SetOpacity(Material* material, float opacity) override;
  void AddProperty(Material* material, const PString& name, const PString& value) override;
  GeometryChunk* CreateGeometryChunk(Material* material, uint32_t vertexCount, uint32_t primitiveCount,
                                     uint32_t indexCount, uint32_t faceNormalCount, uint32_t geometryType,
                                     const GeometryChunkCreateHint& hint) override;

 private:
  MaterialManager* manager_;
};

}  // namespace Brov
