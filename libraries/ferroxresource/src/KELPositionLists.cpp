/*
 * Maps keys to growable lists of positions that all share one array. A slot table with linear
 * probing leads from a key to its list's number, which stays the same until Clear because lists
 * are only ever appended. The array can be filled in two ways: Count for the keys, one LayOut and
 * then Push, which moves nothing while the counts hold, or FindOrAdd and Push alone, where a full
 * list grows or moves.
 */
#include "KELPositionLists.h"

#include <algorithm>
#include <cstring>

namespace {

// Slots are grown when keys would fill more than half of them.
constexpr size_t kFirstSlots = 16;
// The room a list gets when it first outgrows none.
constexpr uint32_t kFirstRoom = 4;

}  // namespace

uint64_t KELPositionLists::Hash(const Key& key) {
  // Mixes every bit of both words into both halves: the low half picks the slot, the high half
  // is kept in it to pass over other keys without reading their lists.
  uint64_t h = key.id ^ (static_cast<uint64_t>(key.extra) * 0x9E3779B97F4A7C15ull);
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

void KELPositionLists::Clear() {
  // Assigning new vectors gives the memory back, which clear() would not do.
  m_slots = std::vector<uint64_t>();
  m_lists = std::vector<List>();
  m_positions = std::vector<uint32_t>();
}

uint32_t KELPositionLists::Find(const Key& key) const {
  if (m_slots.empty()) return kNone;
  const uint64_t hash = Hash(key);
  const uint64_t tag = hash >> 32;
  const size_t mask = m_slots.size() - 1;
  for (size_t at = static_cast<size_t>(hash) & mask;; at = (at + 1) & mask) {
    const uint64_t slot = m_slots[at];
    // The probe ends at an empty slot. One is always there, since at most half of the slots are
    // filled.
    if (slot == 0) return kNone;
    if (slot >> 32 == tag) {
      // The low half holds the list number plus one, so a filled slot is never 0: list 0 is stored
      // as 1.
      const auto list = static_cast<uint32_t>(slot) - 1;
      if (m_lists[list].key == key) return list;
    }
  }
}

uint32_t KELPositionLists::FindOrAdd(const Key& key) {
  const uint32_t found = Find(key);
  return found != kNone ? found : Add(key, Hash(key));
}

uint32_t KELPositionLists::Add(const Key& key, uint64_t hash) {
  // Must come before the slot is picked, as growing changes the mask. With 16 slots the eighth key
  // still fits (8 * 2 = 16); the ninth gives 18 and doubles the table to 32.
  if ((m_lists.size() + 1) * 2 > m_slots.size()) Grow();
  const auto list = static_cast<uint32_t>(m_lists.size());
  const size_t mask = m_slots.size() - 1;
  size_t at = static_cast<size_t>(hash) & mask;
  while (m_slots[at] != 0) at = (at + 1) & mask;
  m_slots[at] = (hash >> 32) << 32 | (static_cast<uint64_t>(list) + 1);
  List added;
  added.key = key;
  m_lists.push_back(added);
  return list;
}

void KELPositionLists::Reserve(size_t keys) {
  m_lists.reserve(keys);
  // Doubling from 16 keeps the slot count a power of two, which the mask needs: 20 keys call for
  // 40 slots and get 64.
  size_t slots = std::max(kFirstSlots, m_slots.size());
  while (slots < keys * 2) slots *= 2;
  if (slots > m_slots.size()) Rehash(slots);
}

void KELPositionLists::Grow() { Rehash(std::max(kFirstSlots, m_slots.size() * 2)); }

void KELPositionLists::Rehash(size_t count) {
  std::vector<uint64_t> slots(count, 0);
  const size_t mask = slots.size() - 1;
  for (uint32_t list = 0; list < m_lists.size(); ++list) {
    const uint64_t hash = Hash(m_lists[list].key);
    size_t at = static_cast<size_t>(hash) & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = (hash >> 32) << 32 | (static_cast<uint64_t>(list) + 1);
  }
  m_slots.swap(slots);
}

uint32_t KELPositionLists::Count(const Key& key, uint32_t positions) {
  const uint32_t list = FindOrAdd(key);
  m_lists[list].capacity += positions;
  return list;
}

// Gives each list a stretch as long as its counted capacity. It sets begin without moving any
// contents, so it has to run after the counting and before the first Push.
void KELPositionLists::LayOut() {
  uint32_t next = static_cast<uint32_t>(m_positions.size());
  for (List& list : m_lists) {
    list.begin = next;
    next += list.capacity;
  }
  m_positions.resize(next);
}

uint32_t KELPositionLists::Push(uint32_t list, uint32_t position) {
  List& into = m_lists[list];
  if (into.size == into.capacity) {
    const uint32_t room = std::max(kFirstRoom, into.capacity);
    if (into.begin + into.capacity == m_positions.size()) {
      // The last stretch of the array grows where it is.
      m_positions.resize(m_positions.size() + room);
    } else {
      // Another list's stretch follows, so this one moves to the end of the array and its old
      // stretch stays unused. A full list of 4 gets a new stretch of 8.
      const auto begin = static_cast<uint32_t>(m_positions.size());
      m_positions.resize(m_positions.size() + into.capacity + room);
      if (into.size) std::memmove(m_positions.data() + begin, m_positions.data() + into.begin, into.size * sizeof(uint32_t));
      into.begin = begin;
    }
    into.capacity += room;
  }
  m_positions[into.begin + into.size] = position;
  return into.size++;
}
