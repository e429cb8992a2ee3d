// The process's global operator new and delete. Compiled into each executable (never into a
// shared library) so that one allocator serves the whole process.
#include <new>

#include "brov/Alloc.h"

void* operator new(std::size_t size) {
  if (void* p = Brov::Alloc::New(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Brov::Alloc::New(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Brov::Alloc::New(size); }
void operator delete(void* p) noexcept { Brov::Alloc::Delete(p); }
void operator delete[](void* p) noexcept { Brov::Alloc::Delete(p); }
void operator delete(void* p, std::size_t) noexcept { Brov::Alloc::Delete(p); }
void operator delete[](void* p, std::size_t) noexcept { Brov::Alloc::Delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Brov::Alloc::Delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Brov::Alloc::Delete(p); }
