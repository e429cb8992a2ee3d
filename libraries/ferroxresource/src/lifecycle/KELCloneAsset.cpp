/*
 * Makes a new asset from a committed one, as a free copy, as a new version or as an alias.
 * KELCloneAsset checks the source, picks a KUID, creates the record with an editing folder, copies
 * the files in and then stamps the configuration with the new KUID. KELCloneAssetAsAlias starts
 * from such a clone and strips it down to its configuration. Once the clone has been opened, a
 * failed step discards it, folder and record. The result is left open for edit, so committing it
 * is up to the caller.
 */
#include "database/KELAssetResults.h"
#include "database/KELDatabase.h"
#include "files/RootPath.h"
#include "lifecycle/KELAssetLifeCycle.h"
#include "lifecycle/KUIDGenerator.h"
#include "log/ResultsLog.h"
#include "packages/KELDataFolders.h"
#include "packages/PackageFolder.h"
#include "search/KELAssetAttributes.h"
#include "tags/TagContainer.h"
#include "values/KUIDSet.h"
#include "values/KUIDSetContainer.h"

namespace {

// A clone whose configuration cannot be given its KUID would keep the source's KUID in its
// files: it is reverted instead.
bool StampConfig(const Brov::File::Path& folder, const KUID& source, const KUID& kuid, bool newVersion) {
  Brov::File::Path path = folder;
  path.AddPath("config.txt");
  TagContainer config;
  if (!config.Read(nullptr, path)) return false;
  config.SetKUID("kuid", kuid);
  // A higher version of the same KUID needs no entry here. Only when a new version got a wholly
  // new KUID is the source added, beside what its table already lists.
  if (newVersion && !kuid.EqualsIgnoringVersion(source)) {
    KUIDList obsolete;
    ReadKUIDSetFromContainer(config.GetSubContainer("obsolete-table"), obsolete);
    AddKUIDToSet(source, obsolete);
    TagContainer table = WriteKUIDSetToContainer(obsolete);
    config.SetSubContainer("obsolete-table", table);
  }
  return config.Write(nullptr, path);
}

}  // namespace

AssetRef KELCloneAsset(KUID source, bool newVersion, ResultsLog* log) {
  KELDatabaseLock lock(true, false);
  AssetIndex& index = KELGetAssetIndex();
  // Opening for reading needs a committed copy, so a source that exists only as an editing copy
  // stops here.
  AssetRef sourceHandle = KELOpenAsset(source, false, log);
  AssetIndexRec* sourceRecord = sourceHandle.GetRecord();
  if (!sourceRecord) return AssetRef();
  if (!sourceRecord->flags1.Test(AssetIndexRec::PERMIT_EDIT)) {
    KELReportAssetKey(log, ResultsLog::kError, "$kel_clone_perm", source);
    return AssetRef();
  }
  KUID kuid;
  if (newVersion) {
    if (source.userid != gLocalUserID.load()) {
      KELReportAssetKey(log, ResultsLog::kError, "$kel_not_local_owner", source);
      return AssetRef();
    }
    KELAssetInfo info;
    KELGetAssetInfo(source, info);
    if (!(info.status & KELAssetInfo::STATUS_CURRENT_VERSION) || (info.status & 0x02)) {
      KELReportAssetKey(log, ResultsLog::kError, "$kel_asset_out_of_date", source);
      return AssetRef();
    }
    // Version 3 becomes version 4 of the same KUID. A negative userid or a version already at the
    // maximum gets a new KUID instead, and StampConfig then links it to the source through the
    // obsolete-table.
    if (source.userid < 0 || source.version >= KUID::MAX_VERSION)
      kuid = KUIDGenerator::GetNextKUID();
    else
      kuid.Set(source.userid, source.contentid, source.version + 1);
  } else {
    kuid = KUIDGenerator::GetNextKUID();
  }
  Brov::PString sourceArchive;
  Brov::File::Path sourceFolder;
  if (!sourceHandle.GetAssetPath(sourceArchive, sourceFolder)) return AssetRef();
  if (kuid.IsNull() || !index.CreateAsset(kuid)) return AssetRef();
  AssetRef clone = KELOpenAsset(kuid, true, nullptr);
  if (!clone.GetRecord()) {
    // The record was created just above, so it has to go when no editing copy could be opened for
    // it.
    KELDeleteAsset(kuid, true);
    return AssetRef();
  }
  Brov::PString cloneArchive;
  Brov::File::Path cloneFolder;
  // No expected KUID is passed to the copy, unlike in KELOpenAsset: the files still name the
  // source until StampConfig has run.
  if (!clone.GetAssetPath(cloneArchive, cloneFolder) ||
      !KELInternalCopyAsset(sourceArchive, sourceFolder, cloneArchive, cloneFolder, 0)) {
    // Discarded as just made, since the configuration in the folder may still name the source and
    // not the clone.
    KELDiscardNewEdit(clone);
    return AssetRef();
  }
  if (!StampConfig(cloneFolder, source, kuid, newVersion)) {
    KELDiscardNewEdit(clone);
    KELReportAssetKey(log, ResultsLog::kError, "$kel_copy_file_error", source);
    return AssetRef();
  }
  // The record is updated only now that the configuration on disk carries the clone's KUID.
  AssetIndexRec* record = clone.GetRecord();
  if (!newVersion) record->flags0.Put(AssetIndexRec::SPARE_FLAG, true);
  (void)index.UpdateAssetInfo(record);
  KELReportAssetPair(log, ResultsLog::kInformation, "$kel_cloned", source, kuid);
  return clone;
}

AssetRef KELCloneAssetAsAlias(KUID source, ResultsLog* log) {
  KELDatabaseLock lock(true, false);
  AssetRef clone = KELCloneAsset(source, false, log);
  if (!clone.GetRecord()) return clone;
  Brov::PString archive;
  Brov::File::Path folder;
  Brov::File::Path configPath;
  TagContainer config;
  bool made = clone.GetAssetPath(archive, folder);
  if (made) {
    configPath = folder;
    configPath.AddPath("config.txt");
    made = config.Read(nullptr, configPath);
  }
  // The folder goes only as the clone's: the configuration just read names it.
  if (made) made = config.GetAsKUID("kuid", KUID()) == clone.GetKUID();
  if (made) {
    // An alias cloned from an alias keeps the target it has, so it points at that asset and not at
    // the source.
    if (config.GetAsKUID("alias", KUID()).IsNull()) config.SetKUID("alias", source);
    // Only the configuration stays: the alias takes its files from the source.
    KELPrune("", folder);
    // The folder is made again after the prune so that the configuration, by now held only in
    // memory, has a place to be written.
    Brov::File::Md(folder);
    made = config.Write(nullptr, configPath);
  }
  // An alias whose configuration did not land whole (without its KUID or its alias) is no
  // alias: the clone goes again, folder and record.
  if (!made) {
    KELDiscardNewEdit(clone);
    KELReportAssetKey(log, ResultsLog::kError, "$kel_copy_file_error", source);
    return AssetRef();
  }
  return clone;
}
