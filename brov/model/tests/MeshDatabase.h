// A resource database in a temporary folder whose "im", "lm" and "lm.txt" names load as mesh
// resources, with a started render kernel (software display, the engine's materials) for the
// resources to complete on.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ResourceDatabaseRig.h"
#include "brov/hub/UId.h"
#include "brov/model/IndexedMeshLODResource.h"
#include "brov/model/IndexedMeshResource.h"

namespace mesh_test {

constexpr char kResourceFactoryGroup[] = "4C414E80-BBDA-11d4-9AD7-0001025364B8";

inline void MakeMeshTypes() {
  const Brov::UId group(kResourceFactoryGroup);
  Brov::MakeIndexedMeshResourceType(Brov::PString(Brov::IndexedMeshResource::kTypeName),
                                    Brov::UId(Brov::IndexedMeshResource::kClassId), group);
  for (const char* name : {Brov::IndexedMeshLODResource::kTypeName, Brov::IndexedMeshLODResource::kTextTypeName})
    Brov::MakeIndexedMeshLODResourceType(Brov::PString(name), Brov::UId(Brov::IndexedMeshLODResource::kClassId), group);
}

using Database = testsupport::ResourceDatabaseRig::Database;

class MeshDatabaseTest : public testsupport::ResourceDatabaseRig {
 protected:
  MeshDatabaseTest() : ResourceDatabaseRig("meshdb") {}
  void SetUp() override {
    MakeFolders();
    std::ofstream(root_.File("bin/plugins.ini"))
        << "+Plugin=*:im:" << Brov::IndexedMeshResource::kClassId << ":" << kResourceFactoryGroup << "\n"
        << "+Plugin=*:lm:" << Brov::IndexedMeshLODResource::kClassId << ":" << kResourceFactoryGroup << "\n"
        << "+Plugin=*:lm.txt:" << Brov::IndexedMeshLODResource::kClassId << ":" << kResourceFactoryGroup << "\n";
    StartDatabase("msh", MakeMeshTypes);
  }
  // The mesh resource of that name, not loading yet, with the kernel stored; null when the
  // database has none.
  Brov::GeometryBaseResource* Get(const std::string& name) {
    auto* r = dynamic_cast<Brov::GeometryBaseResource*>(db_->Get(Brov::PString(name.c_str()), Brov::ResourceDatabase::kNoLoad));
    if (r) r->renderKernel = kernel_->kernel;
    return r;
  }
};

}  // namespace mesh_test
