#pragma once
// Brov::GeometryBaseResource: the base of the engine's mesh resources. A mesh definition
// consults its resource while it loads: for the render kernel that supplies the display and
// the material manager, for the build options its user set, and for the missing-material
// settings. The creator of the resource stores the kernel, buildFlags and
// allowMissingMaterials before it locks the resource for the first time; the definitions
// append the names of materials the display cannot provide to missingMaterials.
#include <cstdint>

#include "brov/base/AutoReferenceArray.h"
#include "brov/base/FastDynamicArray.h"
#include "brov/base/PString.h"
#include "brov/base/ReferenceCount.h"
#include "brov/load/Resource.h"
#include "brov/model/GeometryFlags.h"

namespace Brov {

class GeometryChunk;
class InfluenceMesh;
class Material;
class Particle;
class RenderKernel;

class GeometryBaseResource : public Resource {
 public:
  GeometryBaseResource(const PString& name, const ResourceDatabase* db);
  ~GeometryBaseResource() override;

  int Load(const char* path) override;
  int LoadTxt(const char* path) override;
  bool Unload() override;
  int32_t CalculateSize() override;
  int32_t CalculateDataSize() override;
  Resource* GetRedirection() const override;

  // A new scene particle owned by the caller, or null; the mesh resources make their
  // instances here.
  virtual Particle* CreateMeshInstance();
  // Empties missingMaterials.
  virtual void ClearList();

  RenderKernel* renderKernel = nullptr;  // not owned
  GeometryFlags buildFlags;
  bool allowMissingMaterials = false;
  FastDynamicArray<PString, 13> missingMaterials;

  // What the data-size estimate counts for one chunk object besides its data.
  static constexpr uint32_t kChunkAllowance = 256;

 protected:
  using ChunkArray = AutoReferenceArray<AutoReference<GeometryChunk>>;
  using MaterialArray = AutoReferenceArray<AutoReference<Material>>;

  // Asks every texture without an image, of each material not loaded yet, for its image (a
  // texture of a texture resource starts loading it then): false at the first texture whose
  // load failed.
  static bool LoadMaterialTextures(const MaterialArray& materials);
  // 0 when every material is loaded; else the answer of the first material that is not: 1
  // when its first texture without an image failed, 5 while it loads.
  static int GetMaterialsLoadState(const MaterialArray& materials);
  // The data-size estimate of the chunks: vertices by their size, 2 bytes an index, 12 a
  // primitive, and the allowance per chunk.
  static uint32_t ChunkDataSize(const ChunkArray& chunks);
  // The influence mesh object, and per bone record its record, 12 bytes per level entry, 8 per
  // chunk influence and 20 per influence; 0 without one.
  static uint32_t InfluenceDataSize(const InfluenceMesh* influence);
};

}  // namespace Brov
