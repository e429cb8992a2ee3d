#pragma once
// ObsoleteAssetHash: which assets replace which. Each entry names the obsolete asset, the
// replacement its declaring asset (or the index file) stated, and the replacement after one step
// of resolution; there is at most one entry per obsolete KUID.
//
// Entries are found through two growing tables, one by obsolete KUID and one holding, per
// replacement, the list of entries it replaces in the order they came to it; so every call costs
// in proportion to the entries of the KUID it names, not to the table. The stored order is that
// of a table of 97 buckets by the obsolete KUID's hash: bucket by bucket, within a bucket in
// filing order (an entry filed again goes last). The entries keep one list in filing order, and
// only Write and Entries sort it into buckets: that order stays on the fixed KUIDHash, while the
// tables that find entries are keyed.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "KUIDSlotTable.h"
#include "values/KUID.h"
#include "values/KUIDSet.h"

class TStream;

class ObsoleteAssetHash {
 public:
  struct Entry {
    KUID obsolete;
    KUID declared;
    KUID replacement;
  };
  static constexpr uint32_t kBuckets = 97;

  ObsoleteAssetHash() { Changed(); }
  ObsoleteAssetHash(const ObsoleteAssetHash&) = delete;
  ObsoleteAssetHash& operator=(const ObsoleteAssetHash&) = delete;

  // Files "obsolete is replaced by declared". Refused (false, nothing changed) for a null KUID and
  // for an obsoletion that would make an asset replace itself.
  bool AddObsoletion(const KUID& obsolete, const KUID& declared);
  // The same, keeping stored as the entry's declared replacement (index files with three KUIDs).
  bool AddObsoletion(const KUID& obsolete, const KUID& declared, const KUID& stored);
  // The entry's replacement, or the null KUID.
  KUID FindReplacement(const KUID& kuid) const;
  // Starts reading where FindReplacement of this KUID looks, so that a walk over many KUIDs can
  // have several look-ups on their way at once.
  void Prefetch(const KUID& kuid) const { m_byObsolete.Prefetch(kuid); }
  // False when the KUID certainly has no entry.
  bool MayHold(const KUID& kuid) const { return m_byObsolete.MayHold(kuid); }
  // Changes with every change of the entries, to a value no table of the process had before: an
  // answer kept with the generation it was given in holds while the generation stays.
  uint64_t Generation() const { return m_generation; }
  // The entry of an obsolete KUID, or null; valid until the entry is removed.
  const Entry* FindEntry(const KUID& kuid) const;
  // Appends the obsolete KUID of every entry that kuid replaces, in the order they came to it.
  void GetObsoletedBy(const KUID& kuid, KUIDList& list) const;
  void RemoveByReplacement(const KUID& kuid);
  void Clear();
  uint32_t Count() const { return m_byObsolete.Count(); }
  // The entries in the stored order.
  std::vector<const Entry*> Entries() const;
  // The longest walk, in slots, of a look-up by obsolete KUID or by replacement.
  uint32_t LongestProbe() const { return std::max(m_byObsolete.LongestProbe(), m_byReplacement.LongestProbe()); }

  // The stored form: version, then replacement and obsolete KUID per entry (and the declared
  // one from version 1 on), ended by a null KUID. A refused entry or a short stream clears the
  // table and fails.
  bool Read(TStream& stream);
  void Write(TStream& stream) const;

 private:
  static constexpr uint32_t kNone = KUIDSlotTable::kNone;
  struct Node {
    Entry entry;
    uint32_t prevSame, nextSame;    // neighbours among the entries of the same replacement
    uint32_t prevFiled, nextFiled;  // neighbours in filing order
  };

  uint32_t NewNode(const Entry& entry);
  // Appends a node to the list of its entry's replacement.
  void AppendToReplacement(uint32_t node);
  void UnlinkFromReplacement(uint32_t node);
  void UnlinkFiled(uint32_t node);
  void FreeNode(uint32_t node);
  void RemoveEntry(uint32_t node);
  void Changed();

  static constexpr uint32_t kChunkNodes = 4096;
  Node& NodeAt(uint32_t node) { return m_chunks[node / kChunkNodes][node % kChunkNodes]; }
  const Node& NodeAt(uint32_t node) const { return m_chunks[node / kChunkNodes][node % kChunkNodes]; }

  // The entries in chunks of kChunkNodes, so that they lie close together and do not move.
  std::vector<std::unique_ptr<Node[]>> m_chunks;
  uint32_t m_nodeCount = 0;  // nodes handed out so far, free ones included
  std::vector<uint32_t> m_freeNodes;
  KUIDSlotTable m_byObsolete;     // first: the entry's node; value: its replacement
  KUIDSlotTable m_byReplacement;  // first and last node of the replacement's list
  uint32_t m_firstFiled = kNone;
  uint32_t m_lastFiled = kNone;
  uint64_t m_generation = 0;
};
