/*
 * Maps KUIDs to numbers in an open-addressed table with linear probing. The null KUID marks a free
 * slot, so it can't be a key. The capacity is a power of two, which lets a mask wrap the index,
 * and Reserve aims to keep at least half the slots free so that probes stay short and end.
 */
#include "values/KUIDHashTable.h"

#include "values/KUIDKey.h"
#include "values/ProbeGap.h"

namespace {

constexpr uint32_t kSmallest = 16;

// The null KUID {-1, -1, 127}, compared in line: every step of a walk asks.
bool IsFree(const KUID& key) { return key.userid == -1 && key.contentid == -1 && key.version == KUID::MAX_VERSION; }

}  // namespace

uint32_t KUIDHashTable::Probe(const KUID& kuid, uint64_t hash) const {
  const uint32_t mask = Mask();
  uint32_t i = static_cast<uint32_t>(hash) & mask;
  while (!IsFree(m_slots[i].key) && m_slots[i].key != kuid) i = (i + 1) & mask;
  return i;
}

uint32_t KUIDHashTable::Find(const KUID& kuid) const {
  // The count is tested first because an empty table may have no slots to probe.
  if (m_count == 0 || IsFree(kuid)) return kAbsent;
  const Slot& slot = m_slots[Probe(kuid, KUIDKeyedHash(kuid))];
  return IsFree(slot.key) ? kAbsent : slot.value;
}

void KUIDHashTable::Grow(uint32_t capacity) {
  std::vector<Slot, Brov::LargeAllocator<Slot>> old(capacity);
  // After the swap the member holds the new slots and the local vector the old entries, which are
  // placed afresh because the mask has changed.
  old.swap(m_slots);
  const uint32_t mask = capacity - 1;
  for (const Slot& slot : old) {
    if (IsFree(slot.key)) continue;
    uint32_t i = static_cast<uint32_t>(KUIDKeyedHash(slot.key)) & mask;
    while (!IsFree(m_slots[i].key)) i = (i + 1) & mask;
    m_slots[i] = slot;
  }
}

void KUIDHashTable::Reserve(uint32_t count) {
  uint64_t capacity = m_slots.empty() ? kSmallest : m_slots.size();
  while (capacity < 2ull * count) capacity *= 2;
  // For 9 entries the loop goes from 16 to 32, as 16 is less than 18.
  if (capacity > m_slots.size() && capacity <= 0x80000000ull) Grow(static_cast<uint32_t>(capacity));
}

bool KUIDHashTable::Insert(const KUID& kuid, uint32_t value) {
  if (IsFree(kuid)) return false;
  // Growth comes before the probe, since it moves the slots.
  Reserve(m_count + 1);
  Slot& slot = m_slots[Probe(kuid, KUIDKeyedHash(kuid))];
  if (!IsFree(slot.key)) return false;
  slot.key = kuid;
  slot.value = value;
  ++m_count;
  return true;
}

bool KUIDHashTable::Erase(const KUID& kuid) {
  if (m_count == 0 || IsFree(kuid)) return false;
  uint32_t i = Probe(kuid, KUIDKeyedHash(kuid));
  if (IsFree(m_slots[i].key)) return false;
  const uint32_t mask = Mask();
  // Entries behind the hole may have been pushed there by collisions, and a free slot left in
  // their path would hide them from Probe.
  CloseProbeGap(
      m_slots, i, mask, [](const Slot& slot) { return IsFree(slot.key); },
      [mask](const Slot& slot) { return static_cast<uint32_t>(KUIDKeyedHash(slot.key)) & mask; });
  --m_count;
  return true;
}

void KUIDHashTable::Clear() {
  m_slots.clear();
  m_slots.shrink_to_fit();
  m_count = 0;
}
