#pragma once
// The ring of fixed-size chunks shared by the chunked list (FastDynamicArray) and the node list
// (DynamicArray). The list object is one pointer to its first chunk; each chunk holds its links,
// its item count and N item slots, and no chunk of a list is ever empty. Items are constructed
// in their slots when they are added and destroyed when they are removed or the list is cleared.
//
// The template takes a Site class from the header of the list that uses it, so that checks and
// allocations name that header: NewChunk/FreeChunk, and in the checking build CheckNode (a
// position that is not the end) and CheckIndex (an index inside the list).
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "brov/base/Assert.h"
#include "brov/base/Relocate.h"
#include "brov/base/StdMisc.h"

namespace Brov {

namespace Ring {

// Header of a chunk: links of the ring and the number of items in use.
struct Link {
  Link* next;
  Link* prev;
  uint32_t count;
};

// Where a chunk's slots lie and how large one is.
struct Layout {
  size_t offset;
  size_t size;
};

// A position: the item, the list's first chunk when it was made and the chunk holding the item.
// The end has a null item.
struct Pos {
  void* item;
  Link* head;
  Link* chunk;
};

// Sum of the counts of the ring's chunks; 0 for no ring.
uint32_t Count(const Link* head);
// Links chunk into the ring just before at.
void LinkBefore(Link* at, Link* chunk);
// Unlinks a chunk that is about to be freed and updates head (null when the chunk was the only
// one; its next chunk when it was the head). Answers the chunk that followed it in list order,
// null when it was the last.
Link* Unlink(Link*& head, Link* chunk);
// The first chunk from the head with fewer than capacity items; null when all are full.
Link* FirstWithRoom(Link* head, uint32_t capacity);
// Jumps a position n items forward or backward; past either end it becomes the end.
void Forward(Pos& pos, uint64_t n, const Layout& layout);
void Backward(Pos& pos, uint64_t n, const Layout& layout);

}  // namespace Ring

namespace detail {

template <class T, uint32_t N, class Site, class Order>
class ChunkList {
  static_assert(N >= 1, "a chunk holds at least one item");
  static_assert(alignof(T) <= 16, "items are aligned as the allocator's blocks");

 public:
  struct Chunk {
    Ring::Link link;
    alignas(T) unsigned char slots[N * sizeof(T)];
    T* Items() { return reinterpret_cast<T*>(slots); }
    uint32_t& Count() { return link.count; }
    Chunk* Next() const { return reinterpret_cast<Chunk*>(link.next); }
    Chunk* Prev() const { return reinterpret_cast<Chunk*>(link.prev); }
  };

  template <class Q>
  class BasicIterator {
   public:
    BasicIterator() : item(nullptr), head(nullptr), chunk(nullptr) {}
    BasicIterator(Chunk* head, Chunk* chunk) : item(chunk ? chunk->Items() : nullptr), head(head), chunk(chunk) {}
    BasicIterator(Chunk* head, Chunk* chunk, Q* item) : item(item), head(head), chunk(chunk) {}
    // A read-write position converts to a read-only one.
    template <class R, class = std::enable_if_t<std::is_same_v<const R, Q> && !std::is_same_v<R, Q>>>
    BasicIterator(const BasicIterator<R>& other) : item(other.item), head(other.head), chunk(other.chunk) {}

    Q& operator*() const {
#ifdef BROV_CHECKING
      if (!Site::CheckNode(item)) return CheckFallback<T>();
#endif
      return *item;
    }
    Q* operator->() const { return &**this; }

    // Positions are equal when they designate the same item; every end equals every other end.
    bool operator==(const BasicIterator& other) const { return item == other.item; }

    BasicIterator& operator++() {
      if (!item) return *this;
      ++item;
      if (item == chunk->Items() + chunk->Count()) {
        chunk = chunk->Next();
        if (chunk == head)
          *this = BasicIterator();
        else
          item = chunk->Items();
      }
      return *this;
    }
    BasicIterator operator++(int) {
      BasicIterator before = *this;
      ++*this;
      return before;
    }
    BasicIterator& operator+=(int32_t n) { return Jump(n); }
    BasicIterator& operator-=(int32_t n) { return Jump(-static_cast<int64_t>(n)); }
    BasicIterator& operator--() { return *this -= 1; }
    BasicIterator operator--(int) {
      BasicIterator before = *this;
      --*this;
      return before;
    }

    // Jumps by a signed count: forward for a positive one, backward for a negative one.
    BasicIterator& Jump(int64_t n) {
      if (!item || n == 0) return *this;
      Ring::Pos pos{const_cast<void*>(static_cast<const void*>(item)), &head->link, &chunk->link};
      if (n > 0)
        Ring::Forward(pos, static_cast<uint64_t>(n), kLayout);
      else
        Ring::Backward(pos, static_cast<uint64_t>(-n), kLayout);
      if (!pos.item) return *this = BasicIterator();
      item = static_cast<Q*>(pos.item);
      chunk = reinterpret_cast<Chunk*>(pos.chunk);
      return *this;
    }

    Q* item;
    Chunk* head;
    Chunk* chunk;
  };

  using Iterator = BasicIterator<T>;
  using ConstIterator = BasicIterator<const T>;

  ChunkList() : head(nullptr) {}
  ChunkList(const ChunkList& other) : head(nullptr) { CopyFrom(other); }
  ChunkList& operator=(const ChunkList& other) {
    if (this != &other) {
      Clear();
      CopyFrom(other);
    }
    return *this;
  }
  ~ChunkList() { Clear(); }

  Iterator Begin() { return head ? Iterator(head, head) : Iterator(); }
  ConstIterator Begin() const { return head ? ConstIterator(head, head) : ConstIterator(); }
  Iterator End() { return Iterator(); }
  ConstIterator End() const { return ConstIterator(); }
  Iterator Last() {
    if (!head) return Iterator();
    Chunk* last = head->Prev();
    return Iterator(head, last, last->Items() + last->Count() - 1);
  }
  ConstIterator Last() const { return const_cast<ChunkList*>(this)->Last(); }

  uint32_t Count() const { return Ring::Count(head ? &head->link : nullptr); }
  bool IsEmpty() const { return head == nullptr; }

  // Appends after the last item of the last chunk; free slots of earlier chunks stay free.
  void Add(const T& item) {
    Chunk* last;
    if (!head) {
      last = head = NewChunk();
    } else {
      last = head->Prev();
      if (last->Count() == N) {
        last = NewChunk();
        Ring::LinkBefore(&head->link, &last->link);
      }
    }
    ::new (static_cast<void*>(last->Items() + last->Count())) T(item);
    ++last->Count();
  }

  // Stores the item in the first chunk, from the head, that has room; the order is not kept.
  void AddAnywhere(const T& item) {
    if (!head) return Add(item);
    Chunk* chunk = reinterpret_cast<Chunk*>(Ring::FirstWithRoom(&head->link, N));
    if (!chunk) {
      chunk = NewChunk();
      Ring::LinkBefore(&head->link, &chunk->link);
    }
    ::new (static_cast<void*>(chunk->Items() + chunk->Count())) T(item);
    ++chunk->Count();
  }

  void AddUnique(const T& item) {
    if (Find(item) == End()) Add(item);
  }

  // The first item equal to the given one, or the end.
  Iterator Find(const T& item) {
    for (Iterator it = Begin(); it.item; ++it)
      if (*it.item == item) return it;
    return End();
  }
  ConstIterator Find(const T& item) const { return const_cast<ChunkList*>(this)->Find(item); }

  // Removes the item at the position keeping the order of the rest; answers the position of the
  // item that followed it. The end, or any position of an empty list, comes back unchanged.
  Iterator Remove(Iterator pos) {
    if (!pos.item || !head) return pos;
    Chunk* chunk = pos.chunk;
    T* items = chunk->Items();
    const uint32_t slot = static_cast<uint32_t>(pos.item - items);
    const uint32_t count = chunk->Count();
    DestroyItems(pos.item, 1);
    if (count == 1) return FreeEmptied(chunk);
    RelocateItems(items + slot, items + slot + 1, count - slot - 1);
    --chunk->Count();
    if (slot == count - 1) return FirstOfNext(chunk);
    return Iterator(head, chunk, items + slot);
  }

  // Removes the item at the position by moving the chunk's last item into its slot; answers the
  // position at which a forward walk continues (never wrapping to the first item).
  Iterator RemoveUnordered(Iterator pos) {
    if (!pos.item || !head) return pos;
    Chunk* chunk = pos.chunk;
    T* items = chunk->Items();
    const uint32_t slot = static_cast<uint32_t>(pos.item - items);
    const uint32_t count = chunk->Count();
    DestroyItems(pos.item, 1);
    if (count == 1) return FreeEmptied(chunk);
    --chunk->Count();
    if (slot == count - 1) return FirstOfNext(chunk);
    RelocateItems(items + slot, items + count - 1, 1);
    return Iterator(head, chunk, items + slot);
  }

  // Removes the first item equal to the given one; true when there was one.
  bool Remove(const T& item) {
    Iterator it = Find(item);
    if (!it.item) return false;
    Remove(it);
    return true;
  }

  // Destroys every item and frees every chunk: the chunks after the head in ring order, the head
  // last.
  void Clear() {
    if (!head) return;
    Chunk* chunk = head->Next();
    while (chunk != head) {
      Chunk* next = chunk->Next();
      FreeChunk(chunk);
      chunk = next;
    }
    FreeChunk(head);
    head = nullptr;
  }

  // The item at an index counted along the list.
  T& operator[](uint32_t index) {
    Iterator it = Begin();
    it.Jump(index);
#ifdef BROV_CHECKING
    if (!Site::CheckIndex(it, index)) return CheckFallback<T>();
#endif
    return *it;
  }
  const T& operator[](uint32_t index) const { return (*const_cast<ChunkList*>(this))[index]; }

 protected:
  static constexpr Ring::Layout kLayout{offsetof(Chunk, slots), sizeof(T)};

  static Chunk* NewChunk() {
    Chunk* chunk = ::new (Site::NewChunk(sizeof(Chunk))) Chunk;
    chunk->link.next = chunk->link.prev = &chunk->link;
    chunk->link.count = 0;
    return chunk;
  }
  // Destroys the chunk's items and frees it; the chunk is already out of the ring or the ring
  // goes with it.
  static void FreeChunk(Chunk* chunk) {
    DestroyItems(chunk->Items(), chunk->Count());
    Site::FreeChunk(chunk);
  }

  // Frees a chunk whose only item was just destroyed; answers the position that follows it.
  Iterator FreeEmptied(Chunk* chunk) {
    Ring::Link* link = head ? &head->link : nullptr;
    Chunk* next = reinterpret_cast<Chunk*>(Ring::Unlink(link, &chunk->link));
    head = reinterpret_cast<Chunk*>(link);
    Site::FreeChunk(chunk);
    return next ? Iterator(head, next) : Iterator();
  }
  // Slot 0 of the chunk after the given one, or the end after the last chunk.
  Iterator FirstOfNext(Chunk* chunk) {
    Chunk* next = chunk->Next();
    return next == head ? Iterator() : Iterator(head, next);
  }

  void CopyFrom(const ChunkList& other) {
    if (!other.head) return;
    const Chunk* source = other.head;
    do {
      Chunk* chunk = NewChunk();
      CopyItems(chunk->Items(), const_cast<Chunk*>(source)->Items(), source->link.count);
      chunk->link.count = source->link.count;
      if (!head)
        head = chunk;
      else
        Ring::LinkBefore(&head->link, &chunk->link);
      source = source->Next();
    } while (source != other.head);
  }

  Chunk* head;
};

}  // namespace detail
}  // namespace Brov
