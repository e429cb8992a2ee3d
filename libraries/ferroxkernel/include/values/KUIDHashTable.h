#pragma once
// KUIDHashTable: KUIDs, each filed with a 32-bit number, in one open-addressed array (linear
// probing, at most half full, doubled as KUIDs come), so that asking whether a KUID is held reads
// the array once. It stands beside the KUID lists that are filled from files, packages and server
// replies, where searching the list for each entry would make a long file cost the square of its
// length.
//
// Whoever writes such a file chooses its KUIDs: slots come from the keyed hash of the KUID, so no
// file can choose KUIDs that share one run of slots. Keys are equal when all three numbers are
// (as the lists compare them). A free slot holds the null KUID, which the table never holds.
#include <cstdint>
#include <vector>

#include "KUID.h"
#include "brov/base/LargeBlock.h"

class KUIDHashTable {
 public:
  static constexpr uint32_t kAbsent = 0xFFFFFFFFu;

  // The number filed with the KUID, or kAbsent.
  uint32_t Find(const KUID& kuid) const;
  bool Contains(const KUID& kuid) const { return Find(kuid) != kAbsent; }
  // Files the KUID with the number unless it is held already or null; true when filed.
  bool Insert(const KUID& kuid, uint32_t value = 0);
  // Takes the KUID out; true when it was held.
  bool Erase(const KUID& kuid);
  // Room for this many KUIDs in all without growing. Callers pass counts that data already read
  // backs, never a count a file merely states.
  void Reserve(uint32_t count);
  void Clear();
  uint32_t Count() const { return m_count; }

 private:
  struct Slot {
    KUID key;  // the null KUID: the slot is free
    uint32_t value = 0;
  };
  uint32_t Mask() const { return static_cast<uint32_t>(m_slots.size() - 1); }
  // The slot holding the KUID, or the free slot that ends its run; the table is not empty.
  uint32_t Probe(const KUID& kuid, uint64_t hash) const;
  void Grow(uint32_t capacity);

  // A power of two long, or empty; probed at random, so large tables come in huge pages.
  std::vector<Slot, Brov::LargeAllocator<Slot>> m_slots;
  uint32_t m_count = 0;
};
