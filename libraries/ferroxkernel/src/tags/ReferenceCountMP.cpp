/*
 * Destroys a counted object when its last reference goes and returns the memory to where it came
 * from: a nonzero m_arenaOffset marks an object in a TagNodeArena, and zero one from operator new.
 * Release returns true when it destroyed the object.
 */
#include "tags/ReferenceCountMP.h"

#include <new>

#include "brov/base/Alloc.h"
#include "log/KernelAssert.h"
#include "tags/TagNodeArena.h"

ReferenceCountMP::~ReferenceCountMP() {
  FERROX_ASSERT(m_refcount.load() <= 1, "~ReferenceCountMP> bad refcount");
}

bool ReferenceCountMP::Release() const {
  if (m_refcount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    if (m_arenaOffset != 0) {
      // Read out beforehand, because the member is gone once the destructor has run.
      const uint32_t offset = m_arenaOffset;
      auto* self = const_cast<ReferenceCountMP*>(this);
      self->~ReferenceCountMP();  // virtual: the whole object
      TagNodeArena::Drop(self, offset);
    } else {
      delete this;
    }
    return true;
  }
  return false;
}

void* ReferenceCountMP::operator new(size_t size) {
  void* block = Brov::Alloc::New(size);
  if (!block) throw std::bad_alloc();
  return block;
}

void ReferenceCountMP::operator delete(void* block) { Brov::Alloc::Delete(block); }
