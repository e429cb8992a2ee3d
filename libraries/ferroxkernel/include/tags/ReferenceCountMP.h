#pragma once
// Base of the tag containers' shared objects: a virtual destructor and a count changed only by
// atomic increments and decrements, so references may be taken and dropped on any thread. An
// object may live on the heap (operator new) or in a TagNodeArena's slab; the last Release
// gives its memory back to where it came from.
#include <atomic>
#include <cstddef>
#include <cstdint>

class ReferenceCountMP {
 public:
  ReferenceCountMP() : m_refcount(1) {}
  ReferenceCountMP(const ReferenceCountMP&) = delete;
  ReferenceCountMP& operator=(const ReferenceCountMP&) = delete;
  virtual ~ReferenceCountMP();

  void AddReference() const { m_refcount.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference; the call that reaches zero deletes the object and answers true.
  bool Release() const;
  int32_t GetReferenceCount() const { return m_refcount.load(std::memory_order_relaxed); }

  static void* operator new(size_t size);
  static void operator delete(void* block);

 private:
  friend class TagNodeArena;
  mutable std::atomic<int32_t> m_refcount;
  uint32_t m_arenaOffset = 0;  // where in its arena slab the object lies (16-byte units); 0 on the heap
};
