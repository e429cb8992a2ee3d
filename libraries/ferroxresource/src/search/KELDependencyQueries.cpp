#include "search/KELDependencyQueries.h"

#include "database/KELDatabase.h"
#include "search/KELAssetAttributes.h"
#include "search/KELDependencyTable.h"

namespace {

void AddOnce(const KUID& kuid, KUIDList& list) {
  if (list.Find(kuid) == list.End()) list.Add(kuid);
}

}  // namespace

bool KELGetAssetDependencies(KUID kuid, KUIDList& list) {
  KELDatabaseLock lock;
  AssetIndex& index = KELGetAssetIndex();
  index.GetDependencyTable().GetDependencies(kuid, list, &index);
  return true;
}

bool KELGetAssetDependants(KUID kuid, KUIDList& list) {
  KELDatabaseLock lock;
  AssetIndex& index = KELGetAssetIndex();
  index.GetDependencyTable().GetDependants(kuid, list, &index);
  return true;
}

bool KELHasMissingDependencies(KUID kuid, bool treatAbsentAsMissing) {
  KELDatabaseLock lock;
  AssetIndex& index = KELGetAssetIndex();
  AssetIndexRec* record = index.FindAsset(kuid);
  if (!record) return treatAbsentAsMissing;
  if (treatAbsentAsMissing && !record->IsInstalled()) return true;
  return index.HasMissingDependencies(record);
}

bool KELHasBrokenDependency(KUID kuid) {
  KELDatabaseLock lock;
  AssetIndex& index = KELGetAssetIndex();
  AssetIndexRec* record = index.FindAsset(kuid);
  if (!record) return false;
  return record->flags1.Test(AssetIndexRec::FAULTY) || index.HasBrokenDependencies(record);
}

KUID KELGetNewestKUID(KUID kuid) {
  KELDatabaseLock lock;
  return KELGetAssetIndex().GetReplacement(kuid);
}

KUID KELResolveNewestKUID(KUID kuid) {
  KELDatabaseLock lock;
  return KELGetAssetIndex().ResolveReplacement(kuid);
}

void KELGetDependencyClosure(KUID kuid, KUIDList& all, KUIDList& lacking) {
  if (kuid.IsNull()) return;
  uint32_t start = all.Count();
  AddOnce(kuid, all);
  // all only grows at its end, so the walk keeps an iterator on the entry at position start.
  auto it = all.Begin();
  for (uint32_t i = 0; i < start; ++i) ++it;
  for (; it != all.End(); ++it, ++start) {
    const KUID current = *it;
    KELAssetInfo info;
    KELGetAssetInfo(current, info);
    KUIDList dependencies;
    KELGetAssetDependencies(current, dependencies);
    for (auto d = dependencies.Begin(); d != dependencies.End(); ++d) AddOnce(*d, all);
    if (!info.valid || !(info.status & KELAssetInfo::STATUS_CURRENT_VERSION)) AddOnce(current, lacking);
  }
}
