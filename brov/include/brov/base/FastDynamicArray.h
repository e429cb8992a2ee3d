#pragma once
// The engine's general chunked list of small values: a ring of chunks of N item slots, so that
// appending, prepending and removing never move more than one chunk's items and allocate only
// once per N items. The list object is a single pointer, so an array of lists is an array of
// heads. Positions (Iterator, ConstIterator) hold the item, the head and the chunk; the end has a
// null item. Items that need destruction are destroyed when removed or cleared.
#include <cstdint>

#include "brov/base/ChunkRing.h"
#include "brov/base/DebugAlloc.h"

namespace Brov {

namespace detail {
// Checks and allocations of the chunked list name this header.
struct FastDynamicArraySite {
  static void* NewChunk(size_t size) { return BROV_NEW(size); }
  static void FreeChunk(void* chunk) { BROV_DELETE(chunk); }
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
class FastDynamicArray : public detail::ChunkList<T, N, detail::FastDynamicArraySite, Order> {
  using Base = detail::ChunkList<T, N, detail::FastDynamicArraySite, Order>;
  using Base::head;

 public:
  using Chunk = typename Base::Chunk;
  using Iterator = typename Base::Iterator;
  using ConstIterator = typename Base::ConstIterator;

  // Appends a name (a Brov::PString) to a list of names; the list holds its own reference, which
  // removal and Clear release.
  void AddString(const T& name) { this->Add(name); }

  // Puts the item first. A full head is never split: a new head holds the single pushed item.
  void Push(const T& item) {
    if (!head) return this->Add(item);
    Chunk* chunk = head;
    if (chunk->Count() == N) {
      chunk = Base::NewChunk();
      Ring::LinkBefore(&head->link, &chunk->link);
      head = chunk;
      ::new (static_cast<void*>(chunk->Items())) T(item);
    } else {
      T copy(item);  // the item may live in the slots that move
      detail::RelocateItems(chunk->Items() + 1, chunk->Items(), chunk->Count());
      ::new (static_cast<void*>(chunk->Items())) T(std::move(copy));
    }
    ++chunk->Count();
  }

  // Removes the first item and answers it. An empty list answers a default item.
  T Pop() {
    BROV_ASSERT(head, "FastDynamicArray::Pop() - No items to remove");
    if (!head) return T{};
    T item(std::move(*head->Items()));
    this->Remove(this->Begin());
    return item;
  }

  // Puts the item before the position and answers the position of the new item. A full chunk is
  // split: it keeps its first N / 2 items and the rest move to a new chunk after it.
  Iterator Insert(Iterator pos, const T& item) {
    if (!pos.item || !head) {
      this->Add(item);
      return this->Last();
    }
    if (pos.item == head->Items()) {
      Push(item);
      return this->Begin();
    }
    Chunk* chunk = pos.chunk;
    uint32_t slot = static_cast<uint32_t>(pos.item - chunk->Items());
    if (chunk->Count() == N) {
      if (slot == 0) {
        // Into the end of the previous chunk when it has room, else into a new chunk between.
        Chunk* prev = chunk->Prev();
        if (prev->Count() < N) {
          T* at = prev->Items() + prev->Count();
          ::new (static_cast<void*>(at)) T(item);
          ++prev->Count();
          return Iterator(head, prev, at);
        }
        Chunk* between = Base::NewChunk();
        Ring::LinkBefore(&chunk->link, &between->link);
        ::new (static_cast<void*>(between->Items())) T(item);
        between->Count() = 1;
        return Iterator(head, between, between->Items());
      }
      T copy(item);
      constexpr uint32_t keep = N / 2;
      Chunk* split = Base::NewChunk();
      Ring::LinkBefore(&chunk->Next()->link, &split->link);
      detail::RelocateItems(split->Items(), chunk->Items() + keep, N - keep);
      split->Count() = N - keep;
      chunk->Count() = keep;
      if (slot > keep) {
        chunk = split;
        slot -= keep;
      }
      return InsertAt(chunk, slot, std::move(copy));
    }
    return InsertAt(chunk, slot, T(item));
  }

 private:
  Iterator InsertAt(Chunk* chunk, uint32_t slot, T&& item) {
    T* items = chunk->Items();
    detail::RelocateItems(items + slot + 1, items + slot, chunk->Count() - slot);
    ::new (static_cast<void*>(items + slot)) T(std::move(item));
    ++chunk->Count();
    return Iterator(head, chunk, items + slot);
  }
};

}  // namespace Brov
