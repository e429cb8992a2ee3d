// A resource database in a temporary folder whose "im", "lm" and "lm.txt" names load as mesh
// resources, with a started render kernel (software display, the engine's materials) for the
// resources to complete on.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../gfx/tests/MaterialTesting.h"
#include "TempFolder.h"
#include "brov/File.h"
#include "brov/IndexedMeshLODResource.h"
#include "brov/IndexedMeshResource.h"
#include "brov/Options.h"
#include "brov/PluginSystem.h"
#include "brov/ResourceDatabase.h"
#include "brov/ResourceSystem.h"
#include "brov/UId.h"

namespace mesh_test {

constexpr char kResourceFactoryGroup[] = "4C414E80-BBDA-11d4-9AD7-0001025364B8";

inline void MakeMeshTypes() {
  const Brov::UId group(kResourceFactoryGroup);
  Brov::MakeIndexedMeshResourceType(Brov::PString(Brov::IndexedMeshResource::kTypeName),
                                    Brov::UId(Brov::IndexedMeshResource::kClassId), group);
  for (const char* name : {Brov::IndexedMeshLODResource::kTypeName, Brov::IndexedMeshLODResource::kTextTypeName})
    Brov::MakeIndexedMeshLODResourceType(Brov::PString(name), Brov::UId(Brov::IndexedMeshLODResource::kClassId), group);
}

class Database : public Brov::ResourceDatabase {
 public:
  explicit Database(const Brov::PString& name) : ResourceDatabase(name) {}
};

class MeshDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(root_.File("bin").c_str(), 0700);
    ::mkdir(root_.File("db").c_str(), 0700);
    std::ofstream(root_.File("bin/plugins.ini"))
        << "+Plugin=*:im:" << Brov::IndexedMeshResource::kClassId << ":" << kResourceFactoryGroup << "\n"
        << "+Plugin=*:lm:" << Brov::IndexedMeshLODResource::kClassId << ":" << kResourceFactoryGroup << "\n"
        << "+Plugin=*:lm.txt:" << Brov::IndexedMeshLODResource::kClassId << ":" << kResourceFactoryGroup << "\n";
    Brov::PluginSystem::SetProgramFolder(root_.File("bin").c_str());
    Brov::PluginSystem::SetStaticPluginList(MakeMeshTypes);
    kernel_ = std::make_unique<Brov::Testing::StartedKernel>();
    options_ = std::make_unique<Brov::Options>();
    options_->Parse("");
    system_ = std::make_unique<Brov::ResourceSystem>();
    system_->Init(options_.get());
    const std::string name = "msh" + std::to_string(getpid());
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
  // The mesh resource of that name, not loading yet, with the kernel stored; null when the
  // database has none.
  Brov::GeometryBaseResource* Get(const std::string& name) {
    auto* r = dynamic_cast<Brov::GeometryBaseResource*>(db_->Get(Brov::PString(name.c_str()), Brov::ResourceDatabase::kNoLoad));
    if (r) r->renderKernel = kernel_->kernel;
    return r;
  }

  testsupport::TempFolder root_{"meshdb"};
  std::unique_ptr<Brov::Testing::StartedKernel> kernel_;
  std::unique_ptr<Brov::Options> options_;
  std::unique_ptr<Brov::ResourceSystem> system_;
  std::unique_ptr<Database> db_;
};

}  // namespace mesh_test
