#pragma once
// Brov::IndexedMeshResource: one mesh file of the chunked "IDXM" form, type "im". Load reads
// the file's headers into a mesh definition; a file of the older layout is only noted then and
// read whole by the older definition when loading completes. LoadComplete builds the chunks
// and materials on the render kernel's display, takes over the chunks, materials, skeleton,
// influence mesh and reference points, deletes the definition and shares that data with every
// instance it makes. Every failure of a definition is reported as RES_FAILED_TO_LOAD.
#include <cstdint>

#include "brov/base/AutoReferenceArray.h"
#include "brov/base/FastDynamicArray.h"
#include "brov/base/Quaternion.h"
#include "brov/base/ReferenceCount.h"
#include "brov/base/String.h"
#include "brov/base/Vector3.h"
#include "brov/model/GeometryBaseResource.h"
#include "brov/model/MeshInstanceSource.h"
#include "brov/scene/OrientedBox.h"
#include "brov/scene/ReferencePoint.h"

namespace Brov {

class GeometryChunk;
class IndexedMeshDefinition;
class InfluenceMesh;
class Material;
class ParticleBone;
class UId;

class IndexedMeshResource : public GeometryBaseResource, public IndexedMeshSource {
 public:
  static constexpr const char* kTypeName = "im";
  static constexpr const char* kClassId = "1FB69C26-D9B8-443e-9841-CF24C109C42C";

  using ChunkArray = AutoReferenceArray<AutoReference<GeometryChunk>>;
  using MaterialArray = AutoReferenceArray<AutoReference<Material>>;
  using ReferencePointList = FastDynamicArray<ReferencePoint, 3>;

  IndexedMeshResource(const PString& name, const ResourceDatabase* db);
  ~IndexedMeshResource() override;

  bool LoadAll() override;
  // 0 loaded with every texture of its materials, 1 the resource or a texture failed, 5 still
  // loading.
  int IsAllLoaded() override;
  int Load(const char* fileName) override;
  int LoadComplete() override;
  int32_t CalculateSize() override;
  int32_t CalculateDataSize() override;
  // A skinned instance when the mesh has a skeleton and an influence mesh, else a rigid one,
  // bound to this resource; null without a render kernel or when it does not bind.
  Particle* CreateMeshInstance() override;

  // ---- What the instances share
  const ChunkArray& GetChunks() const override { return chunks_; }
  const MaterialArray& GetMaterials() const override { return materials_; }
  const OrientedBox& GetBounds() const override { return bounds_; }
  const Vector3& GetMeshPosition() const override { return position_; }
  const Quaternion& GetMeshOrientation() const override { return orientation_; }
  ParticleBone* GetRootBone() const override { return rootBone_; }
  InfluenceMesh* GetInfluenceMesh() const override { return influence_; }
  const ReferencePointList& GetReferencePoints() const override { return referencePoints_; }
  bool IsLegacy() const { return legacy_; }
  bool HasDefinition() const { return definition_ != nullptr; }

 protected:
  // The older-layout path of LoadComplete: the whole file read by the older definition, its
  // attachments turned into attachment points of the skeleton or reference points.
  int CompleteLegacyLoad();

  IndexedMeshDefinition* definition_ = nullptr;
  ChunkArray chunks_;
  MaterialArray materials_;
  Vector3 position_{0, 0, 0};
  Quaternion orientation_{0, 0, 0, 1};
  OrientedBox bounds_;
  ParticleBone* rootBone_ = nullptr;
  InfluenceMesh* influence_ = nullptr;
  ReferencePointList referencePoints_;
  bool legacy_ = false;
  String legacyName_;
};

// Registers the resource factory under that name (the plug-in table's maker).
void MakeIndexedMeshResourceType(const PString& name, const UId& classId, const UId& groupId);

}  // namespace Brov
