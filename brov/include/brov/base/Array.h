#pragma once
// The engine's contiguous growable array. Items lie in one block that grows in whole multiples of
// the step N, so that appending one item at a time reallocates only every N items.
#include <cstdint>
#include <new>
#include <type_traits>

#include "brov/base/Assert.h"
#include "brov/base/DebugAlloc.h"
#include "brov/base/Relocate.h"

namespace Brov {

template <class T, uint32_t N>
class Array {
  static_assert(N >= 1, "the growth step is at least one item");

 public:
  // {array, index}; the end is {null, 0}.
  class Iterator {
   public:
    Iterator() : array(nullptr), index(0) {}
    Iterator(Array* array, uint32_t index) : array(array), index(index) {}
    uint32_t GetIndex() const { return index; }
    T& operator*() const { return (*array)[index]; }
    T* operator->() const { return &(*array)[index]; }
    Iterator& operator++() {
      if (array && ++index >= array->count) *this = Iterator();
      return *this;
    }
    bool operator==(const Iterator& other) const { return array == other.array && index == other.index; }

   private:
    Array* array;
    uint32_t index;
  };

  Array() : count(0), capacity(0), data(nullptr) {}
  Array(const Array& other) : count(0), capacity(0), data(nullptr) { *this = other; }
  ~Array() {
    Clear();
    if (data) BROV_DELETE(data);
  }

  // Destroys the old items, then copies the other's; takes the other's capacity when it is larger.
  // Assigning an array to itself changes nothing.
  Array& operator=(const Array& other) {
    if (this == &other) return *this;
    Clear();
    if (!other.data) return *this;
    if (other.capacity > capacity) {
      if (data) BROV_DELETE(data);
      data = static_cast<T*>(BROV_NEW(size_t(other.capacity) * sizeof(T)));
      capacity = other.capacity;
    }
    detail::CopyItems(data, other.data, other.count);
    count = other.count;
    return *this;
  }

  uint32_t Count() const { return count; }
  uint32_t Capacity() const { return capacity; }

  T& operator[](uint32_t index) {
    BROV_ASSERT(index<count, "Array::operator[] - Out of bounds, index=%u", index);
#ifdef BROV_CHECKING
    if (index >= count) return CheckFallback<T>();
#endif
    return data[index];
  }
  const T& operator[](uint32_t index) const { return (*const_cast<Array*>(this))[index]; }

  Iterator Begin() { return count ? Iterator(this, 0) : Iterator(); }
  Iterator End() { return Iterator(); }

  // Appends copies of n items, first growing to the smallest multiple of N above count + n.
  void Add(const T* items, uint32_t n) {
    if (n == 0) return;
    if (uint64_t(count) + n > capacity) {
      // Items that come from this array are read again from the new block.
      const bool inside = items >= data && items < data + count;
      const size_t offset = inside ? size_t(items - data) : 0;
      const uint64_t wanted = (uint64_t(count) + n + N) / N * N;
      Grow(static_cast<uint32_t>(wanted - capacity));
      if (inside) items = data + offset;
    }
    for (uint32_t i = 0; i < n; ++i) ::new (static_cast<void*>(data + count + i)) T(items[i]);
    count += n;
  }
  void Add(const T& item) { Add(&item, 1); }

  // Enlarges the capacity by exactly n items.
  void Grow(uint32_t n) {
    if (n == 0) return;
    Reallocate(capacity + n);
  }

  // Makes the capacity at least n and moves the items into a new block.
  void Reserve(uint32_t n) {
    if (n == 0) return;
    Reallocate(capacity > n ? capacity : n);
  }

  // Sets the count, reserving first when n exceeds the capacity. Plain items are neither
  // constructed nor destroyed; other items are default-constructed or destroyed as the count
  // moves.
  void SetCount(uint32_t n) {
    if (n > capacity) Reserve(n);
    if constexpr (!std::is_trivially_copyable_v<T>) {
      for (uint32_t i = count; i < n; ++i) ::new (static_cast<void*>(data + i)) T();
      if (n < count) detail::DestroyItems(data + n, count - n);
    }
    count = n;
  }

  // Removes the item at the iterator, moving the later items down; answers the same iterator
  // (now at the item that followed) or the end.
  Iterator Remove(Iterator target) {
    BROV_ASSERT(target.GetIndex()<count, "Array::Remove - iterator out of range");
    const uint32_t index = target.GetIndex();
    if (index >= count) return Iterator();
    detail::DestroyItems(data + index, 1);
    detail::RelocateItems(data + index, data + index + 1, count - index - 1);
    --count;
    return index < count ? Iterator(this, index) : Iterator();
  }

  // Destroys the items in order; the block and the capacity stay.
  void Clear() {
    detail::DestroyItems(data, count);
    count = 0;
  }

 private:
  void Reallocate(uint32_t newCapacity) {
    T* block = static_cast<T*>(BROV_NEW(size_t(newCapacity) * sizeof(T)));
    if (data) {
      detail::RelocateItems(block, data, count);
      BROV_DELETE(data);
    }
    data = block;
    capacity = newCapacity;
  }

  uint32_t count;
  uint32_t capacity;
  T* data;
};

}  // namespace Brov
