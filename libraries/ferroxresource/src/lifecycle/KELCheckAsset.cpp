// Counting what an asset loads: its configuration is validated in an editing copy and the
// meshes the validation library loaded are added up.
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "database/AssetRef.h"
#include "database/KELDatabase.h"
#include "index/AssetIndex.h"
#include "lifecycle/KELAssetLifeCycle.h"
#include "lifecycle/KELValidateAsset.h"
#include "log/ResultsLog.h"
#include "search/KELAssetFiles.h"
#include "platform/PathScan.h"

namespace {

// Counters stop at the largest int32 rather than wrap.
void Add(int32_t& counter, int64_t amount) {
  // Summed in 64 bits, so 2147483647 + 1 is seen as too large and the counter stays at 2147483647.
  const int64_t sum = static_cast<int64_t>(counter) + amount;
  counter = static_cast<int32_t>(sum > INT32_MAX ? INT32_MAX : (sum < INT32_MIN ? INT32_MIN : sum));
}

// Adds a separator only where one is lacking; a null or empty folder gives the bare name.
std::string Join(const char* folder, const char* name) {
  std::string path(folder ? folder : "");
  if (!path.empty() && !platform::EndsWithSeparator(path)) path += '/';
  return path + name;
}

}  // namespace

// Adds to the caller's counters without resetting them first. The lock is held throughout, and
// KELOpenAsset and KELRevertAssetEdits take it again inside.
KELCheckResult KELCheckAsset(KUID kuid, KELAssetStatistics& statistics) {
  KELDatabaseLock lock(true);
  AssetIndexRec* record = KELGetAssetIndex().FindAsset(kuid);
  if (!record || !record->IsInstalled()) return KELCheckResult::NotInstalled;
  // Stays invalid when the asset already has an editing copy, which marks that copy as not ours to
  // revert.
  AssetRef opened;
  if (!record->editingPath.Text()[0]) {
    if (!record->flags1.Test(AssetIndexRec::PERMIT_EDIT)) return KELCheckResult::EditNotPermitted;
    opened = KELOpenAsset(kuid, true, nullptr);
    if (!opened.IsValid()) return KELCheckResult::NoEditingCopy;
    record = opened.GetRecord();
  }
  Brov::PString archive;
  Brov::File::Path folder;
  KELValidationLibrary* library = KELGetValidationLibrary();
  // Stands when there is no library or no editing path; there is no early return from here on, so
  // a copy opened above is still reverted.
  KELCheckResult result = KELCheckResult::NotValidated;
  if (library && record->GetEditingPath(archive, folder)) {
    ResultsLog log;
    OvelLib::Container* container = library->CreateContainer();
    library->SetAssetFolder(nullptr, folder, "config.txt");
    if (container) library->ValidateAsset(nullptr, Join(folder, "config.txt").c_str(), log, *container);
    std::vector<KELLoadedMesh> meshes;
    library->GetLoadedMeshes(meshes);
    Add(statistics.meshes, static_cast<int64_t>(meshes.size()));
    for (const KELLoadedMesh& mesh : meshes) {
      Add(statistics.polygons, mesh.polygons);
      Add(statistics.attachmentPoints, mesh.attachmentPoints);
      Add(statistics.bones, mesh.bones);
      statistics.animations = mesh.animations;
      for (int32_t count : mesh.materialTextureCounts) Add(statistics.textures, count);
      // One set per mesh: a texture named twice in a mesh counts once, but one used by two meshes
      // counts in both.
      std::set<std::string> counted;
      for (const auto& [name, bytes] : mesh.textures)
        if (counted.insert(name).second) Add(statistics.textureBytes, bytes);
    }
    // What the library loaded is released before the editing copy it came from is reverted.
    if (container) library->DestroyContainer(container);
    library->ReleaseMeshes();
    library->SetMeshesLoaded(false);
    result = KELCheckResult::Checked;
  }
  // Only the copy opened here goes; edits that were already under way are kept.
  if (opened.IsValid()) KELRevertAssetEdits(opened);
  return result;
}
