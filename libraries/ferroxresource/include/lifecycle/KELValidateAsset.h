#pragma once
// Checking an asset folder's configuration with the validation library. The library installs
// itself here when it starts; until then no asset can be checked.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "brov/base/PString.h"

class ResultsLog;
namespace OvelLib {
class Container;
}

// One mesh the validation loaded, as the validation library counts it: its polygons,
// attachment points, bones and animations, the texture count of each of its materials, and its
// textures by name with their sizes in bytes (a name may be listed more than once).
struct KELLoadedMesh {
  int32_t polygons = 0;
  int32_t attachmentPoints = 0;
  int32_t bones = 0;
  int32_t animations = 0;
  std::vector<int32_t> materialTextureCounts;
  std::vector<std::pair<std::string, int32_t>> textures;
};

// What the check needs of the validation library.
class KELValidationLibrary {
 public:
  virtual ~KELValidationLibrary();
  // An empty container for the checked configuration, and its end.
  virtual OvelLib::Container* CreateContainer() = 0;
  virtual void DestroyContainer(OvelLib::Container* container) = 0;
  // Tells the data manager which asset folder (archive name null for a plain folder) and which
  // configuration file the check is about.
  virtual void SetAssetFolder(const char* archiveName, const char* folder, const char* configName) = 0;
  // Checks the configuration file, logging what it finds; false when it could not be checked.
  virtual bool ValidateAsset(const char* archiveName, const char* configPath, ResultsLog& log,
                             OvelLib::Container& container) = 0;
  // Writes the checked configuration back (into nothing that is kept); false, with the findings
  // in the log, when it does not write cleanly.
  virtual bool ExportContainer(OvelLib::Container& container, ResultsLog& log) = 0;
  // Lets go of the meshes the check loaded and clears the data manager's loaded-mesh flag.
  virtual void ReleaseMeshes() = 0;
  virtual void SetMeshesLoaded(bool loaded) = 0;
  // Whether the library knows assets of the kind (a configuration's "kind").
  virtual bool IsKnownKind(const char* /*kind*/) { return false; }
  // The meshes the data manager holds after a check, before ReleaseMeshes.
  virtual void GetLoadedMeshes(std::vector<KELLoadedMesh>& meshes) { meshes.clear(); }
};

// Null removes the library.
void KELSetValidationLibrary(KELValidationLibrary* library);
KELValidationLibrary* KELGetValidationLibrary();

// Checks the configuration of the asset folder ("config.txt", else "config.chump"); true when the
// check added no error to the log and the checked configuration wrote back cleanly. False without a configuration file (nothing logged) and while
// no validation library is installed.
bool KELValidateAsset(const Brov::PString& archiveName, const char* folder, ResultsLog& log);
