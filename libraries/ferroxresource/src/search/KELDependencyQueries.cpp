#include "search/KELDependencyQueries.h"

#include <unordered_set>

#include "database/KELDatabase.h"
#include "search/KELAssetAttributes.h"
#include "search/KELDependencyTable.h"
#include "values/KUIDKey.h"

namespace {

// A list of KUIDs with a keyed set of what it holds beside it, so that adding each KUID once
// costs the same however long the list has grown.
class ListOnce {
 public:
  explicit ListOnce(KUIDList& list) : m_list(list) {
    m_held.reserve(list.Count());
    for (auto it = list.Begin(); it != list.End(); ++it) m_held.insert(*it);
  }
  void Add(const KUID& kuid) {
    if (m_held.insert(kuid).second) m_list.Add(kuid);
  }

 private:
  KUIDList& m_list;
  std::unordered_set<KUID, KUIDKeyedStdHash> m_held;
};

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
  ListOnce allOnce(all), lackingOnce(lacking);
  allOnce.Add(kuid);
  // all only grows at its end, so the walk keeps an iterator on the entry at position start.
  auto it = all.Begin();
  for (uint32_t i = 0; i < start; ++i) ++it;
  for (; it != all.End(); ++it, ++start) {
    const KUID current = *it;
    KELAssetInfo info;
    KELGetAssetInfo(current, info);
    KUIDList dependencies;
    KELGetAssetDependencies(current, dependencies);
    for (auto d = dependencies.Begin(); d != dependencies.End(); ++d) allOnce.Add(*d);
    if (!info.valid || !(info.status & KELAssetInfo::STATUS_CURRENT_VERSION)) lackingOnce.Add(current);
  }
}
