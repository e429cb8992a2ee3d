/*
 * Removes an asset's editing, local and original copies and, where allowed, its index record. Each
 * path is cleared even if its folder could not be removed, so the record no longer claims it.
 * Built-in originals stay. The return value tells only whether a record was found.
 */
#include "log/FerroxLog.h"
#include "archives/KELArchiveState.h"
#include "index/KELAssetCache.h"
#include "packages/KELAssetCopies.h"
#include "lifecycle/KELAssetLifeCycle.h"
#include "database/KELDatabase.h"
#include "database/AssetObjectManager.h"

bool KELDeleteAsset(KUID kuid, bool permErase, ResultsLog* log) {
  KELDatabaseLock lock(true, false);
  AssetIndex& index = KELGetAssetIndex();
  AssetIndexRec* record = index.FindAsset(kuid);
  if (!record) return false;
  if (gSpecsManager && gSpecsManager->FindSpec(kuid)) gSpecsManager->DeleteSpec(kuid);
  const bool builtIn = record->flags1.Test(AssetIndexRec::BUILT_IN);
  if (record->editingPath.Text()[0]) {
    (void)KELRemoveEditingCopy(*record, log);
    record->ClearEditingPath();
    index.Touch(1);
  }
  if (record->localPath.Text()[0]) {
    (void)KELRemoveLocalCopy(*record, log);
    record->ClearLocalPath();
    index.Touch(1);
  }
  if (record->originalPath.Text()[0] && !builtIn) {
    (void)KELRemoveBuiltInCopy(*record, log);
    record->ClearOriginalPath();
    index.Touch(1);
  }
  record->flags1.Put(AssetIndexRec::FAULTY, false);
  bool removed = false;
  // The record goes only on a permanent erase of an asset that is not built in, not on the
  // download service and not reported by KELRefreshArchiveState.
  if (permErase && !record->flags0.Test(AssetIndexRec::ON_DOWNLOAD_SERVICE) && !builtIn &&
      !KELRefreshArchiveState(index, *record)) {
    if (AssetIndexRec* taken = index.RemoveAsset(kuid)) taken->Release();
    index.Touch(1);
    removed = true;
  }
  // After RemoveAsset the record has been released, so removed must be tested before record is
  // used.
  if (!removed && !index.UpdateAssetInfo(record)) FerroxLog("KELDeleteAsset> warning: unable to update asset info");
  KELClearAssetCache(kuid);
  return true;
}
