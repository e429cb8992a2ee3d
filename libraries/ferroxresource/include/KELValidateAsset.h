#pragma once
// Checking an asset folder's configuration with the validation library. The library installs
// itself here when it starts; until then no asset can be checked.
#include "brov/PString.h"

class ResultsLog;
namespace OvelLib {
class Container;
}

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
  // Writes the checked configuration back.
  virtual void ExportContainer(OvelLib::Container& container, ResultsLog& log) = 0;
  // Lets go of the meshes the check loaded and clears the data manager's loaded-mesh flag.
  virtual void ReleaseMeshes() = 0;
  virtual void SetMeshesLoaded(bool loaded) = 0;
};

// Null removes the library.
void KELSetValidationLibrary(KELValidationLibrary* library);

// Checks the configuration of the asset folder ("config.txt", else "config.chump"); true when the
// check added no error to the log. False without a configuration file (nothing logged) and while
// no validation library is installed.
bool KELValidateAsset(const Brov::PString& archiveName, const char* folder, ResultsLog& log);
