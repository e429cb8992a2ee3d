#pragma once
// FerroxMeshLoadOwner: what the simulator's mesh definitions see as the resource they load
// for. The definitions belong to the mesh layer and ask an engine geometry resource for its
// name and database (to resolve file names and find textures), its file path (level files
// beside a LOD text) and its priority (given to materials). A simulator mesh resource is a
// plain engine resource, so it hands them this stand-in, which carries those values of the
// real resource and is never registered with a database.
#include "brov/model/GeometryBaseResource.h"

class FerroxMeshLoadOwner : public Brov::GeometryBaseResource {
 public:
  explicit FerroxMeshLoadOwner(const Brov::Resource& owner);
  // Takes the owner's file path, priority and render kernel as they are now.
  void Refresh(const Brov::Resource& owner, Brov::RenderKernel* kernel);
};
