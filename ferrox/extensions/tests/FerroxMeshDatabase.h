// A resource database in a temporary folder, with a resource system and a started render kernel
// (software display, the engine's materials), where the simulator's mesh types are made by
// their makers whenever module "*" loads, as the program's plugin entry makes them. Mesh names
// reach them through the engine's built-in list: "ferrox.*" directly, "im", "lm" and "lm.txt"
// by its remaps.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../../brov/gfx/tests/MaterialTesting.h"
#include "FerroxIndexedMeshLODResource.h"
#include "FerroxIndexedMeshResource.h"
#include "TempFolder.h"
#include "brov/File.h"
#include "brov/Options.h"
#include "brov/PluginSystem.h"
#include "brov/ResourceDatabase.h"
#include "brov/ResourceSystem.h"
#include "brov/UId.h"

namespace ferrox_test {

inline void MakeFerroxMeshTypes() {
  MakeFerroxIndexedMeshResourceType(Brov::PString(FerroxIndexedMeshResource::kTypeName), Brov::UId(), Brov::UId());
  MakeFerroxIndexedMeshLODResourceType(Brov::PString(FerroxIndexedMeshLODResource::kTextTypeName), Brov::UId(),
                                       Brov::UId());
  MakeFerroxIndexedMeshLODResourceType(Brov::PString(FerroxIndexedMeshLODResource::kTypeName), Brov::UId(),
                                       Brov::UId());
}

class Database : public Brov::ResourceDatabase {
 public:
  explicit Database(const Brov::PString& name) : ResourceDatabase(name) {}
};

class FerroxMeshDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(root_.File("bin").c_str(), 0700);
    ::mkdir(root_.File("db").c_str(), 0700);
    Brov::PluginSystem::SetProgramFolder(root_.File("bin").c_str());
    Brov::PluginSystem::SetStaticPluginList(MakeFerroxMeshTypes);
    kernel_ = std::make_unique<Brov::Testing::StartedKernel>();
    options_ = std::make_unique<Brov::Options>();
    options_->Parse("");
    system_ = std::make_unique<Brov::ResourceSystem>();
    system_->Init(options_.get());
    const std::string name = "fxm" + std::to_string(getpid());
    Brov::File::Subst(Brov::PString(name.c_str()), (root_.File("db") + "/").c_str(), true);
    db_ = std::make_unique<Database>(Brov::PString(name.c_str()));
  }
  void TearDown() override {
    db_.reset();
    system_.reset();
    kernel_.reset();
    Brov::PluginSystem::SetStaticPluginList(nullptr);
    Brov::PluginSystem::SetProgramFolder(nullptr);
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(root_.File("db/" + name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void Write(const std::string& name, const std::string& text) {
    Write(name, std::vector<uint8_t>(text.begin(), text.end()));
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
  // Queues the resource for the loader thread, waits (at most ten seconds) until the thread
  // has read it, then locks it: the lock completes what the thread read.
  int LockAfterLoader(FerroxGeometryBaseResource* r) {
    system_->QueueLoad(r);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (r->GetState() != Brov::Resource::kLoaded && r->GetState() != Brov::Resource::kInvalid &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(r->GetState() == Brov::Resource::kLoaded || r->GetState() == Brov::Resource::kInvalid)
        << "state " << r->GetState();
    return r->Lock();
  }

  testsupport::TempFolder root_{"fxmeshdb"};
  std::unique_ptr<Brov::Testing::StartedKernel> kernel_;
  std::unique_ptr<Brov::Options> options_;
  std::unique_ptr<Brov::ResourceSystem> system_;
  std::unique_ptr<Database> db_;
};

}  // namespace ferrox_test
