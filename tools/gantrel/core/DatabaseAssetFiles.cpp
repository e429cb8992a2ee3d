/*
 * Answers configuration and obsolescence queries from the process's asset index. An asset without
 * a record yields an empty configuration.
 */
#include "DatabaseAssetFiles.h"

#include "AssetIndex.h"
#include "KELDatabase.h"

namespace gantrel {

TagContainer DatabaseAssetFiles::GetConfig(const KUID& kuid) {
  KELDatabaseLock lock(false);
  AssetIndex& index = KELGetAssetIndex();
  AssetIndexRec* record = index.LookUp(kuid);
  return record ? index.GetAssetConfig(record) : TagContainer();
}

void DatabaseAssetFiles::ResolveObsolete(KUIDList& list) {
  const ObsoleteAssetHash& obsolete = KELGetAssetIndex().GetObsoleteTable();
  for (auto it = list.Begin(); it != list.End(); ++it) {
    // An asset with no replacement, or with itself as replacement, keeps its entry; others are
    // overwritten in place.
    const KUID replacement = obsolete.FindReplacement(*it);
    if (!replacement.IsNull() && replacement != *it) *it = replacement;
  }
}

}  // namespace gantrel
