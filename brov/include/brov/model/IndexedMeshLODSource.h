#pragma once
// What a mesh with levels of detail offers the instances made from it, besides the placement,
// skeleton, skinning data and named points every mesh offers: the level table and the named
// meshes (counted arrays the instances share), the switch distances and the level-selection
// settings. A LOD mesh resource implements it beside its resource base.
#include <cstdint>

#include "brov/base/Array.h"
#include "brov/model/IndexedMeshLODDefinition.h"
#include "brov/model/MeshInstanceSource.h"

namespace Brov {

class IndexedMeshLODSource : public MeshInstanceSource {
 public:
  virtual const IndexedMeshLODDefinition::NamedMeshArray& GetNamedMeshes() const = 0;
  virtual const IndexedMeshLODDefinition::LevelArray& GetLevels() const = 0;
  // One increasing switch value per level of detail.
  virtual const Array<float, 128>& GetDistances() const = 0;
  // A Brov::ObjectLOD::CalcPoint.
  virtual uint32_t GetCalcPoint() const = 0;
  virtual float GetOffset() const = 0;
  virtual float GetMultiplier() const = 0;
  // Skinned instances skin every frame only while the level value is above it.
  virtual float GetAnimationCutOff() const = 0;

 protected:
  ~IndexedMeshLODSource() = default;
};

}  // namespace Brov
