#pragma once
// A hash table of small, trivially copyable keys and values kept in one array of slots: linear
// probing, at most half full, a removal closing its run by moving later slots back (no
// tombstones), as the kernel's KUID tables do. The validation library keeps one or two such
// entries per finding of a configuration; in one array they cost no allocation each and a
// look-up reads one run of adjacent slots. The hasher must spread keys chosen from outside (see
// LookupHashes.h).
#include <cstddef>
#include <type_traits>
#include <vector>

#include "values/ProbeGap.h"

namespace OvelLib {

template <class Key, class Value, class Hash>
class FlatTable {
  static_assert(std::is_trivially_copyable_v<Key> && std::is_trivially_copyable_v<Value>);

 public:
  // The value of key, or null. Valid until the table next changes.
  Value* Find(const Key& key) {
    if (m_slots.empty()) return nullptr;
    const size_t mask = m_slots.size() - 1;
    for (size_t s = Hash()(key) & mask;; s = (s + 1) & mask) {
      Slot& slot = m_slots[s];
      if (!slot.used) return nullptr;
      if (slot.key == key) return &slot.value;
    }
  }
  const Value* Find(const Key& key) const { return const_cast<FlatTable*>(this)->Find(key); }

  // The value of key, value-initialised when key is new. Valid until the table next changes.
  Value& operator[](const Key& key) {
    if ((m_used + 1) * 2 > m_slots.size()) Grow();
    const size_t mask = m_slots.size() - 1;
    for (size_t s = Hash()(key) & mask;; s = (s + 1) & mask) {
      Slot& slot = m_slots[s];
      if (slot.used && slot.key == key) return slot.value;
      if (!slot.used) {
        slot = Slot{key, Value{}, true};
        ++m_used;
        return slot.value;
      }
    }
  }

  // Takes key out; false when it was not there.
  bool Erase(const Key& key) {
    if (m_slots.empty()) return false;
    const size_t mask = m_slots.size() - 1;
    size_t hole = Hash()(key) & mask;
    for (;; hole = (hole + 1) & mask) {
      if (!m_slots[hole].used) return false;
      if (m_slots[hole].key == key) break;
    }
    CloseProbeGap(
        m_slots, static_cast<uint32_t>(hole), static_cast<uint32_t>(mask), [](const Slot& slot) { return !slot.used; },
        [mask](const Slot& slot) { return static_cast<uint32_t>(Hash()(slot.key) & mask); });
    --m_used;
    return true;
  }

  size_t Size() const { return m_used; }
  void Clear() {
    m_slots.clear();
    m_used = 0;
  }

 private:
  struct Slot {
    Key key;
    Value value;
    bool used;
  };

  void Grow() {
    std::vector<Slot> old(m_slots.empty() ? 64 : m_slots.size() * 2, Slot{Key{}, Value{}, false});
    old.swap(m_slots);
    m_used = 0;
    const size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
      if (!slot.used) continue;
      size_t s = Hash()(slot.key) & mask;
      while (m_slots[s].used) s = (s + 1) & mask;
      m_slots[s] = slot;
      ++m_used;
    }
  }

  std::vector<Slot> m_slots;  // a power of two long, or empty
  size_t m_used = 0;
};

}  // namespace OvelLib
