#include "lifecycle/KELAssetLifeCycle.h"

#include "log/FerroxLog.h"
#include "index/KELAssetCache.h"
#include "packages/KELAssetCopies.h"
#include "database/KELAssetResults.h"
#include "packages/KELDataFolders.h"
#include "database/KELDatabase.h"
#include "lifecycle/KELValidateAsset.h"
#include "packages/PackageFolder.h"
#include "log/ResultsLog.h"
#include "files/RootPath.h"
#include "database/AssetObjectManager.h"
#include "tags/TagContainer.h"

namespace {

bool HasText(const Brov::String& text) { return text.Text()[0] != 0; }

AssetRef NewHandle(AssetIndex& index, AssetIndexRec* record, bool writeAccess) {
  return AssetRef(new AssetRefHolder(&index, record), writeAccess);
}

// With the editing copy kept, the record cannot be re-read the usual way (an editing copy beside
// a committed one): its texts come from the committed local copy's configuration.
bool RereadFromLocalCopy(AssetIndex& index, AssetIndexRec* record) {
  Brov::PString archive;
  Brov::File::Path local;
  TagContainer config;
  if (!record->GetLocalPath(archive, local) && !record->GetOriginalPath(archive, local)) return false;
  if (!AssetIndex::ReadConfigFileFromPath(archive.Text() ? archive.Text() : "", local, config)) return false;
  if (!index.UpdateAssetIndexRec(*record, config, false)) return false;
  index.RefreshRecord(record, true);
  return true;
}

}  // namespace

AssetRef KELOpenAsset(KUID kuid, bool forEdit, ResultsLog* log) {
  KELDatabaseLock lock(forEdit, false);
  AssetIndex& index = KELGetAssetIndex();
  AssetIndexRec* record = index.FindAsset(kuid);
  if (!record) return AssetRef();
  if (!forEdit) {
    if (!HasText(record->originalPath) && !HasText(record->localPath)) {
      KELReportAssetKey(log, ResultsLog::kError, "$kel_not_committed", kuid);
      return AssetRef();
    }
    return NewHandle(index, record, false);
  }
  if (!record->flags1.Test(AssetIndexRec::PERMIT_EDIT)) {
    KELReportAssetKey(log, ResultsLog::kError, "$kel_edit_perm", kuid);
    return AssetRef();
  }
  if (HasText(record->editingPath)) return NewHandle(index, record, true);

  Brov::PString sourceArchive;
  Brov::File::Path source;
  bool hasSource = false;
  if (HasText(record->localPath))
    hasSource = record->GetLocalPath(sourceArchive, source);
  else if (record->originalArchive.Length())
    hasSource = record->GetOriginalPath(sourceArchive, source);

  if (!KELCreateEditingFolder(*record)) {
    KELReportAssetKey(log, ResultsLog::kError, "$kel_open_file_error", kuid);
    return AssetRef();
  }
  if (hasSource) {
    Brov::PString editArchive;
    Brov::File::Path editing;
    // The copy is made only of the asset's own folder: a record may name a folder that another
    // asset took since. The copy reads the configuration once for both.
    if (!record->GetEditingPath(editArchive, editing) ||
        !KELInternalCopyAsset(sourceArchive, source, editArchive, editing, 0, &kuid)) {
      // The folder made for the copy goes with it.
      (void)KELRemoveEditingCopy(*record, nullptr, KELFolderCheck::kJustMade);
      record->ClearEditingPath();
      index.UpdateAssetInfo(record);
      // A copy refused for another asset's folder says so; the check reads it again only then.
      if (KELCheckAssetFolder(sourceArchive.Text() ? sourceArchive.Text() : "", source, kuid, log, "opened for edit"))
        KELReportAssetKey(log, ResultsLog::kError, "$kel_copy_file_error", kuid);
      return AssetRef();
    }
  }
  return NewHandle(index, record, true);
}

AssetRef KELCreateNewAsset(KUID kuid, bool writeConfig) {
  KELDatabaseLock lock(true, false);
  AssetIndexRec* record = KELGetAssetIndex().CreateAsset(kuid);
  if (!record) return AssetRef();
  const KUID created = record->kuid;
  AssetRef handle = KELOpenAsset(created, true, nullptr);
  Brov::PString archive;
  Brov::File::Path folder;
  if (writeConfig && handle.GetRecord() && handle.GetAssetPath(archive, folder)) {
    TagContainer config;
    config.Create(false);
    config.SetKUID("kuid", created);
    config.SetString("kind", "unknown");
    folder.AddPath("config.txt");
    // A configuration that did not land whole would leave an asset that cannot be read: the
    // new asset goes again, folder and record.
    if (!config.Write(nullptr, folder)) {
      FerroxLog("KELCreateNewAsset> cannot write '%s'", folder.Text());
      KELDiscardNewEdit(handle);
      return AssetRef();
    }
  }
  return handle;
}

bool KELCommitAssetEdits(AssetRef& handle, uint32_t flags, ResultsLog& log, bool& pruneFailed) {
  if (!handle.IsValid() || !handle.GetRecord() || !handle.HasWriteAccess()) return false;
  KELDatabaseLock lock(true, false);
  AssetIndex& index = KELGetAssetIndex();
  AssetIndexRec* record = handle.GetRecord();
  if (!record) return false;
  const KUID kuid = record->kuid;
  if (!record->flags1.Test(AssetIndexRec::PERMIT_COMMIT)) {
    KELReportAssetKey(&log, ResultsLog::kError, "$kel_commit_perm", kuid);
    return false;
  }
  if (!HasText(record->editingPath)) {
    KELReportAssetKey(&log, ResultsLog::kError, "$kel_commit_open_for_edit", kuid);
    return false;
  }
  if (HasText(record->originalPath)) flags &= ~kKELCommitAsBuiltIn;
  if (!HasText(record->localPath) && !KELCreateLocalFolder(*record)) {
    KELReportAssetKey(&log, ResultsLog::kError, "$kel_commit_database_error", kuid);
    return false;
  }
  Brov::PString editArchive, localArchive;
  Brov::File::Path editing, local;
  if (!record->GetEditingPath(editArchive, editing) || !AssetIndex::HasConfigFile("", editing)) {
    KELReportAssetKey(&log, ResultsLog::kError, "$kel_commit_missing_config", kuid);
    return false;
  }
  if (AssetIndex::HasNoUniqueConfigFile("", editing)) {
    KELReportAssetKey(&log, ResultsLog::kError, "$kel_commit_duplicate_config", kuid);
    return false;
  }
  if (!record->GetLocalPath(localArchive, local)) {
    KELReportAssetKey(&log, ResultsLog::kError, "$kel_commit_database_error", kuid);
    return false;
  }
  // The local copy that the commit replaces must be the asset's.
  if (!KELCheckAssetFolder("", local, kuid, &log, "replaced")) return false;
  if (!(flags & kKELCommitSkipFileCheck) && !ValidatePackageFolder(editArchive, editing, log)) {
    KELReportAssetKey(&log, ResultsLog::kError, "$kel_commit_invalid_files", kuid);
    return false;
  }
  // So must the files committed: the move or copy reads the editing copy's configuration once,
  // and takes it only when it names the asset.
  const bool keep = (flags & kKELCommitKeepEditingCopy) != 0;
  if (!KELInternalCopyAsset(editArchive, editing, localArchive, local, keep ? 2 : 3, &kuid)) {
    // A refusal for another asset's folder says so; the check reads it again only then.
    if (KELCheckAssetFolder("", editing, kuid, &log, "committed"))
      KELReportAssetKey(&log, ResultsLog::kError, "$kel_commit_file_error", kuid);
    return false;
  }
  if (!keep) {
    if (!KELRemoveEditingCopy(*record, &log, KELFolderCheck::kReadBefore)) pruneFailed = true;
    record->ClearEditingPath();
  }
  if (flags & kKELCommitAsBuiltIn) record->SetOriginalPathFromLocalPath();
  // The committed files are measured again when the record is reread: the edits changed them.
  record->size = -1;
  index.Touch(1);
  const bool reread = keep ? RereadFromLocalCopy(index, record) : index.UpdateAssetInfo(record);
  if (!reread) FerroxLog("KELCommitAssetEdits> unable to update asset info");

  Brov::PString committedArchive;
  Brov::File::Path committed;
  if (record->GetLocalPath(committedArchive, committed) ||
      (HasText(record->originalPath) && record->GetOriginalPath(committedArchive, committed))) {
    if (committedArchive.Length()) {
      Brov::File::Path full(KELGetRootPath());
      full.AddPath(committedArchive.Text());
      full.AddPath(committed);
      committed = full;
    }
    ResultsLog discarded;
    record->flags1.Put(AssetIndexRec::FAULTY, !KELValidateAsset(Brov::PString(), committed, discarded));
  }
  index.RefreshRecord(record, true);
  KELClearAssetCache(kuid);
  index.SortIndex();
  if (gSpecsManager && gSpecsManager->FindSpec(kuid)) gSpecsManager->DeleteSpec(kuid);
  handle.ReleaseWriteAccess();
  return true;
}

namespace {

bool RevertEdits(AssetRef& handle, ResultsLog* log, KELFolderCheck check) {
  if (!handle.IsValid() || !handle.GetRecord()) return false;
  KELDatabaseLock lock(true, false);
  AssetIndex& index = KELGetAssetIndex();
  AssetIndexRec* record = handle.GetRecord();
  if (!record || !HasText(record->editingPath)) return false;
  // A folder found not to be the asset's stays, and the record no longer claims it.
  const bool removed = KELRemoveEditingCopy(*record, log, check);
  record->ClearEditingPath();
  index.Touch(1);
  if (!HasText(record->localPath) && !HasText(record->originalPath)) KELDeleteAsset(record->kuid, true, log);
  return removed;
}

}  // namespace

bool KELRevertAssetEdits(AssetRef handle, ResultsLog* log) { return RevertEdits(handle, log, KELFolderCheck::kRead); }

bool KELDiscardNewEdit(AssetRef handle) { return RevertEdits(handle, nullptr, KELFolderCheck::kJustMade); }
