#pragma once
// KELPositionLists: lists of positions (uint32) filed under keys, without a heap block per key.
// The dependency table keeps one for its pairs by asset and one by dependency.
//
// A key is found through an open-addressed table of slots holding a few bits of the key's hash
// and the key's number; numbers count up from 0 in the order keys were first added and stay
// until Clear. Each key's list is a stretch [begin, begin + capacity) of one shared array. A list
// that outgrows its stretch moves to the array's end with twice the room (in place when it is
// already there); the stretch it left stays unused until the lists are built again. A list
// emptied keeps its key and its room, so a list refilled in the same steps needs no more.
//
// Built in bulk in two passes: Count for each position's key, then Lay out, then Push the
// positions in order: every list gets exactly its room in one array and no key is hashed twice
// when the caller keeps the numbers Count returned.
#include <cstddef>
#include <cstdint>
#include <vector>

class KELPositionLists {
 public:
  struct Key {
    uint64_t id = 0;
    uint32_t extra = 0;
    bool operator==(const Key& other) const { return id == other.id && extra == other.extra; }
  };
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  void Clear();
  // The key's number, or kNone.
  uint32_t Find(const Key& key) const;
  // The key's number, the key added with an empty list when new.
  uint32_t FindOrAdd(const Key& key);
  uint32_t KeyCount() const { return static_cast<uint32_t>(m_lists.size()); }
  // Room for this many keys in all, so that adding them moves nothing.
  void Reserve(size_t keys);

  // Bulk building on empty lists: Count the positions to come under each key, LayOut, then Push
  // them. Count returns the key's number.
  uint32_t Count(const Key& key, uint32_t positions);
  void LayOut();

  const uint32_t* Positions(uint32_t list) const { return m_positions.data() + m_lists[list].begin; }
  uint32_t* Positions(uint32_t list) { return m_positions.data() + m_lists[list].begin; }
  uint32_t Size(uint32_t list) const { return m_lists[list].size; }
  // Appends a position; returns its place in the list.
  uint32_t Push(uint32_t list, uint32_t position);
  // Drops the list's last position.
  void PopBack(uint32_t list) { --m_lists[list].size; }
  void Empty(uint32_t list) { m_lists[list].size = 0; }

 private:
  struct List {
    Key key;
    uint32_t begin = 0;
    uint32_t size = 0;
    uint32_t capacity = 0;
  };

  static uint64_t Hash(const Key& key);
  // Adds a key known to be absent.
  uint32_t Add(const Key& key, uint64_t hash);
  void Grow();
  // Files every key again in this many slots (a power of two).
  void Rehash(size_t count);

  // 0 for a free slot; else the hash's high half over the key's number + 1.
  std::vector<uint64_t> m_slots;
  std::vector<List> m_lists;
  std::vector<uint32_t> m_positions;
};
