/*
 * Edits a list as a set, using a hash table from each KUID to its place so that lookups need not
 * scan the list. A list that already holds a null or a duplicate is handled by plain scans
 * instead. Outside that mode Remove only marks a place, and the list keeps the KUID until Finish
 * takes it out and numbers the places again.
 */
#include "values/KUIDSetBuilder.h"

KUIDSetBuilder::KUIDSetBuilder(KUIDList& list) : m_list(list) { Seed(); }

void KUIDSetBuilder::Seed() {
  m_places.Clear();
  m_removed.clear();
  m_anyRemoved = false;
  m_next = 0;
  m_plain = false;
  for (auto it = m_list.Begin(); it != m_list.End(); ++it) {
    if (!m_places.Insert(*it, m_next++)) {
      // A null KUID or a second copy: not a set.
      m_plain = true;
      m_places.Clear();
      return;
    }
  }
}

void KUIDSetBuilder::Reserve(uint32_t more) {
  if (!m_plain) m_places.Reserve(m_places.Count() + more);
}

bool KUIDSetBuilder::Add(const KUID& kuid) {
  if (kuid.IsNull()) return false;
  if (m_plain) {
    if (m_list.Find(kuid) != m_list.End()) return false;
    m_list.Add(kuid);
    return true;
  }
  if (!m_places.Insert(kuid, m_next)) return false;
  // Advances only when a KUID is appended, so it stays equal to the next place in the list.
  ++m_next;
  m_list.Add(kuid);
  return true;
}

bool KUIDSetBuilder::Contains(const KUID& kuid) const {
  if (m_plain) return m_list.Find(kuid) != m_list.End();
  return m_places.Contains(kuid);
}

bool KUIDSetBuilder::Remove(const KUID& kuid) {
  if (m_plain) return m_list.Remove(kuid);
  const uint32_t place = m_places.Find(kuid);
  if (place == KUIDHashTable::kAbsent) return false;
  m_places.Erase(kuid);
  // Covers places added since the last removal. A removed KUID that is added again gets a new
  // place, which the old mark does not touch.
  if (m_removed.size() < m_next) m_removed.resize(m_next);
  m_removed[place] = true;
  m_anyRemoved = true;
  return true;
}

bool KUIDSetBuilder::TakeOutRemoved() {
  if (m_plain || !m_anyRemoved) return false;
  uint32_t place = 0;
  // Places past the end of the marks were added after the last removal and stay.
  for (auto it = m_list.Begin(); it != m_list.End(); ++place)
    it = place < m_removed.size() && m_removed[place] ? m_list.Remove(it) : ++it;
  return true;
}

void KUIDSetBuilder::Finish() {
  // The places of the KUIDs that stay have moved up.
  if (TakeOutRemoved()) Seed();
}
