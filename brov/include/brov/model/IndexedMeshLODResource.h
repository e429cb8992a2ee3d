#pragma once
// Brov::IndexedMeshLODResource: a mesh with levels of detail, types "lm" (a chunked LOD mesh
// file, read by Load) and "lm.txt" (a LOD text, whose level files are all read when loading
// completes). It keeps the level table, the named meshes and the level-selection settings
// for its instances, which share the level arrays. Every failure of the definition, a file of
// the older layout included, is reported as RES_FAILED_TO_LOAD.
#include <cstdint>

#include "brov/base/Array.h"
#include "brov/base/FastDynamicArray.h"
#include "brov/base/Quaternion.h"
#include "brov/base/String.h"
#include "brov/base/Vector3.h"
#include "brov/model/GeometryBaseResource.h"
#include "brov/model/IndexedMeshLODDefinition.h"
#include "brov/model/IndexedMeshLODSource.h"
#include "brov/scene/OrientedBox.h"
#include "brov/scene/ReferencePoint.h"

namespace Brov {

class InfluenceMesh;
class ParticleBone;
class UId;

class IndexedMeshLODResource : public GeometryBaseResource, public IndexedMeshLODSource {
 public:
  static constexpr const char* kTypeName = "lm";
  static constexpr const char* kTextTypeName = "lm.txt";
  static constexpr const char* kClassId = "C26379F3-FC4A-4de2-908C-E24CD669EF87";

  using NamedMeshArray = IndexedMeshLODDefinition::NamedMeshArray;
  using LevelArray = IndexedMeshLODDefinition::LevelArray;
  using ReferencePointList = FastDynamicArray<ReferencePoint, 3>;

  IndexedMeshLODResource(const PString& name, const ResourceDatabase* db);
  ~IndexedMeshLODResource() override;

  bool LoadAll() override;
  // 0 loaded with every texture of every level's materials, 1 the resource or a texture
  // failed, 5 still loading.
  int IsAllLoaded() override;
  int Load(const char* fileName) override;
  int LoadTxt(const char* fileName) override;
  int LoadComplete() override;
  int32_t CalculateDataSize() override;
  // A skinned LOD instance when the mesh has a skeleton and an influence mesh, else a rigid
  // one, bound to this resource; null without a render kernel or when it does not bind.
  Particle* CreateMeshInstance() override;

  // ---- What the instances read
  const NamedMeshArray& GetNamedMeshes() const override { return namedMeshes_; }
  const LevelArray& GetLevels() const override { return levels_; }
  const Array<float, 128>& GetDistances() const override { return distances_; }
  uint32_t GetCalcPoint() const override { return calcPoint_; }
  float GetOffset() const override { return offset_; }
  float GetMultiplier() const override { return multiplier_; }
  float GetAnimationCutOff() const override { return animationCutOff_; }
  const OrientedBox& GetBounds() const override { return bounds_; }
  const Vector3& GetMeshPosition() const override { return position_; }
  const Quaternion& GetMeshOrientation() const override { return orientation_; }
  ParticleBone* GetRootBone() const override { return rootBone_; }
  InfluenceMesh* GetInfluenceMesh() const override { return influence_; }
  const ReferencePointList& GetReferencePoints() const override { return referencePoints_; }
  bool HasDefinition() const { return definition_ != nullptr; }
  bool IsText() const { return text_; }

 protected:
  IndexedMeshLODDefinition* definition_ = nullptr;
  String fileName_;
  bool text_ = false;
  Vector3 position_{0, 0, 0};
  Quaternion orientation_{0, 0, 0, 1};
  OrientedBox bounds_;
  Array<float, 128> distances_;
  uint32_t calcPoint_ = 0;
  float offset_ = 0.0f;
  float multiplier_ = 1.0f;
  float animationCutOff_ = 0.0f;
  NamedMeshArray namedMeshes_;
  LevelArray levels_;
  ParticleBone* rootBone_ = nullptr;
  InfluenceMesh* influence_ = nullptr;
  ReferencePointList referencePoints_;
};

// Registers the resource factory under that name (the plug-in table's maker, for "lm" and
// "lm.txt" alike).
void MakeIndexedMeshLODResourceType(const PString& name, const UId& classId, const UId& groupId);

}  // namespace Brov
