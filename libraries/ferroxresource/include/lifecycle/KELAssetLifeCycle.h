#pragma once
// Every change to an asset goes through an editing copy below "editing": opening for edit makes
// it from the installed copy, committing puts it into the local copy below "local" (or makes
// that the built-in copy), reverting throws it away. Deleting removes the copies the user owns,
// and cloning makes a new asset (or the next version) from an installed one. Refusals and
// outcomes go to the caller's results log as message keys. Each call holds the database lock
// for its whole run.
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
bool KELRevertAssetEdits(AssetRef handle);

bool KELDeleteAsset(KUID kuid, bool permErase);
AssetRef KELCloneAsset(KUID source, bool newVersion, ResultsLog* log);
AssetRef KELCloneAssetAsAlias(KUID source, ResultsLog* log);
