#pragma once
// KELDependencyTable: for each indexed asset the KUIDs it depends on, as an ordered list of
// (asset, dependency) pairs, so that dependencies and dependants are listed without opening
// configurations. It travels inside the index file.
//
// The pairs are indexed both ways (by asset, and by the dependency's author and content id), so
// every call costs in proportion to the pairs of the asset it names, not to the table. Removed
// pairs leave a gap in the list until gaps make up half of it; then the list is closed up. A
// table read from a file is indexed when first asked (a start whose dependency checks are
// stored never asks); readers sharing the database lock may ask at once, so that step is locked.
#include <cstddef>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "brov/LargeBlock.h"

#include "KUID.h"
#include "KUIDSet.h"

class AssetIndex;
class TStream;

class KELDependencyTable {
 public:
  struct Pair {
    KUID asset;
    KUID dependency;
    bool operator==(const Pair& other) const { return asset == other.asset && dependency == other.dependency; }
  };

  // Replaces the asset's pairs by one per non-null KUID of the list, in list order.
  void SetDependencies(const KUID& asset, const KUIDList& dependencies);
  void RemoveAsset(const KUID& asset);
  // KUIDs are resolved through the index's obsolete table when an index is given.
  void GetDependencies(const KUID& asset, KUIDList& list, const AssetIndex* index = nullptr) const;
  // Assets depending on this one, or on another version of it.
  void GetDependants(const KUID& asset, KUIDList& list, const AssetIndex* index = nullptr) const;

  // version 0, count, pairs. A null KUID in a pair, another version or a short stream clears
  // the table and fails.
  bool Read(TStream& stream);
  void Write(TStream& stream) const;
  void Clear();
  // The pairs in table order.
  std::vector<Pair> GetPairs() const;
  uint32_t PairCount() const { return static_cast<uint32_t>(m_entries.size()) - m_removed; }

 private:
  struct Entry {
    Pair pair;
    uint32_t dependantSlot;  // position in the dependency's list of m_byDependency
    bool live;
  };
  struct KUIDHasher {
    size_t operator()(const KUID& kuid) const;
  };

  void Append(const Pair& pair);
  // Files the entry at a position in both indexes.
  void IndexEntry(uint32_t at) const;
  // The dependency half of IndexEntry.
  void IndexDependant(uint32_t at) const;
  void EnsureIndexed() const;
  void CloseUp();
  static uint64_t VersionlessKey(const KUID& kuid);

  // Table order; removed entries stay until CloseUp. A table read from a large index holds
  // millions of pairs: their memory comes in huge pages where the system has them.
  using Entries = std::vector<Entry, Brov::LargeAllocator<Entry>>;
  Entries m_entries;
  uint32_t m_removed = 0;
  // Positions in m_entries: ascending for an asset; in no order for a dependency.
  mutable std::unordered_map<KUID, std::vector<uint32_t>, KUIDHasher> m_byAsset;
  mutable std::unordered_map<uint64_t, std::vector<uint32_t>> m_byDependency;
  mutable std::atomic<bool> m_indexed{true};
  mutable std::mutex m_indexLock;
};

// The table of the process's asset index.
extern KELDependencyTable gKELDependencyTable;
