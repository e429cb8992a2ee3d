#pragma once
// KELDependencyTable: for each indexed asset the KUIDs it depends on, as an ordered list of
// (asset, dependency) pairs, so that dependencies and dependants are listed without opening
// configurations. It travels inside the index file.
#include <cstdint>

#include "KUID.h"
#include "KUIDSet.h"
#include "brov/FastDynamicArray.h"

class AssetIndex;
class TStream;

class KELDependencyTable {
 public:
  struct Pair {
    KUID asset;
    KUID dependency;
    bool operator==(const Pair& other) const { return asset == other.asset && dependency == other.dependency; }
  };
  using Pairs = Brov::FastDynamicArray<Pair, 1024>;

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
  void Clear() { m_pairs.Clear(); }
  const Pairs& GetPairs() const { return m_pairs; }

 private:
  Pairs m_pairs;
};

// The table of the process's asset index.
extern KELDependencyTable gKELDependencyTable;
