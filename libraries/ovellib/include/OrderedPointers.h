#pragma once
// A list of pointers in the order they were added, from which every copy of one pointer is taken
// out at a cost that does not grow with the list. It serves the lists that a large configuration
// fills one item at a time and that its objects leave one at a time as they are freed: an item
// taken out leaves a gap, and the gaps are closed when the whole list is next read, or once they
// outnumber the items left. A reference to the list read before items were taken out shows their
// gaps (null): read the list again. Null pointers are not listed.
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "LookupHashes.h"

namespace OvelLib {

template <class T>
class OrderedPointers {
 public:
  void Add(T* item) {
    if (!item) return;
    m_positions.emplace(item, m_items.size());
    m_items.push_back(item);
  }
  bool Contains(const T* item) const { return item && m_positions.find(item) != m_positions.end(); }
  // Takes every copy of item out, keeping the others in order; false when it was not listed.
  bool Remove(const T* item) {
    const auto [first, last] = m_positions.equal_range(item);
    if (!item || first == last) return false;
    for (auto it = first; it != last; ++it) {
      m_items[it->second] = nullptr;
      ++m_gaps;
    }
    m_positions.erase(first, last);
    if (m_gaps * 2 > m_items.size()) Compact();
    return true;
  }
  // The items in the order they were added, without gaps.
  const std::vector<T*>& Items() const {
    if (m_gaps) Compact();
    return m_items;
  }
  // The items with their gaps (null), for a walk that skips them without closing them.
  const std::vector<T*>& ItemsWithGaps() const { return m_items; }
  size_t Size() const { return m_items.size() - m_gaps; }
  bool Empty() const { return Size() == 0; }
  void Clear() {
    m_items.clear();
    m_positions.clear();
    m_gaps = 0;
  }

 private:
  void Compact() const {
    size_t kept = 0;
    for (T* item : m_items)
      if (item) m_items[kept++] = item;
    m_items.resize(kept);
    m_gaps = 0;
    m_positions.clear();
    m_positions.reserve(kept);
    for (size_t i = 0; i < kept; ++i) m_positions.emplace(m_items[i], i);
  }

  // The gaps are closed in reads too: a read changes no item, only where the items stand.
  mutable std::vector<T*> m_items;
  mutable std::unordered_multimap<const T*, size_t, AddressHash> m_positions;
  mutable size_t m_gaps = 0;
};

}  // namespace OvelLib
