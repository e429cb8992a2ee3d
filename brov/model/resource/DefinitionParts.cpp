/*
 * Hands a definition's parts to a mesh resource by writing through references to the resource's
 * own members.
 */
#include "DefinitionParts.h"

#include "brov/model/IndexedMeshDefinition.h"
#include "brov/model/InfluenceMesh.h"
#include "brov/model/ParticleBone.h"

namespace Brov {

void DefinitionParts::TakeFrom(IndexedMeshDefinition& definition) const {
  position = definition.GetPosition();
  orientation = definition.GetOrientation();
  bounds = definition.GetBounds();
  // The old bone goes before its pointer is overwritten, or it would leak; deleting null is
  // harmless.
  delete rootBone;
  rootBone = definition.TakeRootBone();
  delete influence;
  influence = definition.TakeInfluence();
  referencePoints.Clear();
  const Array<ReferencePoint, 8>& points = definition.GetReferencePoints();
  for (uint32_t i = 0; i < points.Count(); ++i) referencePoints.Add(points[i]);
}

}  // namespace Brov
