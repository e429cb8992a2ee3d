#pragma once
// A hash table of keys and values held in one flat array (linear probing, never more than three
// quarters full, doubled as keys come; a key taken out lets the keys after it move back, so no
// marker of a removed key is left). For the tables a long list keeps of its rows: hundreds of
// thousands of keys in one block, made and dropped with one allocation, where a table of a node
// per key leaves as many small blocks for the allocator to gather when it is dropped (the first
// large block asked for after that waits on the gathering). A value found or added stays valid
// only until the table next changes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace gantrel {

template <typename Key, typename Value, typename Hash, typename Equal = std::equal_to<Key>>
class FlatHashTable {
 public:
  // The key's value, or null.
  Value* Find(const Key& key) { return const_cast<Value*>(std::as_const(*this).Find(key)); }
  const Value* Find(const Key& key) const {
    if (count_ == 0) return nullptr;
    const size_t slot = SlotOf(key);
    return slots_[slot].used ? &slots_[slot].value : nullptr;
  }
  bool Contains(const Key& key) const { return Find(key) != nullptr; }
  // The key's value and true when it is added with `value`; the value there already and false
  // when the key was in the table.
  std::pair<Value*, bool> Emplace(const Key& key, const Value& value) {
    if ((count_ + 1) * 4 > slots_.size() * 3) Grow(count_ + 1);
    Slot& slot = slots_[SlotOf(key)];
    if (slot.used) return {&slot.value, false};
    slot.key = key;
    slot.value = value;
    slot.used = true;
    ++count_;
    return {&slot.value, true};
  }
  // The key's value, added as `Value()` when the key was not in the table.
  Value& operator[](const Key& key) { return *Emplace(key, Value()).first; }
  // Takes the key out; false when it was not in the table.
  bool Erase(const Key& key) {
    if (count_ == 0) return false;
    size_t hole = SlotOf(key);
    if (!slots_[hole].used) return false;
    // The keys after the hole, up to the next free slot, move back into it unless that would put
    // one before its home slot: every key stays reachable from its home without a gap.
    const size_t mask = slots_.size() - 1;
    for (size_t next = (hole + 1) & mask; slots_[next].used; next = (next + 1) & mask) {
      const size_t home = Home(slots_[next].key);
      // The hole lies on the walk from `home` to `next` (the walk may wrap past the end).
      const bool holeOnWalk = hole <= next ? (home <= hole || home > next) : (home <= hole && home > next);
      if (holeOnWalk) {
        slots_[hole] = std::move(slots_[next]);
        hole = next;
      }
    }
    slots_[hole] = Slot();
    --count_;
    return true;
  }
  // Room for `keys` keys without growing.
  void Reserve(size_t keys) {
    if (keys * 4 > slots_.size() * 3) Grow(keys);
  }
  // Empties the table and gives its room back.
  void Clear() {
    std::vector<Slot>().swap(slots_);
    count_ = 0;
  }
  size_t Size() const { return count_; }

 private:
  struct Slot {
    Key key{};
    Value value{};
    bool used = false;
  };

  size_t Home(const Key& key) const { return static_cast<size_t>(Hash()(key)) & (slots_.size() - 1); }
  // The key's slot, or the free slot where it would go (the table always has a free slot).
  size_t SlotOf(const Key& key) const {
    const size_t mask = slots_.size() - 1;
    for (size_t slot = Home(key);; slot = (slot + 1) & mask)
      if (!slots_[slot].used || Equal()(slots_[slot].key, key)) return slot;
  }
  // Room for at least `keys` keys, the keys there put in again.
  void Grow(size_t keys) {
    size_t size = 16;
    while (keys * 4 > size * 3) size *= 2;
    std::vector<Slot> old(size);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (Slot& slot : old) {
      if (!slot.used) continue;
      size_t at = Home(slot.key);
      while (slots_[at].used) at = (at + 1) & mask;
      slots_[at] = std::move(slot);
    }
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

}  // namespace gantrel
