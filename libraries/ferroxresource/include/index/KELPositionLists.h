#pragma once
// KELPositionLists: lists of positions (uint32) filed under keys, without a heap block per key.
// The dependency table keeps one for its pairs by asset and one by dependency.
//
// The lists are themselves the slots of an open-addressed table (linear probing, at most three
// quarters full), each holding its key, so that finding a key and learning where its positions
// are reads one place. A key's number is its slot: it holds until the next key is added (adding
// may move every list; Rehashes counts the moves).
//
// A list whose positions count up by one (an asset's pairs, set together) is held as a run: its
// first position and its size, with nothing stored. Any other list is a stretch
// [begin, begin + capacity) of one shared array. A run that is broken, or a stretch that is
// outgrown, moves to the array's end with twice the room (in place when it is already there);
// the stretch it left stays unused until the lists are built again. A list emptied keeps its key
// and its room, so a list refilled in the same steps needs no more.
//
// Lists may be filed by the key's id alone: then each keeps, in place of the key's second word, a
// 32-bit value of its owner's (0 when the list is added), carried along when the lists move.
//
// Built in bulk in two passes: Count for each position's key, then Lay out, then Push the
// positions in order: every list of more than one gets exactly its room in one array and no key
// is hashed twice when the caller keeps the numbers Count returned (and no rehash came between).
//
// The keys are KUIDs read from index files that anyone may write: a list's slot comes from the
// keyed hash of its key, so no file can choose keys that share one run of slots.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "brov/base/KeyedHash.h"
#include "brov/base/LargeBlock.h"

class KELPositionLists {
 public:
  struct Key {
    uint64_t id = 0;
    uint32_t extra = 0;
    bool operator==(const Key& other) const { return id == other.id && extra == other.extra; }
  };
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  // A list's positions as they stand; valid until the lists next change.
  class View {
   public:
    View(const uint32_t* stored, uint32_t first, uint32_t size) : m_stored(stored), m_first(first), m_size(size) {}
    uint32_t Size() const { return m_size; }
    uint32_t operator[](uint32_t i) const { return m_stored ? m_stored[i] : m_first + i; }

   private:
    const uint32_t* m_stored;  // null for a run
    uint32_t m_first;
    uint32_t m_size;
  };

  explicit KELPositionLists(bool byIdAlone = false) : m_byIdAlone(byIdAlone) {}

  void Clear();
  // The key's number, or kNone.
  uint32_t Find(const Key& key) const;
  // The key's number, the key added with an empty list when new.
  uint32_t FindOrAdd(const Key& key);
  // Starts reading where Find of this key looks, for a Find that follows a little later.
  void Prefetch(const Key& key) const {
    if (m_count) __builtin_prefetch(&m_lists[static_cast<size_t>(Hash(Filed(key))) & (m_lists.size() - 1)]);
  }
  uint32_t KeyCount() const { return m_count; }
  // Room for this many keys in all, so that adding them moves nothing.
  void Reserve(size_t keys);
  // How often the lists moved to a larger table: numbers taken before a change are stale.
  uint32_t Rehashes() const { return m_rehashes; }
  // The longest walk, in slots, from a key's home slot to its list: how far any look-up may have
  // to go.
  uint32_t LongestProbe() const;

  // Bulk building on empty lists: Count the positions to come under each key, LayOut, then Push
  // them. Count returns the key's number.
  uint32_t Count(const Key& key, uint32_t positions);
  void LayOut();

  View Positions(uint32_t list) const {
    const List& at = m_lists[list];
    return View(at.capacity == kRun ? nullptr : m_positions.data() + at.begin, at.begin, at.size);
  }
  uint32_t Size(uint32_t list) const { return m_lists[list].size; }
  // The owner's value of a list filed by id alone. Readers may take it while one reader sets it
  // under its owner's lock, so both go through relaxed atomic access.
  uint32_t Value(uint32_t list) const { return std::atomic_ref<uint32_t>(m_lists[list].extra).load(std::memory_order_relaxed); }
  void SetValue(uint32_t list, uint32_t value) const {
    std::atomic_ref<uint32_t>(m_lists[list].extra).store(value, std::memory_order_relaxed);
  }
  // The slots, for a walk over every list: Holds tells a list from a free slot.
  uint32_t Slots() const { return static_cast<uint32_t>(m_lists.size()); }
  bool Holds(uint32_t slot) const { return m_lists[slot].capacity != kFree; }
  // Starts reading a place of the list (a run has nothing stored to read).
  void PrefetchPlace(uint32_t list, uint32_t place) const {
    const List& at = m_lists[list];
    if (at.capacity != kRun) __builtin_prefetch(m_positions.data() + at.begin + place);
  }
  // Appends a position; returns its place in the list.
  uint32_t Push(uint32_t list, uint32_t position);
  // Puts a position in a place the list holds.
  void Set(uint32_t list, uint32_t place, uint32_t position);
  // Drops the list's last position.
  void PopBack(uint32_t list) { --m_lists[list].size; }
  void Empty(uint32_t list) { m_lists[list].size = 0; }

 private:
  // 24 bytes: the key's two words apart, so that nothing pads the slot.
  struct List {
    uint64_t id = 0;
    mutable uint32_t extra = 0;  // the key's second word, or the owner's value
    uint32_t begin = 0;  // a run's first position, or the stretch's start in m_positions
    uint32_t size = 0;
    uint32_t capacity = kFree;
  };
  // The capacity of a free slot, and of a run.
  static constexpr uint32_t kFree = 0xFFFFFFFFu;
  static constexpr uint32_t kRun = 0;
  template <class T>
  using Array = std::vector<T, Brov::LargeAllocator<T>>;

  static uint64_t Hash(const Key& key);
  // The slot of the key's list, or the free slot that ends its run.
  size_t Probe(const Key& key, uint64_t hash) const;
  Key Filed(const Key& key) const { return m_byIdAlone ? Key{key.id, 0} : key; }
  // The key a list is filed under.
  Key KeyOf(const List& list) const { return Key{list.id, m_byIdAlone ? 0 : list.extra}; }
  bool Matches(const List& list, const Key& key) const { return list.id == key.id && (m_byIdAlone || list.extra == key.extra); }
  // Moves a list to a stretch at the array's end with room for this many positions.
  void Store(List& list, uint32_t room);
  void Grow();
  // Files every list again in this many slots (a power of two).
  void Rehash(size_t count);

  bool m_byIdAlone;
  Array<List> m_lists;  // a power of two long, or empty
  uint32_t m_count = 0;
  uint32_t m_rehashes = 0;
  Array<uint32_t> m_positions;
};
