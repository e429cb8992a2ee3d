#include "index/KUIDRecordTable.h"

#include "index/AssetIndexRec.h"
#include "values/KUIDKey.h"

uint32_t KUIDRecordTable::Home(const KUID& kuid) const {
  return static_cast<uint32_t>(KUIDMix(kuid)) & static_cast<uint32_t>(m_slots.size() - 1);
}

AssetIndexRec* KUIDRecordTable::Find(const KUID& kuid) const {
  if (m_count == 0) return nullptr;
  const uint32_t mask = static_cast<uint32_t>(m_slots.size() - 1);
  for (uint32_t i = Home(kuid);; i = (i + 1) & mask) {
    AssetIndexRec* record = m_slots[i];
    if (!record) return nullptr;
    if (record->kuid == kuid) return record;
  }
}

void KUIDRecordTable::Grow(uint32_t capacity) {
  std::vector<AssetIndexRec*> old;
  old.swap(m_slots);
  m_slots.assign(capacity, nullptr);
  const uint32_t mask = capacity - 1;
  // Old slots in order from a chain's start keep records of one KUID in their filing order.
  size_t start = 0;
  while (start < old.size() && old[start]) ++start;
  for (size_t n = 0; n < old.size(); ++n) {
    AssetIndexRec* record = old[(start + n) % old.size()];
    if (!record) continue;
    uint32_t i = Home(record->kuid);
    while (m_slots[i]) i = (i + 1) & mask;
    m_slots[i] = record;
  }
}

void KUIDRecordTable::Reserve(uint32_t count) {
  uint64_t capacity = m_slots.empty() ? 64 : m_slots.size();
  while (3 * capacity < 4ull * count) capacity *= 2;
  if (capacity > m_slots.size() && capacity <= 0x80000000ull) Grow(static_cast<uint32_t>(capacity));
}

void KUIDRecordTable::Insert(AssetIndexRec* record) {
  Reserve(m_count + 1);
  const uint32_t mask = static_cast<uint32_t>(m_slots.size() - 1);
  uint32_t i = Home(record->kuid);
  while (m_slots[i]) i = (i + 1) & mask;
  m_slots[i] = record;
  ++m_count;
}

void KUIDRecordTable::Remove(const AssetIndexRec* record) {
  if (m_count == 0) return;
  const uint32_t mask = static_cast<uint32_t>(m_slots.size() - 1);
  uint32_t i = Home(record->kuid);
  while (m_slots[i] && m_slots[i] != record) i = (i + 1) & mask;
  if (!m_slots[i]) return;
  // The records after the gap move back into it when their home lies at or before it, so no
  // chain is cut and records of one KUID keep their order.
  m_slots[i] = nullptr;
  for (uint32_t j = (i + 1) & mask; m_slots[j]; j = (j + 1) & mask) {
    const uint32_t home = Home(m_slots[j]->kuid);
    const bool reachable = i <= j ? (home <= i || home > j) : (home <= i && home > j);
    if (!reachable) continue;
    m_slots[i] = m_slots[j];
    m_slots[j] = nullptr;
    i = j;
  }
  --m_count;
}

void KUIDRecordTable::Clear() {
  m_slots.clear();
  m_slots.shrink_to_fit();
  m_count = 0;
}
