#pragma once
// The node list: the same ring of fixed-capacity nodes as the chunked list, for items that are
// constructed in their slot when added and destroyed when removed (strings, counted references,
// records holding them), and able to sort itself. Also ListNodeChain, a temporary holder of a ring
// of separately allocated nodes.
#include <cstdint>
#include <type_traits>
#include <utility>

#include "brov/base/ChunkRing.h"
#include "brov/base/DebugAlloc.h"

namespace Brov {

namespace detail {
// Checks and allocations of the node list name this header.
struct DynamicArraySite {
  static void* NewChunk(size_t size) { return BROV_NEW(size); }
  static void FreeChunk(void* node) { BROV_DELETE(node); }
#ifdef BROV_CHECKING
  static bool CheckNode(const void* node) {
    BROV_ASSERT(node, "Can't reference non-existant node");
    return node != nullptr;
  }
  template <class Position>
  static bool CheckIndex(const Position& item, uint32_t index) {
    auto End = [] { return Position(); };
    BROV_ASSERT(item!=End(), "Out of bounds, index=%u", index);
    return item != End();
  }
#endif
};
}  // namespace detail

template <class T, uint32_t N, class Order = Less<T>>
class DynamicArray : public detail::ChunkList<T, N, detail::DynamicArraySite, Order> {
  using Base = detail::ChunkList<T, N, detail::DynamicArraySite, Order>;

 public:
  using Node = typename Base::Chunk;
  using Iterator = typename Base::Iterator;
  using ConstIterator = typename Base::ConstIterator;

  // Deletes every pointed-to object in item order (null items skipped), then clears the list.
  void DeleteAll() {
    static_assert(std::is_pointer_v<T>, "DeleteAll is for lists of owned objects");
    for (Iterator it = this->Begin(); it.item; ++it) delete *it.item;
    this->Clear();
  }

  // Sorts the items in place: ranges of more than ten items are partitioned around the median of
  // their first, middle and last item, the rest is finished by insertion sort. Equal items may
  // change their order.
  void Sort(const Order& less = Order()) {
    const uint32_t count = this->Count();
    if (count < 2) return;
    SortRange(this->Begin(), 0, this->Last(), count - 1, less);
  }

 private:
  static void SortRange(Iterator lo, uint32_t loIndex, Iterator hi, uint32_t hiIndex, const Order& less) {
    while (hiIndex - loIndex >= 10) {
      const uint32_t midIndex = loIndex + (hiIndex - loIndex) / 2;
      Iterator mid = lo;
      mid.Jump(midIndex - loIndex);
      const T* median;
      if (less(*lo.item, *mid.item))
        median = less(*mid.item, *hi.item) ? mid.item : (less(*lo.item, *hi.item) ? hi.item : lo.item);
      else
        median = less(*lo.item, *hi.item) ? lo.item : (less(*mid.item, *hi.item) ? hi.item : mid.item);
      const T pivot(*median);

      Iterator i = lo, j = hi;
      uint32_t iIndex = loIndex, jIndex = hiIndex;
      for (;;) {
        while (less(*i.item, pivot)) ++i, ++iIndex;
        while (less(pivot, *j.item)) --j, --jIndex;
        if (iIndex >= jIndex) break;
        using std::swap;
        swap(*i.item, *j.item);
        ++i, ++iIndex;
        --j, --jIndex;
      }
      // Recurse into the part away from the middle, go on with the other.
      if (iIndex > midIndex) {
        SortRange(i, iIndex, hi, hiIndex, less);
        hi = i;
        --hi;
        hiIndex = iIndex - 1;
      } else {
        SortRange(lo, loIndex, j, jIndex, less);
        lo = j;
        ++lo;
        loIndex = jIndex + 1;
      }
    }
    InsertionSort(lo, loIndex, hiIndex, less);
  }

  static void InsertionSort(Iterator lo, uint32_t loIndex, uint32_t hiIndex, const Order& less) {
    Iterator current = lo;
    for (uint32_t index = loIndex + 1; index <= hiIndex; ++index) {
      ++current;
      Iterator before = current;
      --before;
      if (!less(*current.item, *before.item)) continue;
      T taken(std::move(*current.item));
      Iterator gap = current;
      uint32_t gapIndex = index;
      for (;;) {
        *gap.item = std::move(*before.item);
        gap = before;
        if (--gapIndex == loIndex) break;
        --before;
        if (!less(taken, *before.item)) break;
      }
      *gap.item = std::move(taken);
    }
  }
};

// A temporary holder of a ring of separately allocated nodes, linked through their first field
// (the next node). The rest of a node is its user's; the values it refers to are moved or freed by
// the user before the chain goes.
template <class NodeType>
class ListNodeChain {
  static_assert(std::is_trivially_destructible_v<NodeType>, "nodes are freed without destruction");

 public:
  ListNodeChain() : first(nullptr) {}
  ListNodeChain(const ListNodeChain&) = delete;
  ListNodeChain& operator=(const ListNodeChain&) = delete;
  // Frees the ring from the first node's next node round to the first node, then the first.
  ~ListNodeChain() {
    if (!first) return;
    NodeType* node = first->next;
    while (node != first) {
      NodeType* next = node->next;
      BROV_DELETE(node);
      node = next;
    }
    BROV_DELETE(first);
    first = nullptr;
  }

  // A new value-initialised node linked in at the end of the ring.
  NodeType* Append() {
    NodeType* node = ::new (BROV_NEW(sizeof(NodeType))) NodeType();
    if (!first) {
      first = node;
    } else {
      NodeType* last = first;
      while (last->next != first) last = last->next;
      last->next = node;
    }
    node->next = first;
    return node;
  }

  NodeType* First() const { return first; }

 private:
  NodeType* first;
};

}  // namespace Brov
