/*
 * Records which KUIDs are obsolete and what finally replaces each. Chains are kept flat: a
 * replacement is never itself filed as obsolete, so one lookup reaches the end. Each entry is a
 * node in two linked lists, one in filing order and one of the entries that share a replacement.
 * m_byObsolete finds the node and m_byReplacement the ends of the shared list, so a change must
 * keep both tables and both lists in step. Nodes live in chunks that do not move, so an entry
 * pointer lasts until its entry is removed or the hash is cleared.
 */
#include "index/ObsoleteAssetHash.h"

#include <atomic>

#include "files/TStream.h"
#include "values/KUIDKey.h"

void ObsoleteAssetHash::Changed() {
  // One counter serves all instances, so no two changes draw the same generation. Relaxed order is
  // enough, as only uniqueness counts.
  static std::atomic<uint64_t> next{1};
  m_generation = next.fetch_add(1, std::memory_order_relaxed);
}

bool ObsoleteAssetHash::AddObsoletion(const KUID& obsolete, const KUID& declared) {
  return AddObsoletion(obsolete, declared, declared);
}

bool ObsoleteAssetHash::AddObsoletion(const KUID& obsolete, const KUID& declared, const KUID& stored) {
  if (obsolete.IsNull() || declared.IsNull()) return false;
  KUID replacement = declared;
  // One step is enough because filed replacements are final: with A to B filed, declaring C to A
  // files C to B.
  if (const Entry* step = FindEntry(declared)) replacement = step->replacement;
  // Refuses cycles as well as a KUID replacing itself: with A to B filed, B to A resolves to B
  // again.
  if (replacement == obsolete) return false;
  Changed();

  // Whatever obsolete replaced so far is now replaced by the new replacement, in the order it
  // came to obsolete, after what the new replacement already replaces.
  if (const KUIDSlotTable::Slot* list = m_byReplacement.Find(obsolete)) {
    // Read before Remove, since list points into the table that Remove changes.
    uint32_t node = list->first;
    m_byReplacement.Remove(obsolete);
    while (node != kNone) {
      // Taken first, because AppendToReplacement resets nextSame.
      const uint32_t next = NodeAt(node).nextSame;
      NodeAt(node).entry.replacement = replacement;
      if (KUIDSlotTable::Slot* filed = m_byObsolete.Find(NodeAt(node).entry.obsolete)) filed->value = replacement;
      AppendToReplacement(node);
      node = next;
    }
  }
  // A KUID declared obsolete again loses its old entry, and the new one is filed last.
  if (const KUIDSlotTable::Slot* old = m_byObsolete.Find(obsolete)) RemoveEntry(old->first);

  const uint32_t node = NewNode(Entry{obsolete, stored, replacement});
  m_byObsolete.Add(obsolete, node, node).value = replacement;
  AppendToReplacement(node);
  return true;
}

uint32_t ObsoleteAssetHash::NewNode(const Entry& entry) {
  uint32_t node;
  if (!m_freeNodes.empty()) {
    node = m_freeNodes.back();
    m_freeNodes.pop_back();
  } else {
    // Numbers are only counted up when no freed node waits for reuse; the number divided by
    // kChunkNodes picks the chunk, so one new chunk at a time suffices.
    node = m_nodeCount++;
    if (node / kChunkNodes >= m_chunks.size()) m_chunks.push_back(std::make_unique<Node[]>(kChunkNodes));
  }
  NodeAt(node) = Node{entry, kNone, kNone, m_lastFiled, kNone};
  if (m_lastFiled != kNone) NodeAt(m_lastFiled).nextFiled = node;
  else m_firstFiled = node;
  m_lastFiled = node;
  return node;
}

void ObsoleteAssetHash::AppendToReplacement(uint32_t node) {
  Node& n = NodeAt(node);
  n.nextSame = kNone;
  if (KUIDSlotTable::Slot* list = m_byReplacement.Find(n.entry.replacement)) {
    n.prevSame = list->last;
    NodeAt(list->last).nextSame = node;
    list->last = node;
  } else {
    n.prevSame = kNone;
    m_byReplacement.Add(n.entry.replacement, node, node);
  }
}

void ObsoleteAssetHash::UnlinkFromReplacement(uint32_t node) {
  const Node& n = NodeAt(node);
  KUIDSlotTable::Slot* list = m_byReplacement.Find(n.entry.replacement);
  if (!list) return;
  // The last node takes the slot with it, so a filed list is never empty.
  if (n.prevSame == kNone && n.nextSame == kNone) {
    m_byReplacement.Remove(n.entry.replacement);
    return;
  }
  if (n.prevSame != kNone) NodeAt(n.prevSame).nextSame = n.nextSame;
  else list->first = n.nextSame;
  if (n.nextSame != kNone) NodeAt(n.nextSame).prevSame = n.prevSame;
  else list->last = n.prevSame;
}

void ObsoleteAssetHash::UnlinkFiled(uint32_t node) {
  const Node& n = NodeAt(node);
  if (n.prevFiled != kNone) NodeAt(n.prevFiled).nextFiled = n.nextFiled;
  else m_firstFiled = n.nextFiled;
  if (n.nextFiled != kNone) NodeAt(n.nextFiled).prevFiled = n.prevFiled;
  else m_lastFiled = n.prevFiled;
}

// Leaves the shared-replacement list alone: the caller must have unlinked the node from it or
// dropped that list whole.
void ObsoleteAssetHash::FreeNode(uint32_t node) {
  UnlinkFiled(node);
  m_byObsolete.Remove(NodeAt(node).entry.obsolete);
  m_freeNodes.push_back(node);
}

void ObsoleteAssetHash::RemoveEntry(uint32_t node) {
  UnlinkFromReplacement(node);
  FreeNode(node);
}

const ObsoleteAssetHash::Entry* ObsoleteAssetHash::FindEntry(const KUID& kuid) const {
  const KUIDSlotTable::Slot* slot = m_byObsolete.Find(kuid);
  return slot ? &NodeAt(slot->first).entry : nullptr;
}

KUID ObsoleteAssetHash::FindReplacement(const KUID& kuid) const {
  const KUIDSlotTable::Slot* slot = m_byObsolete.Find(kuid);
  return slot ? slot->value : KUID();
}

void ObsoleteAssetHash::GetObsoletedBy(const KUID& kuid, KUIDList& list) const {
  const KUIDSlotTable::Slot* same = m_byReplacement.Find(kuid);
  if (!same) return;
  for (uint32_t node = same->first; node != kNone; node = NodeAt(node).nextSame) list.Add(NodeAt(node).entry.obsolete);
}

void ObsoleteAssetHash::RemoveByReplacement(const KUID& kuid) {
  const KUIDSlotTable::Slot* same = m_byReplacement.Find(kuid);
  if (!same) return;
  Changed();
  uint32_t node = same->first;
  // The whole list goes at once, so its nodes need no unlinking from it one by one.
  m_byReplacement.Remove(kuid);
  while (node != kNone) {
    const uint32_t next = NodeAt(node).nextSame;
    FreeNode(node);
    node = next;
  }
}

void ObsoleteAssetHash::Clear() {
  Changed();
  m_chunks.clear();
  m_nodeCount = 0;
  m_freeNodes.clear();
  m_byObsolete.Clear();
  m_byReplacement.Clear();
  m_firstFiled = m_lastFiled = kNone;
}

std::vector<const ObsoleteAssetHash::Entry*> ObsoleteAssetHash::Entries() const {
  // Counted out into the buckets, each bucket's entries kept in filing order.
  std::vector<uint32_t> start(kBuckets + 1, 0);
  for (uint32_t node = m_firstFiled; node != kNone; node = NodeAt(node).nextFiled)
    ++start[KUIDHash(NodeAt(node).entry.obsolete) % kBuckets + 1];
  for (uint32_t b = 0; b < kBuckets; ++b) start[b + 1] += start[b];
  std::vector<const Entry*> ordered(start[kBuckets]);
  for (uint32_t node = m_firstFiled; node != kNone; node = NodeAt(node).nextFiled)
    ordered[start[KUIDHash(NodeAt(node).entry.obsolete) % kBuckets]++] = &NodeAt(node).entry;
  return ordered;
}

// A record is the replacement, the obsolete KUID and, from version 1 on, the stored KUID; a null
// KUID ends the list. A short read or a refused pair leaves the hash empty rather than partly
// filled.
bool ObsoleteAssetHash::Read(TStream& stream) {
  Clear();
  uint32_t version = 0;
  stream.ReadUInt(version);
  for (;;) {
    KUID first;
    first.Read(stream);
    // Tested before the null check, so that a stream cut off here does not pass for a finished
    // list.
    if (stream.HadShortRead()) break;
    if (first.IsNull()) return true;
    KUID obsolete;
    obsolete.Read(stream);
    KUID stored = first;
    if (version >= 1) stored.Read(stream);
    if (stream.HadShortRead()) break;
    if (!AddObsoletion(obsolete, first, stored)) break;
  }
  Clear();
  return false;
}

void ObsoleteAssetHash::Write(TStream& stream) const {
  // Version 0 carries no stored KUID; Read then takes the replacement for it.
  stream.WriteUInt(0);
  for (const Entry* entry : Entries()) {
    entry->replacement.Write(stream);
    entry->obsolete.Write(stream);
  }
  KUID().Write(stream);
}
