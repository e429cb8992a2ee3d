#pragma once
// Every change to an asset goes through an editing copy below "editing": opening for edit makes
// it from the installed copy, committing puts it into the local copy below "local" (or makes
// that the built-in copy), reverting throws it away. Deleting removes the copies the user owns,
// and cloning makes a new asset (or the next version) from an installed one. Refusals and
// outcomes go to the caller's results log as message keys. Each call holds the database lock
// for its whole run.
//
// No folder is taken on the record's word: opening for edit reads that the copy it copies holds
// the asset, committing that the editing copy and the local copy it replaces do, and every
// removal that its folder does (see KELAssetCopies.h). A folder that holds another asset, or no
// configuration, is left as it is, with a results line naming the asset and the folder; the
// record no longer claims a folder that a revert or a delete found to be another's.
#include <cstdint>

#include "database/AssetRef.h"
#include "values/KUID.h"

class ResultsLog;

// Commit flags.
inline constexpr uint32_t kKELCommitKeepEditingCopy = 1;
inline constexpr uint32_t kKELCommitAsBuiltIn = 2;
inline constexpr uint32_t kKELCommitSkipFileCheck = 4;

AssetRef KELOpenAsset(KUID kuid, bool forEdit, ResultsLog* log);
// The null KUID has the KUID generator make one. An empty handle when the KUID is indexed.
AssetRef KELCreateNewAsset(KUID kuid, bool writeConfig);
bool KELCommitAssetEdits(AssetRef& handle, uint32_t flags, ResultsLog& log, bool& pruneFailed);
// False when there was no edit to revert, or its folder was not the asset's and stayed.
bool KELRevertAssetEdits(AssetRef handle, ResultsLog* log = nullptr);
// Undoes an edit that the caller's own call opened moments ago (a new asset, a clone, an
// install), whose folder that open made: a copy or an extraction cut short may have no
// configuration yet, so the folder goes unless its configuration names another asset. Never for
// an edit opened before the call: that is KELRevertAssetEdits.
bool KELDiscardNewEdit(AssetRef handle);

bool KELDeleteAsset(KUID kuid, bool permErase, ResultsLog* log = nullptr);
AssetRef KELCloneAsset(KUID source, bool newVersion, ResultsLog* log);
AssetRef KELCloneAssetAsAlias(KUID source, ResultsLog* log);
