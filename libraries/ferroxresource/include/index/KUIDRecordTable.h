#pragma once
// KUIDRecordTable: the asset index's records by KUID, in one open-addressed array (linear
// probing, at most three quarters full), so that finding a record reads the array once and the
// record itself, and filing one allocates nothing until the array doubles.
//
// The records come from index files and asset lists that anyone may write, so a slot is picked
// by the keyed hash of the KUID: no file can choose KUIDs that share one run of slots. A slot is
// one word: the record's address in its low 48 bits and the top 16 bits of its KUID's hash above
// them, so a walk along a run compares those bits and reads only the record it stops at (one in
// 65,536 others on average).
//
// A KUID filed twice (a damaged file's) is found as the record filed first, until that one is
// taken out. Only the first takes a slot: the later ones wait, in filing order, in a list of
// their KUID beside the array, so that however many records share a KUID, filing or finding
// any KUID walks no more than a short run. Where each waiting record stands in its list is kept
// by its address, so that taking out one of many waiting records does not search the list.
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

#include "values/KUID.h"
#include "values/KUIDKey.h"

class AssetIndexRec;

class KUIDRecordTable {
 public:
  AssetIndexRec* Find(const KUID& kuid) const;
  void Insert(AssetIndexRec* record);
  // Takes out this record (not another of the same KUID); nothing when it is not filed.
  void Remove(const AssetIndexRec* record);
  // Room for this many records in all without growing.
  void Reserve(uint32_t count);
  void Clear();
  // Records filed, those waiting behind the first of their KUID included.
  uint32_t Count() const { return m_count; }
  // The longest walk, in slots, from a KUID's home slot to the slot it is filed in: how far
  // any look-up may have to go.
  uint32_t LongestProbe() const;

 private:
  // The record's address, with the top bits of its KUID's hash above it; 0: the slot is free.
  using Slot = uint64_t;
  static constexpr uint64_t kTagBits = 0xffff000000000000ull;
  static AssetIndexRec* RecordOf(Slot slot) { return reinterpret_cast<AssetIndexRec*>(slot & ~kTagBits); }
  static Slot SlotOf(AssetIndexRec* record, uint64_t hash) {
    return reinterpret_cast<uintptr_t>(record) | (hash & kTagBits);
  }
  // The slot the KUID of the record in this slot starts its walk at.
  uint32_t Home(Slot slot) const;

  void Grow(uint32_t capacity);
  uint32_t Mask() const { return static_cast<uint32_t>(m_slots.size() - 1); }
  // The slot holding the KUID, or the free slot that ends its run.
  uint32_t Probe(const KUID& kuid, uint64_t hash) const;

  std::vector<Slot> m_slots;  // a power of two long, or empty
  uint32_t m_count = 0;
  uint32_t m_filed = 0;  // slots in use: KUIDs held
  // The records of a KUID after its first, in filing order.
  using Waiting = std::list<AssetIndexRec*>;
  std::unordered_map<KUID, Waiting, KUIDKeyedStdHash> m_later;
  // Each waiting record's place in its KUID's list, with that KUID and when it was filed (a
  // record filed twice has two places: taking it out takes the earlier, as a walk would).
  struct Place {
    KUID kuid;
    Waiting::iterator at;
    uint64_t filed;
  };
  std::unordered_multimap<const AssetIndexRec*, Place> m_places;
  uint64_t m_filings = 0;  // records filed behind another, ever: the order of places
};
