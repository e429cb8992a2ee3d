#pragma once
// FerroxIndexedMeshResource: one simulator mesh file (".im", the chunked "IDXM" form), type
// "ferrox.im". Load reads the whole file and then the mesh into a FerroxIndexedMeshDefinition
// made with the resource's load options, LoadComplete puts its textures on and builds its
// chunks on the render kernel's display. The resource keeps the definition until it goes and
// makes drawable instances of it. Every failure of the definition is reported as
// RES_FAILED_TO_LOAD, as is a load without render kernel or without material manager.
#include <cstdint>

#include "FerroxGeometryBaseResource.h"

namespace Brov {
class UId;
}

class FerroxIndexedMeshResource : public FerroxGeometryBaseResource {
 public:
  static constexpr const char* kTypeName = "ferrox.im";
  static constexpr const char* kClassId = "B9E68EA1-56A3-4a6d-9D5D-C5C020F944E6";

  FerroxIndexedMeshResource(const Brov::PString& name, const Brov::ResourceDatabase* db);
  ~FerroxIndexedMeshResource() override;

  // The engine's LoadAll, then the textures of the materials that are not loaded are asked for
  // their images: false at the first that failed.
  bool LoadAll() override;
  // The engine's answer when not 0; else the materials' (0 loaded, 5 a texture loading, 1 a
  // texture or material failed).
  int IsAllLoaded() override;
  int Load(const char* fileName) override;
  int LoadComplete() override;
  int32_t CalculateSize() override;
  // 0 without a definition; else 176 + 84 a bone + 52 an attachment record + every chunk's
  // vertex bytes and 2 bytes an index (an estimate for the resource cache).
  int32_t CalculateDataSize() override;
  // A skinned instance for a mesh with bones skinned by matrices (it must have a root bone,
  // else null), else a rigid one; null without render kernel or definition.
  Brov::Particle* CreateMeshInstance() override;
  FerroxIndexedMeshDefinition* GetDefinition() const override { return definition_; }

 private:
  FerroxIndexedMeshDefinition* definition_ = nullptr;
};

// Registers the resource factory under that name (the plug-in's and the program's tables
// call it). A zero class id or group stands for the type's own; a name the group holds
// already makes nothing.
void MakeFerroxIndexedMeshResourceType(const Brov::PString& name, const Brov::UId& classId, const Brov::UId& groupId);
