#pragma once
// KUIDSlotTable: KUIDs each holding a KUID and two 32-bit values, in one open-addressed array
// (linear probing, at most half full, doubled as keys come), so that finding a key reads the array
// once. The obsolete table files its entries by obsolete KUID (the entry and its replacement, so
// that finding the replacement reads nothing else) and its lists of entries by replacement in two
// of these. A slot found or added stays valid only until the table next changes.
//
// Most keys asked for are not in the table (most assets are not obsolete): a bit array of eight
// bits a slot, two set in one word for every key added, answers nearly all of those from a few
// hundred kilobytes instead of a cache miss into the slots. Removed keys keep their bits until
// the table grows.
//
// The KUIDs come from asset configurations and index files that anyone may write: slot and
// filter bits come from the keyed hash of the KUID (the slot from its low half, the bits from its
// high half), so no file can choose KUIDs that share one run of slots. Each call hashes its KUID
// once.
#include <cstdint>
#include <vector>

#include "brov/base/LargeBlock.h"
#include "values/KUID.h"
#include "values/KUIDKey.h"

class KUIDSlotTable {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  struct Slot {
    KUID key;
    uint32_t first = kNone;  // kNone: the slot is free
    uint32_t last = kNone;
    KUID value;  // the owner's; the table neither sets nor reads it
  };

  // The key's slot, or null.
  Slot* Find(const KUID& key);
  const Slot* Find(const KUID& key) const;
  // Files the key with its values (first never kNone), or gives a key already there these values.
  Slot& Add(const KUID& key, uint32_t first, uint32_t last);
  // Starts reading the key's home slot, for a Find that follows a little later.
  void Prefetch(const KUID& key) const {
    if (m_count == 0) return;
    const uint64_t hash = Hash(key);
    if (MaybeHas(hash)) __builtin_prefetch(&m_slots[Home(hash)]);
  }
  // False when the key is certainly not in the table (the bits alone answer).
  bool MayHold(const KUID& key) const { return !m_seen.empty() && MaybeHas(Hash(key)); }
  // Takes the key out; nothing when it is not there.
  void Remove(const KUID& key);
  void Clear();
  uint32_t Count() const { return m_count; }
  // The longest walk, in slots, from a key's home slot to the slot it is filed in: how far any
  // look-up may have to go.
  uint32_t LongestProbe() const;

 private:
  static bool IsFree(const Slot& slot) { return slot.first == kNone; }
  static uint64_t Hash(const KUID& key) { return KUIDKeyedHash(key); }
  uint32_t Home(uint64_t hash) const { return static_cast<uint32_t>(hash) & static_cast<uint32_t>(m_slots.size() - 1); }
  // The key's two bits in m_seen, in one word: the word and both bits from the hash's upper half,
  // so that a key not added is told from one lookup that two added keys rarely both answer.
  uint64_t SeenBits(uint32_t mix) const { return (uint64_t(1) << (mix & 63)) | (uint64_t(1) << ((mix >> 6) & 63)); }
  uint32_t SeenWord(uint32_t mix) const { return (mix >> 12) & static_cast<uint32_t>(m_seen.size() - 1); }
  bool MaybeHas(uint64_t hash) const {
    const auto mix = static_cast<uint32_t>(hash >> 32);
    const uint64_t bits = SeenBits(mix);
    return (m_seen[SeenWord(mix)] & bits) == bits;
  }
  void MarkSeen(uint64_t hash) {
    const auto mix = static_cast<uint32_t>(hash >> 32);
    m_seen[SeenWord(mix)] |= SeenBits(mix);
  }
  // The position of the key's slot, or of the free slot that ends its chain.
  uint32_t Probe(const KUID& key, uint64_t hash) const;
  void Grow(uint32_t capacity);

  // A power of two long, or empty; probed at random, so large tables come in huge pages.
  std::vector<Slot, Brov::LargeAllocator<Slot>> m_slots;
  std::vector<uint64_t> m_seen;  // eight bits a slot (a power of two words): two set for every key added since the last growth
  uint32_t m_count = 0;
};
