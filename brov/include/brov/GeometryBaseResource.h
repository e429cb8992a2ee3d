#pragma once
// Brov::GeometryBaseResource: the base of the engine's mesh resources. A mesh definition
// consults its resource while it loads: for the render kernel that supplies the display and
// the material manager, for the build options its user set, and for the missing-material
// settings. The creator of the resource stores the kernel, buildFlags and
// allowMissingMaterials before it locks the resource for the first time; the definitions
// append the names of materials the display cannot provide to missingMaterials.
#include "brov/FastDynamicArray.h"
#include "brov/GeometryFlags.h"
#include "brov/PString.h"
#include "brov/Resource.h"

namespace Brov {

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
};

}  // namespace Brov
