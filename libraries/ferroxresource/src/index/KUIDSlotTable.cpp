/*
 * Keeps KUID-keyed slots in one flat array, where a key sits at or after its home position with no
 * free slot between. The array starts at 16 slots and doubles, so a mask can wrap an index, and at
 * least half of it stays free. Marks in m_seen let many lookups of absent keys end without a
 * probe. Slot pointers hold only until the table next grows or loses a key.
 */
#include "index/KUIDSlotTable.h"

#include <algorithm>

#include "values/ProbeGap.h"

// Needs a non-empty array with a free slot, or the loop would not end. For an absent key it
// returns the free slot where Add may put it.
uint32_t KUIDSlotTable::Probe(const KUID& key, uint64_t hash) const {
  const uint32_t mask = static_cast<uint32_t>(m_slots.size() - 1);
  uint32_t i = Home(hash);
  while (!IsFree(m_slots[i]) && !(m_slots[i].key == key)) i = (i + 1) & mask;
  return i;
}

KUIDSlotTable::Slot* KUIDSlotTable::Find(const KUID& key) {
  return const_cast<Slot*>(static_cast<const KUIDSlotTable*>(this)->Find(key));
}

const KUIDSlotTable::Slot* KUIDSlotTable::Find(const KUID& key) const {
  if (m_count == 0) return nullptr;
  const uint64_t hash = Hash(key);
  if (!MaybeHas(hash)) return nullptr;
  const Slot& slot = m_slots[Probe(key, hash)];
  return IsFree(slot) ? nullptr : &slot;
}

void KUIDSlotTable::Grow(uint32_t capacity) {
  std::vector<Slot, Brov::LargeAllocator<Slot>> old;
  old.swap(m_slots);
  m_slots.assign(capacity, Slot());
  // The marks are rebuilt from the live keys, which drops those that Remove left behind.
  m_seen.assign(capacity / 8, 0);
  for (const Slot& slot : old)
    if (!IsFree(slot)) {
      const uint64_t hash = Hash(slot.key);
      m_slots[Probe(slot.key, hash)] = slot;
      MarkSeen(hash);
    }
}

KUIDSlotTable::Slot& KUIDSlotTable::Add(const KUID& key, uint32_t first, uint32_t last) {
  const uint64_t hash = Hash(key);
  Slot* slot = nullptr;
  if (m_count && MaybeHas(hash)) {
    slot = &m_slots[Probe(key, hash)];
    if (IsFree(*slot)) slot = nullptr;
  }
  if (!slot) {
    // With 16 slots the ninth key gives 18 > 16, so the array doubles to 32.
    if (2ull * (m_count + 1) > m_slots.size()) Grow(m_slots.empty() ? 16u : static_cast<uint32_t>(m_slots.size() * 2));
    // Probed after Grow, which files the keys anew in another array.
    slot = &m_slots[Probe(key, hash)];
    slot->key = key;
    MarkSeen(hash);
    ++m_count;
  }
  slot->first = first;
  slot->last = last;
  return *slot;
}

void KUIDSlotTable::Remove(const KUID& key) {
  if (m_count == 0) return;
  const uint32_t mask = static_cast<uint32_t>(m_slots.size() - 1);
  uint32_t i = Probe(key, Hash(key));
  if (IsFree(m_slots[i])) return;
  // A hole left in a run would end later probes before the keys beyond it.
  CloseProbeGap(m_slots, i, mask, IsFree, [this](const Slot& slot) { return Home(Hash(slot.key)); });
  --m_count;
}

void KUIDSlotTable::Clear() {
  m_slots.clear();
  m_slots.shrink_to_fit();
  m_seen.clear();
  m_seen.shrink_to_fit();
  m_count = 0;
}

uint32_t KUIDSlotTable::LongestProbe() const {
  uint32_t longest = 0;
  const auto mask = static_cast<uint32_t>(m_slots.size() - 1);
  // The mask covers runs that wrap: slot 1 with home 15 of 16 gives (1 - 15) & 15 = 2.
  for (uint32_t i = 0; i < m_slots.size(); ++i)
    if (!IsFree(m_slots[i])) longest = std::max(longest, (i - Home(Hash(m_slots[i].key))) & mask);
  return longest;
}
