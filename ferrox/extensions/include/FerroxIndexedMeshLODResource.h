#pragma once
// FerroxIndexedMeshLODResource: a simulator mesh with levels of detail, types "ferrox.lm" (the
// "LODM" file, read by Load) and "ferrox.lm.txt" (the LOD text naming one mesh file per
// level, read by LoadTxt); both make the same class. The definition, a
// FerroxIndexedMeshLODDefinition made with the resource's load options, is kept until the
// resource goes and shared by the instances it makes. Every failure of the definition is
// reported as RES_FAILED_TO_LOAD, as is a load without render kernel or material manager.
#include <cstdint>

#include "FerroxGeometryBaseResource.h"
#include "FerroxIndexedMeshLODDefinition.h"

namespace Brov {
class UId;
}

class FerroxIndexedMeshLODResource : public FerroxGeometryBaseResource {
 public:
  static constexpr const char* kTypeName = "ferrox.lm";
  static constexpr const char* kTextTypeName = "ferrox.lm.txt";
  static constexpr const char* kClassId = "8FCC40D7-8BDD-4d14-B528-65692F5DF710";

  FerroxIndexedMeshLODResource(const Brov::PString& name, const Brov::ResourceDatabase* db);
  ~FerroxIndexedMeshLODResource() override;

  // As the plain resource's, over the materials of every level.
  bool LoadAll() override;
  int IsAllLoaded() override;
  int Load(const char* fileName) override;
  int LoadTxt(const char* fileName) override;
  int LoadComplete() override;
  // 0 without a definition; else 84 a bone, 52 an attachment record, 4 a switch distance,
  // 12 a named level, 40 a level, every chunk's vertex bytes and 2 bytes an index, and with
  // bone records 68 + 4 per influence table of the first record and per table 8 + 12 an entry
  // + 20 an influence.
  int32_t CalculateDataSize() override;
  // A skinned instance for a definition with bones (it must have a root bone, else null), a
  // rigid one otherwise; null without render kernel or definition.
  Brov::Particle* CreateMeshInstance() override;
  FerroxIndexedMeshLODDefinition* GetDefinition() const override { return definition_; }

 private:
  // Load and LoadTxt: a new definition reads the LOD file, or the LOD text, and is kept when
  // it answers 0.
  int LoadDefinition(const char* fileName, bool text);

  FerroxIndexedMeshLODDefinition* definition_ = nullptr;
};

// Registers the resource factory under that name (both LOD type names use it). A zero class
// id or group stands for the type's own; a name the group holds already makes nothing.
void MakeFerroxIndexedMeshLODResourceType(const Brov::PString& name, const Brov::UId& classId,
                                          const Brov::UId& groupId);
