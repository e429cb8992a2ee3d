/*
 * Builds a geometry resource that borrows another resource's name and database, then copies its
 * path and priority on each Refresh.
 */
#include "FerroxMeshLoadOwner.h"

FerroxMeshLoadOwner::FerroxMeshLoadOwner(const Brov::Resource& owner)
    : Brov::GeometryBaseResource(owner.GetName(), owner.GetDatabase()) {}

void FerroxMeshLoadOwner::Refresh(const Brov::Resource& owner, Brov::RenderKernel* kernel) {
  filePath_ = owner.GetFilePath();
  priority_ = owner.GetPriority();
  renderKernel = kernel;
}
