#pragma once
// What a mesh resource takes over from a finished definition besides its chunks: the mesh's
// position, orientation and bounds, the root bone and the influence mesh (the resource owns
// them from then on, in place of any it held) and the reference points. The plain and the LOD
// mesh resource take them alike.
#include "brov/base/FastDynamicArray.h"
#include "brov/base/Quaternion.h"
#include "brov/base/Vector3.h"
#include "brov/scene/OrientedBox.h"
#include "brov/scene/ReferencePoint.h"

namespace Brov {

class IndexedMeshDefinition;
class InfluenceMesh;
class ParticleBone;

struct DefinitionParts {
  Vector3& position;
  Quaternion& orientation;
  OrientedBox& bounds;
  ParticleBone*& rootBone;
  InfluenceMesh*& influence;
  FastDynamicArray<ReferencePoint, 3>& referencePoints;

  void TakeFrom(IndexedMeshDefinition& definition) const;
};

}  // namespace Brov
