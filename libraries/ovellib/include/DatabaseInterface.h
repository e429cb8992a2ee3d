#pragma once
// The asset database's way into the validation library: OvelLib::Init installs one of these
// with the asset database when the library starts and Shutdown removes it, so the database's
// checks (commit, the error list, asset statistics, known kinds) run through the library only
// while it can answer them.
#include "lifecycle/KELValidateAsset.h"

namespace OvelLib {

class DatabaseInterface : public KELValidationLibrary {
 public:
  Container* CreateContainer() override;
  void DestroyContainer(Container* container) override;
  // The configuration's file name is not needed: the database and folder say where it is.
  void SetAssetFolder(const char* archiveName, const char* folder, const char* configName) override;
  bool ValidateAsset(const char* archiveName, const char* configPath, ResultsLog& log, Container& container) override;
  bool ExportContainer(Container& container, ResultsLog& log) override;
  void ReleaseMeshes() override;
  // The flag is the template store's mesh-problem flag.
  void SetMeshesLoaded(bool loaded) override;
  bool IsKnownKind(const char* kind) override;
  // One record per mesh the template store holds for the checked asset.
  void GetLoadedMeshes(std::vector<KELLoadedMesh>& meshes) override;
};

}  // namespace OvelLib
