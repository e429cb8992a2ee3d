#pragma once
// Removing an asset's copies from disk. The folders come from index records (and so from index
// and patch files): an editing copy is removed only below the root's "editing", a local copy
// only below "local", a built-in copy only inside its archive folder, named by one plain name.
// Anything else is left alone with a log line, and counts as a failed removal.
//
// A record is never taken on its word for whose a folder is: before a folder goes, its
// configuration is read, and the folder goes only when that names the record's KUID (an empty
// folder holds nothing of anyone's and goes too). A folder that holds another asset, or no
// configuration, stays; the refusal is a results line naming the asset and the folder (in the
// caller's log when one is given) and a log line, and counts as a failed removal.
#include "index/AssetIndexRec.h"
#include "values/KUID.h"

class ResultsLog;

// How a removal learns whose the folder is.
enum class KELFolderCheck {
  kRead,       // its configuration is read now
  kReadBefore, // the caller read it under the same hold of the database lock (KELCheckAssetFolder,
               // or the copy that KELInternalCopyAsset made with its owner given)
  kJustMade,   // the caller's own open made it moments ago: a copy or an extraction cut short may
               // have no configuration yet, so it goes unless its configuration names another asset
};

bool KELRemoveEditingCopy(const AssetIndexRec& record, ResultsLog* log = nullptr,
                          KELFolderCheck check = KELFolderCheck::kRead);
bool KELRemoveLocalCopy(const AssetIndexRec& record, ResultsLog* log = nullptr);
bool KELRemoveBuiltInCopy(const AssetIndexRec& record, ResultsLog* log = nullptr);

// Whether an asset folder (an absolute path, or one inside the named archive) holds the asset:
// its configuration names the KUID, or it is empty or gone. Otherwise the refusal is reported
// as above, with `what` ("removed", "committed", ...) saying what was not done.
bool KELCheckAssetFolder(const char* archive, const char* folder, const KUID& kuid, ResultsLog* log,
                         const char* what);
// Removes an asset folder (absolute, or inside the named archive) once KELCheckAssetFolder finds
// that it holds the asset; a folder already gone counts as removed.
bool KELRemoveAssetFolder(const char* archive, const char* folder, const KUID& kuid, ResultsLog* log);
