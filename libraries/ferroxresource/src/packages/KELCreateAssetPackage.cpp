/*
 * Builds a PackageAsset from an installed asset: its configuration, and the files of its folder in
 * a container. Each failure is reported to the log under its own key and returns the asset before
 * its configuration or files are set, so the caller never gets one half filled.
 */
#include <string>

#include "brov/base/files/FilePath.h"
#include "database/AssetRef.h"
#include "database/KELAssetResults.h"
#include "lifecycle/KELAssetLifeCycle.h"
#include "log/ResultsLog.h"
#include "packages/KELAssetFolderReader.h"
#include "packages/KELAssetPackaging.h"
#include "packages/PackageFolder.h"
#include "search/KELAssetFiles.h"
#include "platform/PathScan.h"

PackageAsset KELCreateAssetPackage(KUID kuid, ResultsLog& log) {
  PackageAsset asset;
  const AssetRef handle = KELOpenAsset(kuid, false, nullptr);
  const AssetIndexRec* record = handle.GetRecord();
  if (!record) {
    KELReportAssetKey(&log, ResultsLog::kError, "$kel_unable_to_open", kuid);
    return asset;
  }
  // An asset with an editing copy is refused before its configuration or files are read.
  if (record->editingPath.Text()[0]) {
    KELReportAssetKey(&log, ResultsLog::kError, "$kel_already_open_for_edit", kuid);
    return asset;
  }
  const TagContainer config = KELGetAssetConfig(kuid);
  if (config.IsNull()) {
    KELReportAssetKey(&log, ResultsLog::kError, "$kel_unable_read_config", kuid);
    return asset;
  }
  Brov::PString archive;
  Brov::File::Path folder;
  TagContainer files;
  files.Create(false);
  if (!handle.GetAssetPath(archive, folder) ||
      !AddFolderToPackage(files, archive, folder, asset.GetCompression(), log, 0)) {
    KELReportAssetKey(&log, ResultsLog::kError, "$kel_unable_read_files", kuid);
    return asset;
  }
  // The configuration travels on its own through SetConfig, so its file is taken out of the file
  // list.
  KELRemoveConfigEntries(files);
  asset.SetConfig(config);
  // Builds below 2.5, or with none stated, get the folder's last component as "asset-filename"
  // when they lack one.
  if (config.GetFloat("ferrox-build", 0.0f) < 2.5f && config.GetString("asset-filename").Length() == 0)
    asset.SetString("asset-filename", Brov::PString(platform::LastPathComponent(folder).c_str()));
  asset.SetFiles(files);
  return asset;
}
