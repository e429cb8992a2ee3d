#pragma once
// An LOD mesh of the validated asset, loaded for inspection: as MeshData, with the simulator's
// LOD instance, whose face count is that of its current level.
#include "MeshData.h"

namespace OvelLib {

class LODMeshData : public MeshData {
 public:
  LODMeshData() = default;
  ~LODMeshData() override;

 protected:
  Brov::IndexedMeshInstance* AdoptInstance(Brov::Particle* made) override;
};

}  // namespace OvelLib
