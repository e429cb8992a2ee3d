/*
 * Maps keys to lists of positions using an open-addressed hash table of list heads and one array
 * shared by the lists. A list of consecutive positions is kept as a run, just a first position and
 * a size, and moves into a stretch of the array when a position breaks the sequence. The capacity
 * field tells the forms apart: free slot, run, or the room of the stretch. A list can be grown by
 * Push alone, or be prepared by calling Count for the keys, then LayOut, then Push.
 */
#include "index/KELPositionLists.h"

#include <algorithm>
#include <cstring>

namespace {

// The table's first size; it doubles when keys would fill more than three quarters of it.
constexpr size_t kFirstSlots = 16;
// The room a list gets when it first needs a stretch.
constexpr uint32_t kFirstRoom = 4;

}  // namespace

uint64_t KELPositionLists::Hash(const Key& key) { return Brov::KeyedHash::WordAndHalf(key.id, key.extra); }

void KELPositionLists::Clear() {
  m_lists = Array<List>();
  m_positions = Array<uint32_t>();
  m_count = 0;
}

// Needs a non-empty table whose size is a power of two, or the mask would be wrong. The loop ends
// because at least a quarter of the slots stays free.
size_t KELPositionLists::Probe(const Key& key, uint64_t hash) const {
  const size_t mask = m_lists.size() - 1;
  size_t at = static_cast<size_t>(hash) & mask;
  while (m_lists[at].capacity != kFree && !Matches(m_lists[at], key)) at = (at + 1) & mask;
  return at;
}

uint32_t KELPositionLists::Find(const Key& key) const {
  // Also covers the table that has no slots yet, which Probe cannot handle.
  if (m_count == 0) return kNone;
  const size_t at = Probe(key, Hash(Filed(key)));
  return m_lists[at].capacity == kFree ? kNone : static_cast<uint32_t>(at);
}

// The returned number is a slot, so it holds only until the table is rehashed; adding another key
// can do that.
uint32_t KELPositionLists::FindOrAdd(const Key& key) {
  const uint64_t hash = Hash(Filed(key));
  if (m_count) {
    const size_t found = Probe(key, hash);
    if (m_lists[found].capacity != kFree) return static_cast<uint32_t>(found);
  }
  // With 16 slots the twelfth key still fits (48 is not above 48); the thirteenth gives 52 and
  // doubles the table first.
  if ((static_cast<size_t>(m_count) + 1) * 4 > m_lists.size() * 3) Grow();
  // Taken anew, since growing changes the mask and moves the lists.
  const size_t mask = m_lists.size() - 1;
  size_t at = static_cast<size_t>(hash) & mask;
  while (m_lists[at].capacity != kFree) at = (at + 1) & mask;
  List& added = m_lists[at];
  added.id = key.id;
  added.extra = m_byIdAlone ? 0 : key.extra;
  added.begin = 0;
  added.size = 0;
  added.capacity = kRun;
  ++m_count;
  return static_cast<uint32_t>(at);
}

uint32_t KELPositionLists::LongestProbe() const {
  uint32_t longest = 0;
  const size_t mask = m_lists.size() - 1;
  for (size_t at = 0; at < m_lists.size(); ++at)
    if (m_lists[at].capacity != kFree)
      longest = std::max(longest, static_cast<uint32_t>((at - static_cast<size_t>(Hash(KeyOf(m_lists[at])))) & mask));
  return longest;
}

// For 100 keys the size goes from 16 to 256, the first where 400 is not above three times the
// slots. Never shrinks the table.
void KELPositionLists::Reserve(size_t keys) {
  size_t slots = std::max(kFirstSlots, m_lists.size());
  while (keys * 4 > slots * 3) slots *= 2;
  if (slots > m_lists.size()) Rehash(slots);
}

void KELPositionLists::Grow() { Rehash(std::max(kFirstSlots, m_lists.size() * 2)); }

void KELPositionLists::Rehash(size_t count) {
  Array<List> lists;
  lists.swap(m_lists);
  m_lists.assign(count, List());
  const size_t mask = count - 1;
  for (const List& list : lists) {
    if (list.capacity == kFree) continue;
    size_t at = static_cast<size_t>(Hash(KeyOf(list))) & mask;
    while (m_lists[at].capacity != kFree) at = (at + 1) & mask;
    // Only the head moves; begin is an index into m_positions, which a rehash leaves alone.
    m_lists[at] = list;
  }
  ++m_rehashes;
}

// Adds to the capacity field, so until LayOut runs it holds an announced number of positions, not
// usable room. Push has to wait for LayOut.
uint32_t KELPositionLists::Count(const Key& key, uint32_t positions) {
  const uint32_t list = FindOrAdd(key);
  m_lists[list].capacity += positions;
  return list;
}

// Gives each counted list its stretch one after another and resizes the array once, so filling
// within the counts moves nothing.
void KELPositionLists::LayOut() {
  auto next = static_cast<uint32_t>(m_positions.size());
  for (List& list : m_lists) {
    if (list.capacity == kFree) continue;
    if (list.capacity == 1) {
      // One position is a run.
      list.capacity = kRun;
    } else {
      list.begin = next;
      next += list.capacity;
    }
  }
  m_positions.resize(next);
}

// Moves a list to a new stretch at the end of the array; its old stretch is left unused. A run is
// written out here: begin 7 and size 3 become 7, 8, 9.
void KELPositionLists::Store(List& list, uint32_t room) {
  const auto begin = static_cast<uint32_t>(m_positions.size());
  m_positions.resize(m_positions.size() + room);
  if (list.capacity == kRun) {
    for (uint32_t i = 0; i < list.size; ++i) m_positions[begin + i] = list.begin + i;
  } else if (list.size) {
    std::memmove(m_positions.data() + begin, m_positions.data() + list.begin, list.size * sizeof(uint32_t));
  }
  list.begin = begin;
  list.capacity = room;
}

// Returns the place of the new position in its list. Pushing 5, 6, 7 keeps a run; 9 then moves it
// to a stretch with room for 6, holding 5, 6, 7, 9.
uint32_t KELPositionLists::Push(uint32_t list, uint32_t position) {
  List& into = m_lists[list];
  if (into.capacity == kRun) {
    if (into.size == 0) into.begin = position;
    if (into.begin + into.size == position) return into.size++;
    Store(into, std::max(kFirstRoom, into.size * 2));
  } else if (into.size == into.capacity) {
    // Added to the present capacity, so a full list doubles, or gains four if it is smaller than
    // that.
    const uint32_t room = std::max(kFirstRoom, into.capacity);
    if (into.begin + into.capacity == m_positions.size()) {
      // The last stretch of the array grows where it is.
      m_positions.resize(m_positions.size() + room);
      into.capacity += room;
    } else {
      Store(into, into.capacity + room);
    }
  }
  m_positions[into.begin + into.size] = position;
  return into.size++;
}

// The place must already exist in the list. A run survives only if the position equals the one it
// implies; otherwise it is written out first.
void KELPositionLists::Set(uint32_t list, uint32_t place, uint32_t position) {
  List& in = m_lists[list];
  if (in.capacity == kRun) {
    if (in.begin + place == position) return;
    Store(in, std::max(kFirstRoom, in.size));
  }
  m_positions[in.begin + place] = position;
}
