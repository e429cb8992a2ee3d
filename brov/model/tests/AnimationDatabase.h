// A resource database in a temporary folder whose "kin" and "kintxt" names load as animation
// resources, for the tests of animation copies, the animator and the animation resources.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "brov/base/files/File.h"
#include "brov/base/Options.h"
#include "brov/hub/PluginSystem.h"
#include "brov/hub/UId.h"
#include "brov/load/ResourceDatabase.h"
#include "brov/load/ResourceSystem.h"
#include "brov/model/AnimationResource.h"
#include "brov/model/AnimationTxtResource.h"

namespace anim_test {

constexpr char kResourceFactoryGroup[] = "4C414E80-BBDA-11d4-9AD7-0001025364B8";

// Registers in code the same two types, with the same classes and group, that SetUp lists in
// plugins.ini.
inline void MakeAnimationTypes() {
  Brov::MakeAnimationResourceType(Brov::PString(Brov::AnimationResource::kTypeName),
                                  Brov::UId(Brov::AnimationResource::kClassId), Brov::UId(kResourceFactoryGroup));
  Brov::MakeAnimationTxtResourceType(Brov::PString(Brov::AnimationTxtResource::kTypeName),
                                     Brov::UId(Brov::AnimationTxtResource::kClassId),
                                     Brov::UId(kResourceFactoryGroup));
}

class Database : public Brov::ResourceDatabase {
 public:
  explicit Database(const Brov::PString& name) : ResourceDatabase(name) {}
  // Closes while this object is still whole, before the base destructor runs.
  ~Database() override { Close(); }
};

// Gives each test its own folder, with bin for plugins.ini and db for the resources. SetUp
// prepares only the folders and the plugin system; the database exists once the test has called
// Start, which takes the options, and Write puts files into db.
class AnimationDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time apart; anything left
    // under the same name is removed first.
    root_ = std::filesystem::temp_directory_path() /
            ("brov-anim-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "bin");
    std::filesystem::create_directories(root_ / "db");
    // The stream is a temporary, so the file is written out and closed before SetProgramFolder is
    // called.
    std::ofstream(root_ / "bin" / "plugins.ini")
        << "+Plugin=*:kin:" << Brov::AnimationResource::kClassId << ":" << kResourceFactoryGroup << "\n"
        << "+Plugin=*:kintxt:" << Brov::AnimationTxtResource::kClassId << ":" << kResourceFactoryGroup << "\n";
    Brov::PluginSystem::SetProgramFolder((root_ / "bin").c_str());
    Brov::PluginSystem::SetStaticPluginList(MakeAnimationTypes);
  }
  // The database goes before the system it was opened under. The plugin settings are static and
  // would otherwise reach the next test, and the folder goes last, when the database is gone.
  void TearDown() override {
    db_.reset();
    system_.reset();
    Brov::PluginSystem::SetStaticPluginList(nullptr);
    Brov::PluginSystem::SetProgramFolder(nullptr);
    std::filesystem::remove_all(root_);
  }
  void Start(const char* optionText = "-ResourceCaching") {
    options_ = std::make_unique<Brov::Options>();
    options_->Parse(optionText);
    system_ = std::make_unique<Brov::ResourceSystem>();
    system_->Init(options_.get());
    const std::string name = "anm" + std::to_string(getpid());
    // Ties the name to the db folder, so it has to come before the database of that name is made.
    Brov::File::Subst(Brov::PString(name.c_str()), ((root_ / "db").string() + "/").c_str(), true);
    db_ = std::make_unique<Database>(Brov::PString(name.c_str()));
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    // Binary mode writes the bytes as given, with no newline changes.
    std::ofstream out(root_ / "db" / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void Write(const std::string& name, const std::string& text) {
    Write(name, std::vector<uint8_t>(text.begin(), text.end()));
  }

  std::filesystem::path root_;
  // Declared ahead of system_, which is given a bare pointer to it, and so destroyed after it.
  std::unique_ptr<Brov::Options> options_;
  std::unique_ptr<Brov::ResourceSystem> system_;
  std::unique_ptr<Database> db_;
};

}  // namespace anim_test
