#pragma once
// The set-up of the benchmarks that run the content manager's commands over many generated
// assets: a folder of the benchmark's own (with the registry the views read their settings
// from), the first rows of the generated assets in the process's asset index, a configuration
// file for each on disk, a reader of those files and a validation library that knows their kind.
// The engine's and the database's headers come before Qt's, whose keyword macros they trip over.
#include "AssetIndexRows.h"
#include "index/AssetIndex.h"
#include "lifecycle/KELValidateAsset.h"
#include "support/BenchTemp.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace benchsupport {

// "<temporary folder>/<name>_<pid>", made with its "registry" folder, which the views' settings
// are read from from now on.
inline std::string MakeRegistryFolder(const std::string& name) {
  const std::string path = TempFolder() + "/" + name + "_" + std::to_string(getpid());
  std::filesystem::create_directories(path + "/registry");
  ::setenv("ZAL_REGISTRY_DIR", (path + "/registry").c_str(), 1);
  return path;
}

// The first rows generated assets in the process's asset index; the first call fills it.
inline void FillIndex(int rows) {
  static bool filled = [rows] {
    AssetIndex& index = KELGetAssetIndex();
    for (int i = 0; i < rows; ++i) index.InsertRecord(new AssetIndexRec(GeneratedAssetRows()[static_cast<size_t>(i)]));
    index.SortIndex();
    return true;
  }();
  (void)filled;
}

// The folder of generated asset n's configuration file, "<folder>/configs/<n>/config.txt".
inline std::string ConfigFolder(const std::string& folder, int n) {
  return folder + "/configs/" + std::to_string(n);
}

// Writes the configuration files of the first rows generated assets, of a kind SceneryKinds
// knows; the first call writes them.
inline void WriteConfigs(const std::string& folder, int rows) {
  static bool written = [&folder, rows] {
    for (int i = 0; i < rows; ++i) {
      std::filesystem::create_directories(ConfigFolder(folder, i));
      std::ofstream out(ConfigFolder(folder, i) + "/config.txt", std::ios::binary);
      out << "kuid " << GeneratedAssetRows()[static_cast<size_t>(i)].kuid.GetString().Text() << "\n"
          << "kind scenery\n"
          << "username \"Asset " << i << "\"\n";
    }
    return true;
  }();
  (void)written;
}

// Reads a record's configuration from its file of WriteConfigs (the record's content id names it).
class FileConfigReader : public KELAssetConfigReader {
 public:
  explicit FileConfigReader(std::string folder) : folder_(std::move(folder)) {}
  TagContainer ReadAssetConfigFile(const AssetIndexRec& record) override {
    TagContainer config;
    if (!AssetIndex::ReadConfigFileFromPath(nullptr, ConfigFolder(folder_, record.kuid.contentid).c_str(), config))
      return TagContainer();
    return config;
  }
  bool UpdateAssetIndexRec(AssetIndexRec&, const TagContainer&, bool) override { return false; }

 private:
  std::string folder_;
};

// A validation library that knows the kind "scenery" and checks nothing.
class SceneryKinds : public KELValidationLibrary {
 public:
  OvelLib::Container* CreateContainer() override { return nullptr; }
  void DestroyContainer(OvelLib::Container*) override {}
  void SetAssetFolder(const char*, const char*, const char*) override {}
  bool ValidateAsset(const char*, const char*, ResultsLog&, OvelLib::Container&) override { return false; }
  bool ExportContainer(OvelLib::Container&, ResultsLog&) override { return false; }
  void ReleaseMeshes() override {}
  void SetMeshesLoaded(bool) override {}
  bool IsKnownKind(const char* kind) override { return kind && std::string(kind) == "scenery"; }
};

}  // namespace benchsupport
