/*
 * Hands out zeroed blocks: small ones from operator new, those of 1 MiB and more straight from
 * mmap, aligned to 2 MiB. No size is stored, so Delete must be given the same byte count as New to
 * choose the matching release.
 */
#include "brov/base/LargeBlock.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace Brov::LargeBlock {

namespace {
constexpr size_t kFromSystem = size_t{1} << 20;
constexpr size_t kHugePage = size_t{2} << 20;

size_t Rounded(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }
}  // namespace

void* New(size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes < kFromSystem) {
    void* block = ::operator new(bytes, std::nothrow);
    if (block) std::memset(block, 0, bytes);
    return block;
  }
  // Keeps the rounding and the extra huge page below from overflowing.
  if (bytes > SIZE_MAX / 2) return nullptr;
  // Over-ask by a huge page and trim, so the block starts on a huge-page boundary.
  const size_t size = Rounded(bytes);
  void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto at = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (at + kHugePage - 1) & ~(kHugePage - 1);
  // For 3 MiB, size is 4 MiB and 6 MiB are mapped; if that starts 1 MiB past a boundary, 1 MiB is
  // trimmed from each end.
  if (aligned > at) ::munmap(raw, aligned - at);
  const uintptr_t end = at + size + kHugePage;
  if (end > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
  void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  (void)::madvise(block, size, MADV_HUGEPAGE);  // a hint: without it the block works the same
#endif
  return block;
}

void Delete(void* block, size_t bytes) {
  if (!block) return;
  if (bytes == 0) bytes = 1;
  if (bytes < kFromSystem) {
    ::operator delete(block);
    return;
  }
  ::munmap(block, Rounded(bytes));
}

}  // namespace Brov::LargeBlock
