/*
 * Keeps a made particle only if it is a FerroxIndexedMeshLODInstance; others are deleted and null
 * is returned.
 */
#include "LODMeshData.h"

#include "FerroxIndexedMeshLODInstance.h"

namespace OvelLib {

LODMeshData::~LODMeshData() = default;

Brov::IndexedMeshInstance* LODMeshData::AdoptInstance(Brov::Particle* made) {
  auto* instance = dynamic_cast<FerroxIndexedMeshLODInstance*>(made);
  if (!instance) delete made;
  return instance;
}

}  // namespace OvelLib
