#pragma once
// The patch plug-in's modules as an outside tool sees them: loaded with dlopen, called through
// their exports. Tests run on every form built here (the release form and, in the checking
// tree, the "_d" form).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "IndexFileGenerator.h"
#include "files/TFile.h"
#include "index/AssetIndex.h"

namespace kelpatchtest {

namespace fs = std::filesystem;

inline std::vector<std::string> ModulePaths() {
  std::vector<std::string> paths{KELPATCH_MODULE};
  if (*KELPATCH_MODULE_D) paths.emplace_back(KELPATCH_MODULE_D);
  return paths;
}

inline std::string ModuleLabel(const ::testing::TestParamInfo<std::string>& info) {
  return info.param.find("_d.so") != std::string::npos ? "checking" : "release";
}

struct PatchModule {
  using NameFunction = const char* (*)();
  using DiffFunction = bool (*)(const char*, const char*, const char*, const char*);
  using PatchFunction = bool (*)(const char*, const char*, const char*);

  explicit PatchModule(const std::string& path) {
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    getName = reinterpret_cast<NameFunction>(dlsym(handle, "GetName"));
    diff = reinterpret_cast<DiffFunction>(dlsym(handle, "Diff"));
    patch = reinterpret_cast<PatchFunction>(dlsym(handle, "Patch"));
  }
  // The module stays loaded for the test program's life: the release form's engine keeps
  // process-long state of its own, which unloading would leave unreachable.
  ~PatchModule() = default;
  PatchModule(const PatchModule&) = delete;
  PatchModule& operator=(const PatchModule&) = delete;
  bool Loaded() const { return handle && getName && diff && patch; }

  void* handle = nullptr;
  NameFunction getName = nullptr;
  DiffFunction diff = nullptr;
  PatchFunction patch = nullptr;
};

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A KUID's 8 bytes in the patch files.
inline std::string KUIDBytes(const KUID& kuid) {
  uint32_t words[2];
  kuid.Get64(words);
  std::string bytes(8, '\0');
  std::memcpy(&bytes[0], &words[1], 4);
  std::memcpy(&bytes[4], &words[0], 4);
  return bytes;
}

inline std::string RecordsBytes(const std::vector<const AssetIndexRec*>& records) {
  std::string bytes;
  for (const AssetIndexRec* record : records) bytes += fixtures::RecordForm(*record);
  return bytes;
}

// A temporary folder per test, with a module of the parameter's form loaded.
class PatchModuleTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    static int counter = 0;
    dir_ = fs::temp_directory_path() / ("kelpatch-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    module_ = std::make_unique<PatchModule>(GetParam());
    ASSERT_TRUE(module_->Loaded()) << dlerror();
  }
  void TearDown() override {
    module_.reset();
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }

  // "<dir>/<name>/" made, as the texts passed to the plug-in.
  std::string Folder(const std::string& name) {
    fs::create_directories(dir_ / name);
    return (dir_ / name).string() + "/";
  }

  bool Diff(const std::string& oldRoot, const std::string& newRoot, const std::string& patchDir) {
    return module_->diff("assets.tdx", oldRoot.c_str(), newRoot.c_str(), patchDir.c_str());
  }
  // Patch takes the root without a trailing separator.
  bool Patch(const std::string& root, const std::string& patchDir) {
    std::string r = root;
    if (!r.empty() && r.back() == '/') r.pop_back();
    return module_->patch("assets.tdx", r.c_str(), patchDir.c_str());
  }

  fs::path dir_;
  std::unique_ptr<PatchModule> module_;
};

}  // namespace kelpatchtest
