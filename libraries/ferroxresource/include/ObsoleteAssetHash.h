#pragma once
// ObsoleteAssetHash: which assets replace which. Each entry names the obsolete asset, the
// replacement its declaring asset (or the index file) stated, and the replacement after one step
// of resolution; there is at most one entry per obsolete KUID. Two hash tables of 97 buckets file
// the same entries, by obsolete KUID and by replacement.
#include <cstdint>

#include "KUID.h"
#include "KUIDKey.h"
#include "KUIDSet.h"
#include "brov/HashTable.h"

class TStream;

class ObsoleteAssetHash {
 public:
  struct Entry {
    KUID obsolete;
    KUID declared;
    KUID replacement;
  };
  static constexpr uint32_t kBuckets = 97;
  using ByObsolete = Brov::HashTable<Entry*, KUIDKey<Entry, &Entry::obsolete>>;
  using ByReplacement = Brov::HashTable<Entry*, KUIDKey<Entry, &Entry::replacement>>;

  ObsoleteAssetHash();
  ~ObsoleteAssetHash();
  ObsoleteAssetHash(const ObsoleteAssetHash&) = delete;
  ObsoleteAssetHash& operator=(const ObsoleteAssetHash&) = delete;

  // Files "obsolete is replaced by declared". Refused (false, nothing changed) for a null KUID and
  // for an obsoletion that would make an asset replace itself.
  bool AddObsoletion(const KUID& obsolete, const KUID& declared);
  // The same, keeping stored as the entry's declared replacement (index files with three KUIDs).
  bool AddObsoletion(const KUID& obsolete, const KUID& declared, const KUID& stored);
  // The entry's replacement, or the null KUID.
  KUID FindReplacement(const KUID& kuid) const;
  // The entry of an obsolete KUID, or null.
  const Entry* FindEntry(const KUID& kuid) const;
  // Appends the obsolete KUID of every entry that kuid replaces.
  void GetObsoletedBy(const KUID& kuid, KUIDList& list) const;
  void RemoveByReplacement(const KUID& kuid);
  void Clear();
  uint32_t Count() const { return m_byObsolete.Count(); }
  // Entries in the order of the table by obsolete KUID (the stored order).
  ByObsolete& Entries() { return m_byObsolete; }

  // The stored form: version, then replacement and obsolete KUID per entry (and the declared
  // one from version 1 on), ended by a null KUID. A refused entry or a short stream clears the
  // table and fails.
  bool Read(TStream& stream);
  void Write(TStream& stream) const;

 private:
  void RemoveEntry(Entry* entry);

  mutable ByObsolete m_byObsolete;
  mutable ByReplacement m_byReplacement;
};
