#include "search/KELDependencyQueries.h"

#include "database/KELDatabase.h"
#include "search/KELAssetAttributes.h"
#include "search/KELDependencyTable.h"
#include "values/KUIDHashTable.h"

namespace {

// A list of KUIDs with a keyed table of what it holds beside it, so that adding each KUID once
// costs the same however long the list has grown. The table is one open-addressed array: a
// closure of many assets looks each KUID up once in memory read in one place, not along the
// nodes of a chained set. It never holds the null KUID, which a flag stands for.
class ListOnce {
 public:
  explicit ListOnce(KUIDList& list) : m_list(list) {
    m_held.Reserve(list.Count());
    for (auto it = list.Begin(); it != list.End(); ++it) Note(*it);
  }
  // True when the KUID was appended.
  bool Add(const KUID& kuid) {
    if (!Note(kuid)) return false;
    m_list.Add(kuid);
    return true;
  }
  // Add for a KUID the caller offers no more than once: it is looked up among those held, and
  // appended without being filed.
  void AddOffered(const KUID& kuid) {
    if (!Holds(kuid)) m_list.Add(kuid);
  }

 private:
  bool Holds(const KUID& kuid) const { return kuid.IsNull() ? m_holdsNull : m_held.Contains(kuid); }
  // Files the KUID as held; true when it was not.
  bool Note(const KUID& kuid) {
    if (!kuid.IsNull()) return m_held.Insert(kuid);
    const bool first = !m_holdsNull;
    m_holdsNull = true;
    return first;
  }

  KUIDList& m_list;
  KUIDHashTable m_held;
  bool m_holdsNull = false;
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
  // Each KUID walked was new to all, so it is walked once: lacking is looked up only among what it
  // held before, and its table stays that size.
  for (; it != all.End(); ++it, ++start) {
    const KUID current = *it;
    KELAssetInfo info;
    KUIDList dependencies;
    {
      KELDatabaseLock lock;
      AssetIndex& index = KELGetAssetIndex();
      KELGetAssetInfoHeld(current, info);
      const KELDependencyTable& table = index.GetDependencyTable();
      table.GetDependencies(current, dependencies, &index);
      // A KUID new to all is walked later: its dependencies are on their way meanwhile.
      for (auto d = dependencies.Begin(); d != dependencies.End(); ++d)
        if (allOnce.Add(*d)) table.PrefetchDependencies(*d);
    }
    if (!info.valid || !(info.status & KELAssetInfo::STATUS_CURRENT_VERSION)) lackingOnce.AddOffered(current);
  }
}
