// A resource database in a temporary folder, with a resource system and a started render kernel
// (software display, the engine's materials), where the simulator's mesh types are made by
// their makers whenever module "*" loads, as the program's plugin entry makes them. Mesh names
// reach them through the engine's built-in list: "ferrox.*" directly, "im", "lm" and "lm.txt"
// by its remaps.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "FerroxIndexedMeshLODResource.h"
#include "FerroxIndexedMeshResource.h"
#include "ResourceDatabaseRig.h"
#include "Wait.h"
#include "brov/hub/UId.h"

namespace ferrox_test {

inline void MakeFerroxMeshTypes() {
  MakeFerroxIndexedMeshResourceType(Brov::PString(FerroxIndexedMeshResource::kTypeName), Brov::UId(), Brov::UId());
  MakeFerroxIndexedMeshLODResourceType(Brov::PString(FerroxIndexedMeshLODResource::kTextTypeName), Brov::UId(),
                                       Brov::UId());
  MakeFerroxIndexedMeshLODResourceType(Brov::PString(FerroxIndexedMeshLODResource::kTypeName), Brov::UId(),
                                       Brov::UId());
}

using Database = testsupport::ResourceDatabaseRig::Database;

class FerroxMeshDatabaseTest : public testsupport::ResourceDatabaseRig {
 protected:
  FerroxMeshDatabaseTest() : ResourceDatabaseRig("fxmeshdb") {}
  void SetUp() override {
    MakeFolders();
    StartDatabase("fxm", MakeFerroxMeshTypes);
  }
  // The simulator mesh resource of that name, not loading yet, with the kernel stored; null
  // when the database has none of that kind.
  FerroxGeometryBaseResource* Get(const std::string& name) {
    Brov::Resource* r = db_->Get(Brov::PString(name.c_str()), Brov::ResourceDatabase::kNoLoad);
    auto* mesh = dynamic_cast<FerroxGeometryBaseResource*>(r);
    if (mesh) {
      mesh->SetRenderKernel(kernel_->kernel);
    } else if (r) {
      r->ReleaseReference();
    }
    return mesh;
  }
  // Queues the resource for the loader thread, waits until the thread has
  // read it, then locks it: the lock completes what the thread read.
  int LockAfterLoader(FerroxGeometryBaseResource* r) {
    system_->QueueLoad(r);
    const auto read = [r] {
      return r->GetState() == Brov::Resource::kLoaded || r->GetState() == Brov::Resource::kInvalid;
    };
    EXPECT_TRUE(testsupport::WaitUntil(read)) << "state " << r->GetState();
    return r->Lock();
  }
};

}  // namespace ferrox_test
