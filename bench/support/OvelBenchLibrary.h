#pragma once
// The validation library started for a benchmark on a copy of the shipped template folder
// "OvelData" (the library writes its personal details there) in a temporary folder of its own,
// with the registry below it and the message echo off; shut down and removed with the object.
// The benchmark program names the shipped folder as OVELLIB_DATA_DIR.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ErrorHandler.h"
#include "OvelLib.h"
#include "BenchTemp.h"

namespace benchsupport {

class OvelBenchLibrary {
 public:
  explicit OvelBenchLibrary(const std::string& name)
      : folder_(TempFolder() + "/" + name + "-" + std::to_string(::getpid())) {
    namespace fs = std::filesystem;
    fs::create_directories(folder_ + "/OvelData");
    fs::create_directories(folder_ + "/registry");
    for (const auto& entry : fs::directory_iterator(OVELLIB_DATA_DIR))
      fs::copy_file(entry.path(), folder_ + "/OvelData/" + entry.path().filename().string());
    ::setenv("ZAL_REGISTRY_DIR", (folder_ + "/registry").c_str(), 1);
    if (!OvelLib::Init((folder_ + "/OvelData").c_str(), OvelLib::StartupRecord()))
      std::fprintf(stderr, "OvelLib::Init failed\n");
    if (OvelLib::ErrorHandler* handler = OvelLib::ErrorHandler::Instance()) handler->SetEcho(false);
  }
  ~OvelBenchLibrary() {
    OvelLib::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  OvelBenchLibrary(const OvelBenchLibrary&) = delete;
  OvelBenchLibrary& operator=(const OvelBenchLibrary&) = delete;

  // The temporary folder; benchmarks write their inputs below it.
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
};

}  // namespace benchsupport
