#pragma once
// A holder of a shared, counted block of items. Several holders may point to one block; the last
// one to let go destroys the items in index order (releasing counted references, dropping names,
// running record destructors; plain items need nothing) and frees the block. The block is shared,
// never copied on write.
#include <cstdint>
#include <new>
#include <type_traits>

#include "brov/base/Assert.h"
#include "brov/base/DebugAlloc.h"
#include "brov/base/Relocate.h"

namespace Brov {

template <class T>
class AutoReferenceArray {
  static_assert(alignof(T) <= 16, "items follow a 16-byte block head");

 public:
  // The block head; the items follow it.
  struct Head {
    int32_t referenceCount;  // holders that point to the block
    uint32_t count;          // items constructed so far
    uint32_t capacity;       // items the block has room for
    uint32_t spare;
  };
  static_assert(sizeof(Head) == 16, "the block head is 16 bytes");

  AutoReferenceArray() : head(nullptr) {}
  AutoReferenceArray(const AutoReferenceArray& other) : head(nullptr) { *this = other; }
  ~AutoReferenceArray() { Release(); }

  // Shares the other's block; nothing changes when both already share one.
  AutoReferenceArray& operator=(const AutoReferenceArray& other) {
    if (head == other.head) return *this;
    Release();
    head = other.head;
    if (head) ++head->referenceCount;
    return *this;
  }

  uint32_t Count() const { return head ? head->count : 0; }
  uint32_t Capacity() const { return head ? head->capacity : 0; }

  // Lets go of the current block, then holds a new block with room for n items, no items yet and
  // one reference.
  void Reallocate(uint32_t n) {
    Release();
    void* block = BROV_NEW(sizeof(Head) + size_t(n) * sizeof(T));
    head = ::new (block) Head{1, 0, n, 0};
  }

  // Constructs a default item at the end of the block and answers it. The block must have room:
  // a full block is a failed check, and the item answered is then a stand-in.
  T& Append() {
    BROV_ASSERT(head, "Invalid reference count array");
    BROV_ASSERT(!head || head->count < head->capacity, "AutoReferenceArray::Append - the block is full, count=%u",
                head ? head->count : 0u);
    if (!head || head->count >= head->capacity) return CheckFallback<T>();
    T* item = ::new (static_cast<void*>(Items() + head->count)) T();
    ++head->count;
    return *item;
  }

  // For plain items copied into the block by the caller: sets the item count (at most the
  // capacity).
  void SetCount(uint32_t n) {
    static_assert(std::is_trivially_copyable_v<T>, "only plain items are filled by copying");
    BROV_ASSERT(head, "Invalid reference count array");
    if (head) head->count = n < head->capacity ? n : head->capacity;
  }

  // Drops this holder's reference; on the last one destroys the items in index order and frees the
  // block. True when the block was freed. The holder is empty afterwards.
  bool Release() {
    if (!head) return false;
    Head* block = head;
    head = nullptr;
    if (--block->referenceCount > 0) return false;
    detail::DestroyItems(reinterpret_cast<T*>(block + 1), block->count);
    BROV_DELETE(block);
    return true;
  }

  T& operator[](uint32_t index) {
    BROV_ASSERT(head, "Invalid reference count array");
#ifdef BROV_CHECKING
    if (!head) return CheckFallback<T>();
#endif
    BROV_ASSERT(index < head->count, "AutoReferenceArray operator [] : Attempt to access an index that does not exist");
#ifdef BROV_CHECKING
    if (index >= head->count) return CheckFallback<T>();
#endif
    return Items()[index];
  }
  const T& operator[](uint32_t index) const { return (*const_cast<AutoReferenceArray*>(this))[index]; }

  // The items, for filling a block of plain items; null when the holder is empty.
  T* Items() const { return head ? reinterpret_cast<T*>(head + 1) : nullptr; }

 private:
  Head* head;
};

}  // namespace Brov
