#include "brov/GeometryBaseResource.h"

namespace Brov {

GeometryBaseResource::GeometryBaseResource(const PString& name, const ResourceDatabase* db) : Resource(name, db) {}

GeometryBaseResource::~GeometryBaseResource() { missingMaterials.Clear(); }

int GeometryBaseResource::Load(const char*) { return RES_NO_LOAD_METHOD; }

int GeometryBaseResource::LoadTxt(const char*) { return RES_NO_LOAD_METHOD; }

bool GeometryBaseResource::Unload() { return false; }

int32_t GeometryBaseResource::CalculateSize() { return static_cast<int32_t>(0xFFFFFFFFu); }

int32_t GeometryBaseResource::CalculateDataSize() { return 0; }

Resource* GeometryBaseResource::GetRedirection() const { return nullptr; }

Particle* GeometryBaseResource::CreateMeshInstance() { return nullptr; }

void GeometryBaseResource::ClearList() { missingMaterials.Clear(); }

}  // namespace Brov
