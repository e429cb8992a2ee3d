/*
 * Forwards requests on containers, assets and meshes to the library's own functions and to the
 * shared data manager. The calls that reach the manager hold the library's recursive lock while
 * they check that the library is started, and do nothing when it is not. Null strings from the
 * caller become empty ones before they are passed on.
 */
#include "DatabaseInterface.h"

#include <mutex>

#include "Container.h"
#include "DataManager.h"
#include "MeshData.h"
#include "OvelLib.h"
#include "tags/TagContainer.h"

namespace OvelLib {

Container* DatabaseInterface::CreateContainer() { return new Container(); }

void DatabaseInterface::DestroyContainer(Container* container) {
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  delete container;
}

void DatabaseInterface::SetAssetFolder(const char* archiveName, const char* folder, const char*) {
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  if (!IsStarted()) return;
  DataManager::Instance()->SetAssetFolder(archiveName ? archiveName : "", folder ? folder : "");
}

bool DatabaseInterface::ValidateAsset(const char* archiveName, const char* configPath, ResultsLog& log,
                                      Container& container) {
  return OvelLib::ValidateAsset(Brov::PString(archiveName ? archiveName : ""), Brov::File::Path(configPath ? configPath : ""),
                                &log, &container);
}

bool DatabaseInterface::ExportContainer(Container& container, ResultsLog& log) {
  return OvelLib::ExportContainer(&container, &log);
}

void DatabaseInterface::ReleaseMeshes() {
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  if (IsStarted()) DataManager::Instance()->ReleaseMeshes();
}

void DatabaseInterface::SetMeshesLoaded(bool loaded) {
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  if (IsStarted()) DataManager::Instance()->SetMeshProblem(loaded);
}

bool DatabaseInterface::IsKnownKind(const char* kind) {
  // The library judges a whole configuration, so the kind is wrapped in a temporary one that holds
  // nothing else.
  TagContainer config;
  config.Create();
  config.SetString("kind", kind ? kind : "");
  return OvelLib::IsKnownKind(config);
}

void DatabaseInterface::GetLoadedMeshes(std::vector<KELLoadedMesh>& meshes) {
  std::lock_guard<std::recursive_mutex> lock(LibraryLock());
  // Cleared before the started check, so that a stopped library gives an empty list and not the
  // caller's earlier contents.
  meshes.clear();
  if (!IsStarted()) return;
  for (const auto& [owner, mesh] : DataManager::Instance()->GetMeshCache()) {
    // A fresh record for each mesh: its vectors are moved into the list below and must not be used
    // again.
    KELLoadedMesh record;
    record.polygons = static_cast<int32_t>(mesh->GetFaceCount());
    record.attachmentPoints = static_cast<int32_t>(mesh->GetAttachmentRecords().size());
    record.bones = static_cast<int32_t>(mesh->GetBones().size());
    record.animations = static_cast<int32_t>(mesh->GetAnimations().size());
    mesh->GetTextureFigures(record.materialTextureCounts, record.textures);
    meshes.push_back(std::move(record));
  }
}

}  // namespace OvelLib
