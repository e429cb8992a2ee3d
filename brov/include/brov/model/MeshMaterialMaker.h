#pragma once
// Brov::MeshMaterialMaker: how the mesh definitions reach the material manager. They ask it
// for materials by decorated name, put textures on them, and have a material make the
// geometry chunk of a block. The material manager implements this; tests give a fake.
// One maker is registered for the process (null until the material system starts).
#include <cstdint>

#include "brov/base/PString.h"
#include "brov/gfx/Material.h"

namespace Brov {

class GeometryChunk;
class ResourceDatabase;
struct GeometryChunkCreateHint;

class MeshMaterialMaker {
 public:
  virtual ~MeshMaterialMaker() = default;

  // Finds or creates the material of a decorated name; a new reference, or null.
  virtual Material* FindOrCreate(const PString& decoratedName) = 0;
  // The same with the manager's answer: 0 found or made; 3 when the display does not support
  // the material's type; another code for any other failure. A maker that cannot tell answers
  // 1 for every failure.
  virtual Material* FindOrCreateMaterial(const PString& decoratedName, uint32_t& result);
  // Splits a decorated name into its base part and its decoration.
  virtual void SplitDecoratedName(const PString& name, PString& base, PString& decoration) const = 0;
  // The name with the decoration that a material of these texture definitions calls for
  // appended (their count, and for two or more their kinds and file names).
  virtual PString VerifyDecoratedName(const PString& name, const Material::TextureList& textures) const = 0;
  // The decoration a material gets when none is asked for.
  virtual PString DefaultDecoration() const = 0;
  // Puts a texture into a slot of the material: 0 or 2 accepted, anything else refused.
  virtual uint32_t SetTexture(Material* material, uint32_t slot, const ResourceDatabase* database,
                              const PString& fileName, float amount) = 0;
  virtual void SetCreationType(Material* material, const PString& type) = 0;
  virtual void SetRequestName(Material* material, const PString& name) = 0;
  virtual void SetResourcePriority(Material* material, float priority) = 0;
  virtual void SetTwoSided(Material* material, bool twoSided) = 0;
  virtual void SetOpacity(Material* material, float opacity) = 0;
  virtual void AddProperty(Material* material, const PString& name, const PString& value) = 0;
  // The material makes the chunk of a block; a new reference, or null.
  virtual GeometryChunk* CreateGeometryChunk(Material* material, uint32_t vertexCount, uint32_t primitiveCount,
                                             uint32_t indexCount, uint32_t faceNormalCount, uint32_t geometryType,
                                             const GeometryChunkCreateHint& hint) = 0;

  static MeshMaterialMaker* Get();
  static void Set(MeshMaterialMaker* maker);
};

}  // namespace Brov
