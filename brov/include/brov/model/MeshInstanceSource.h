#pragma once
// What a loaded mesh offers the instances made from it: the placement, skeleton, skinning data
// and named points it was built with, and (for a plain mesh) its shared chunks and materials.
// A mesh resource implements these beside its resource base; an instance reads them while it
// binds, keeps shared references to the counted arrays and copies the rest. The data belongs
// to the resource and lives as long as the resource stays locked.
#include "brov/base/AutoReferenceArray.h"
#include "brov/base/FastDynamicArray.h"
#include "brov/base/Quaternion.h"
#include "brov/base/ReferenceCount.h"
#include "brov/base/Vector3.h"
#include "brov/scene/OrientedBox.h"
#include "brov/scene/ReferencePoint.h"

namespace Brov {

class GeometryChunk;
class InfluenceMesh;
class Material;
class ParticleBone;

// The interfaces declare no type names of their own, so that a resource deriving from one of
// them and from its resource base finds every name it uses in one place.
class MeshInstanceSource {
 public:
  // The local bounding box of the mesh, unscaled.
  virtual const OrientedBox& GetBounds() const = 0;
  // The rest placement every instance starts at.
  virtual const Vector3& GetMeshPosition() const = 0;
  virtual const Quaternion& GetMeshOrientation() const = 0;
  // The skeleton's root (instances copy the tree) and the skinning data; null when absent.
  virtual ParticleBone* GetRootBone() const = 0;
  virtual InfluenceMesh* GetInfluenceMesh() const = 0;
  virtual const FastDynamicArray<ReferencePoint, 3>& GetReferencePoints() const = 0;

 protected:
  ~MeshInstanceSource() = default;
};

// A mesh of one level: one material per chunk, same index.
class IndexedMeshSource : public MeshInstanceSource {
 public:
  virtual const AutoReferenceArray<AutoReference<GeometryChunk>>& GetChunks() const = 0;
  virtual const AutoReferenceArray<AutoReference<Material>>& GetMaterials() const = 0;

 protected:
  ~IndexedMeshSource() = default;
};

}  // namespace Brov
