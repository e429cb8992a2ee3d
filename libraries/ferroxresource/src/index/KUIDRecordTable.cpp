/*
 * Finds asset records by KUID in an open-addressed table whose slots hold a record's address with
 * some bits of its KUID's hash in the unused top bits. Several records may share a KUID: the first
 * has the slot, the later ones wait in m_later in order of arrival, and m_places finds a waiting
 * record without walking its list. m_filed counts used slots and decides when to grow, while
 * m_count counts records including the waiting ones. The table reads the KUID through the record,
 * so a record must stay alive with its KUID unchanged while it is filed.
 */
#include "index/KUIDRecordTable.h"

#include <algorithm>
#include <iterator>
#include <cstdlib>

#include "index/AssetIndexRec.h"
#include "values/ProbeGap.h"

// Addresses of this process's heap fit below the tag bits.
static_assert(sizeof(void*) == 8);

uint32_t KUIDRecordTable::Home(Slot slot) const {
  return static_cast<uint32_t>(KUIDKeyedHash(RecordOf(slot)->kuid)) & Mask();
}

// Returns the slot holding the KUID or the empty slot where it belongs. A slot with another tag is
// passed without touching its record, which saves a memory access.
uint32_t KUIDRecordTable::Probe(const KUID& kuid, uint64_t hash) const {
  const uint32_t mask = Mask();
  const uint64_t tag = hash & kTagBits;
  uint32_t i = static_cast<uint32_t>(hash) & mask;
  for (;; i = (i + 1) & mask) {
    const Slot slot = m_slots[i];
    if (!slot || ((slot & kTagBits) == tag && RecordOf(slot)->kuid == kuid)) return i;
  }
}

AssetIndexRec* KUIDRecordTable::Find(const KUID& kuid) const {
  // Before the first insertion there are no slots to probe.
  if (m_filed == 0) return nullptr;
  return RecordOf(m_slots[Probe(kuid, KUIDKeyedHash(kuid))]);
}

void KUIDRecordTable::Grow(uint32_t capacity) {
  std::vector<Slot> old;
  old.swap(m_slots);
  m_slots.assign(capacity, 0);
  const uint32_t mask = capacity - 1;
  for (const Slot slot : old) {
    if (!slot) continue;
    uint32_t i = Home(slot);
    while (m_slots[i]) i = (i + 1) & mask;
    m_slots[i] = slot;
  }
}

void KUIDRecordTable::Reserve(uint32_t count) {
  // Keeps the table at most three quarters full: 48 records fit in 64 slots, 49 need 128. The
  // 64-bit sums cannot overflow, and 0x80000000 is the largest power of two a 32-bit capacity can
  // hold.
  uint64_t capacity = m_slots.empty() ? 64 : m_slots.size();
  while (3 * capacity < 4ull * count) capacity *= 2;
  if (capacity > m_slots.size() && capacity <= 0x80000000ull) Grow(static_cast<uint32_t>(capacity));
}

void KUIDRecordTable::Insert(AssetIndexRec* record) {
  // A record above the tag bits could not be told from its tag (no heap of this system's
  // processes reaches there).
  if (reinterpret_cast<uintptr_t>(record) & kTagBits) std::abort();
  // Must come before the probe, since growing moves the slots and would leave the reference below
  // dangling.
  Reserve(m_filed + 1);
  const uint64_t hash = KUIDKeyedHash(record->kuid);
  Slot& slot = m_slots[Probe(record->kuid, hash)];
  if (slot) {
    Waiting& waiting = m_later[record->kuid];
    waiting.push_back(record);
    // Stores the list node's iterator, which stays valid while other nodes come and go. The
    // running number tells apart several filings of the same record.
    m_places.emplace(record, Place{record->kuid, std::prev(waiting.end()), m_filings++});
  } else {
    slot = SlotOf(record, hash);
    ++m_filed;
  }
  ++m_count;
}

// Takes out one filing of the record and does nothing if it is not filed.
void KUIDRecordTable::Remove(const AssetIndexRec* record) {
  if (m_filed == 0) return;
  const uint64_t hash = KUIDKeyedHash(record->kuid);
  uint32_t i = Probe(record->kuid, hash);
  if (!m_slots[i]) return;
  const auto later = m_later.empty() ? m_later.end() : m_later.find(record->kuid);
  if (RecordOf(m_slots[i]) != record) {
    // One of the later records of the KUID.
    if (later == m_later.end()) return;
    auto [first, last] = m_places.equal_range(record);
    // Among several filings of this record under the KUID, the one with the lowest number, the
    // oldest, is removed.
    auto place = last;
    for (auto it = first; it != last; ++it)
      if (it->second.kuid == record->kuid && (place == last || it->second.filed < place->second.filed)) place = it;
    if (place == last) return;
    Waiting& waiting = later->second;
    waiting.erase(place->second.at);
    m_places.erase(place);
    if (waiting.empty()) m_later.erase(later);
    --m_count;
    return;
  }
  --m_count;
  if (later != m_later.end()) {
    // The next record of the KUID takes the slot.
    Waiting& waiting = later->second;
    AssetIndexRec* next = waiting.front();
    // The place of the front node is dropped before pop_front, while its iterator can still be
    // compared.
    auto [place, last] = m_places.equal_range(next);
    while (place != last && place->second.at != waiting.begin()) ++place;
    if (place != last) m_places.erase(place);
    // The slot stays in use, so m_filed does not change; the hash is the same because the KUID is.
    m_slots[i] = SlotOf(next, hash);
    waiting.pop_front();
    if (waiting.empty()) m_later.erase(later);
    return;
  }
  // Probe stops at the first empty slot, so later records of the cluster must be moved back over
  // the gap or they could no longer be found.
  CloseProbeGap(
      m_slots, i, Mask(), [](Slot slot) { return slot == 0; }, [this](Slot slot) { return Home(slot); });
  --m_filed;
}

// Forgets the records without releasing them, and gives back the slot memory.
void KUIDRecordTable::Clear() {
  m_slots.clear();
  m_slots.shrink_to_fit();
  m_later.clear();
  m_places.clear();
  m_count = 0;
  m_filed = 0;
}

uint32_t KUIDRecordTable::LongestProbe() const {
  uint32_t longest = 0;
  const uint32_t mask = Mask();
  for (uint32_t i = 0; i < m_slots.size(); ++i)
    if (m_slots[i]) longest = std::max(longest, (i - Home(m_slots[i])) & mask);
  return longest;
}
