#pragma once
// A fixture that gives each test its own registry, desktop folders and named-object
// namespace below a temporary folder, and records message boxes instead of showing them.
#include "platform/Debug.h"
#include "platform/Registry.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace gantrel_test {

struct MessageBoxCall {
  std::string text;
  std::string caption;
  uint32_t style;
};

inline std::vector<MessageBoxCall>& MessageBoxes() {
  static std::vector<MessageBoxCall> calls;
  return calls;
}

inline int RecordMessageBox(const char* text, const char* caption, uint32_t style) {
  MessageBoxes().push_back({text, caption, style});
  return 1;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class GantrelEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    folder_ = std::make_unique<testsupport::TempFolder>("gantrel");
    ASSERT_TRUE(folder_->Valid());
    root_ = folder_->Path();
    fs::create_directories(root_ / "registry");
    fs::create_directories(root_ / "data");
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "runtime");
    fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    Set("ZAL_REGISTRY_DIR", (root_ / "registry").string());
    Set("XDG_DATA_HOME", (root_ / "data").string());
    Set("XDG_CONFIG_HOME", (root_ / "config").string());
    // Named objects and local sockets stay below the test's folder.
    Set("XDG_RUNTIME_DIR", (root_ / "runtime").string());
    Set("ZAL_IPC_NAMESPACE", "gt" + std::to_string(::getpid()) + "-" + std::to_string(++Counter()));
    MessageBoxes().clear();
    platform::SetMessageBoxPresenter(&RecordMessageBox);
  }

  void TearDown() override {
    platform::SetMessageBoxPresenter(nullptr);
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had) ::setenv(it->name.c_str(), it->value.c_str(), 1);
      else ::unsetenv(it->name.c_str());
    }
    folder_.reset();
  }

  // Sets an environment variable for this test only.
  void Set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.push_back({name, old ? old : "", old != nullptr});
    ::setenv(name.c_str(), value.c_str(), 1);
  }

  // The default text of a key of `root`; "<missing>" when the key or value is not there.
  static std::string Default(platform::RegKey root, const std::string& path,
                             const char* name = nullptr) {
    platform::RegKey key = nullptr;
    if (platform::RegOpenKey(root, path.c_str(), platform::RegAccess::Read, &key) !=
        platform::RegResult::Success)
      return "<missing>";
    std::string value;
    platform::RegType type = platform::RegType::None;
    const platform::RegResult r = platform::RegQueryValue(key, name, &type, &value);
    platform::RegCloseKey(key);
    return r == platform::RegResult::Success ? value : "<missing>";
  }

  std::filesystem::path root_;

 private:
  struct Saved {
    std::string name, value;
    bool had;
  };
  static int& Counter() {
    static int n = 0;
    return n;
  }
  std::vector<Saved> saved_;
  std::unique_ptr<testsupport::TempFolder> folder_;
};

}  // namespace gantrel_test
