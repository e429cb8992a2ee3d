/*
 * Keeps which asset replaces which, as entries filed in two hashes at once: one keyed by the
 * obsolete KUID, one by its replacement. AddObsoletion flattens chains as they form, so a lookup
 * reaches the final replacement in one step. Both hashes point at the same entries, so an entry
 * must join and leave them together. Read rebuilds the table through AddObsoletion.
 */
#include "ObsoleteAssetHash.h"

#include <vector>

#include "TStream.h"

ObsoleteAssetHash::ObsoleteAssetHash() : m_byObsolete(kBuckets), m_byReplacement(kBuckets) {}

ObsoleteAssetHash::~ObsoleteAssetHash() { Clear(); }

bool ObsoleteAssetHash::AddObsoletion(const KUID& obsolete, const KUID& declared) {
  return AddObsoletion(obsolete, declared, declared);
}

bool ObsoleteAssetHash::AddObsoletion(const KUID& obsolete, const KUID& declared, const KUID& stored) {
  if (obsolete.IsNull() || declared.IsNull()) return false;
  KUID replacement = declared;
  // If the declared replacement is itself obsolete, its own replacement is used: with B replaced
  // by C, adding A replaced by B files A under C. With A replaced by B, adding B replaced by A
  // resolves to B itself and is refused below.
  if (const Entry* step = FindEntry(declared)) replacement = step->replacement;
  if (replacement == obsolete) return false;

  // Whatever obsolete replaced so far is now replaced by the new replacement.
  std::vector<Entry*> refile;
  for (auto it = m_byReplacement.Find(obsolete); it.GetPosition().item; ++it) {
    if (it.GetBucket() != m_byReplacement.BucketOf(obsolete)) break;
    if ((*it)->replacement == obsolete) refile.push_back(*it);
  }
  for (Entry* entry : refile) {
    // The replacement is this hash's key, so the entry must leave before the field changes.
    m_byReplacement.Remove(entry);
    entry->replacement = replacement;
    m_byReplacement.Insert(entry);
  }
  if (Entry* old = const_cast<Entry*>(FindEntry(obsolete))) RemoveEntry(old);

  Entry* entry = new Entry{obsolete, stored, replacement};
  m_byObsolete.Insert(entry);
  m_byReplacement.Insert(entry);
  return true;
}

const ObsoleteAssetHash::Entry* ObsoleteAssetHash::FindEntry(const KUID& kuid) const {
  auto it = m_byObsolete.Find(kuid);
  return it.GetPosition().item ? *it : nullptr;
}

KUID ObsoleteAssetHash::FindReplacement(const KUID& kuid) const {
  const Entry* entry = FindEntry(kuid);
  return entry ? entry->replacement : KUID();
}

void ObsoleteAssetHash::GetObsoletedBy(const KUID& kuid, KUIDList& list) const {
  const uint32_t bucket = m_byReplacement.BucketOf(kuid);
  for (auto it = m_byReplacement.Find(kuid); it.GetPosition().item && it.GetBucket() == bucket; ++it)
    if ((*it)->replacement == kuid) list.Add((*it)->obsolete);
}

void ObsoleteAssetHash::RemoveByReplacement(const KUID& kuid) {
  for (;;) {
    auto it = m_byReplacement.Find(kuid);
    if (!it.GetPosition().item) return;
    RemoveEntry(*it);
  }
}

void ObsoleteAssetHash::RemoveEntry(Entry* entry) {
  m_byObsolete.Remove(entry);
  m_byReplacement.Remove(entry);
  delete entry;
}

void ObsoleteAssetHash::Clear() {
  // The entries are shared, so only one of the hashes may delete them.
  m_byReplacement.Clear();
  m_byObsolete.DeleteAll();
}

bool ObsoleteAssetHash::Read(TStream& stream) {
  Clear();
  uint32_t version = 0;
  stream.ReadUInt(version);
  for (;;) {
    KUID first;
    first.Read(stream);
    if (stream.HadShortRead()) break;
    if (first.IsNull()) return true;
    KUID obsolete;
    obsolete.Read(stream);
    KUID stored = first;
    // Version 0 has no stored KUID; the replacement serves for it.
    if (version >= 1) stored.Read(stream);
    if (stream.HadShortRead()) break;
    if (!AddObsoletion(obsolete, first, stored)) break;
  }
  // A short read or a refused pair leaves the table empty, not half filled.
  Clear();
  return false;
}

void ObsoleteAssetHash::Write(TStream& stream) const {
  stream.WriteUInt(0);
  for (auto it = m_byObsolete.Begin(); it.GetPosition().item; ++it) {
    (*it)->replacement.Write(stream);
    (*it)->obsolete.Write(stream);
  }
  KUID().Write(stream);
}
