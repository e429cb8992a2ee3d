#pragma once
// Memory for large tables that are probed at random (name indexes, the string table's slots).
// A block of a megabyte or more comes straight from the system, zero-filled and marked for
// huge pages where the system allows them: a table of millions of slots then costs a handful
// of page faults and TLB entries instead of thousands. Smaller blocks come from the heap.
#include <cstddef>
#include <new>

namespace Brov {

namespace LargeBlock {
// Zero-filled memory of at least bytes, or null.
void* New(size_t bytes);
// Frees a block from New of the same size.
void Delete(void* block, size_t bytes);
}  // namespace LargeBlock

// An allocator for standard containers that grow large.
template <class T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <class U>
  LargeAllocator(const LargeAllocator<U>&) {}  // NOLINT: rebinding converts freely
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    void* p = LargeBlock::New(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) { LargeBlock::Delete(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const LargeAllocator<U>&) const {
    return true;
  }
};

}  // namespace Brov
