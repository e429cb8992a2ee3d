// The process's global operator new and delete. Compiled into each executable (never into a
// shared library) so that one allocator serves the whole process.
//
// Plain forms go to Brov::Alloc, whose blocks are 16-byte aligned; over-aligned forms above
// 16 bytes go to aligned_alloc and are freed with free. operator new throws std::bad_alloc when
// no memory can be had (after the installed new-handler, if any, has had its chance); the
// nothrow forms answer null.
#include <cstdlib>
#include <new>

#include "brov/base/Alloc.h"

namespace {

constexpr std::size_t kAllocAlignment = 16;

void* NewOrNull(std::size_t size) noexcept { return Brov::Alloc::New(size); }

void* NewOrThrow(std::size_t size) {
  for (;;) {
    if (void* p = Brov::Alloc::New(size)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void* AlignedOrNull(std::size_t size, std::align_val_t alignment) noexcept {
  const auto a = static_cast<std::size_t>(alignment);
  if (a <= kAllocAlignment) return Brov::Alloc::New(size);
  // aligned_alloc wants a size that is a multiple of the alignment.
  if (size > SIZE_MAX - a) return nullptr;
  const std::size_t rounded = size == 0 ? a : (size + a - 1) & ~(a - 1);
  return std::aligned_alloc(a, rounded);
}

void* AlignedOrThrow(std::size_t size, std::align_val_t alignment) {
  for (;;) {
    if (void* p = AlignedOrNull(size, alignment)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void Release(void* p) noexcept {
  if (p) Brov::Alloc::Delete(p);
}

void ReleaseAligned(void* p, std::align_val_t alignment) noexcept {
  if (!p) return;
  if (static_cast<std::size_t>(alignment) <= kAllocAlignment)
    Brov::Alloc::Delete(p);
  else
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return NewOrThrow(size); }
void* operator new[](std::size_t size) { return NewOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return NewOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return NewOrNull(size); }

void* operator new(std::size_t size, std::align_val_t a) { return AlignedOrThrow(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return AlignedOrThrow(size, a); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AlignedOrNull(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AlignedOrNull(size, a);
}

void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

void operator delete(void* p, std::align_val_t a) noexcept { ReleaseAligned(p, a); }
void operator delete[](void* p, std::align_val_t a) noexcept { ReleaseAligned(p, a); }
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept { ReleaseAligned(p, a); }
void operator delete[](void* p, std::size_t, std::align_val_t a) noexcept { ReleaseAligned(p, a); }
void operator delete(void* p, std::align_val_t a, const std::nothrow_t&) noexcept { ReleaseAligned(p, a); }
void operator delete[](void* p, std::align_val_t a, const std::nothrow_t&) noexcept {
  ReleaseAligned(p, a);
}
