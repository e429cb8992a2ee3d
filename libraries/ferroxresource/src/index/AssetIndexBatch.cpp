// Taking many records out of an index at once: each removal alone searches the record list and
// the sorted array, so removing a share of a large index one by one grows with its square.
#include <unordered_set>

#include "index/AssetIndex.h"

std::vector<AssetIndexRec*> AssetIndex::RemoveAssets(const std::vector<KUID>& kuids) {
  std::vector<AssetIndexRec*> removed;
  std::unordered_set<AssetIndexRec*> gone;
  for (const KUID& kuid : kuids) {
    AssetIndexRec* record = LookUp(kuid);
    if (!record || !gone.insert(record).second) continue;
    RemoveObsoletionInfo(record);
    m_kuidHash.Remove(record);
    GiveBackSlot(record);
    record->SetIndex(nullptr);
    removed.push_back(record);
  }
  if (removed.empty()) return removed;
  std::vector<AssetIndexRec*> kept;
  kept.reserve(m_records.Count());
  for (auto it = m_records.Begin(); it != m_records.End(); ++it)
    if (!gone.count(*it)) kept.push_back(*it);
  m_records.Clear();
  for (AssetIndexRec* record : kept) m_records.Add(record);
  uint32_t count = 0;
  for (uint32_t i = 0; i < m_sortedCount; ++i) {
    if (gone.count(m_sorted[i])) continue;
    m_sortedSlots[count] = m_sortedSlots[i];
    m_sorted[count++] = m_sorted[i];
  }
  m_sortedCount = count;
  m_sortedSlots.resize(count);
  return removed;
}
