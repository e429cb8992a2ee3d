#pragma once
// The engine's allocator: every engine object, container and string allocates here.
// Requests up to 1012 bytes are served from per-size-class free lists (class c holds blocks of
// 8*c - 4 usable bytes); larger ones come from the C heap, and deleted ones of 1 MiB and more
// are kept a while (kKeptLargeBytes in all) for the next large request of about their size.
// Each thread keeps its own lists in front of the shared ones, so a new/delete pair on one
// thread takes no lock; blocks move between them in batches, and a thread's lists go to the
// shared ones when it ends. Every block carries a 16-byte header directly before the user
// address: the header word (class in bits 9-31, a check value in bits 0-8), padding, and the
// free-list link. User addresses are 16-byte aligned. The state is constant-initialised and
// never torn down: it works before any static initialiser and after every static destructor.
// Under the address and the thread sanitizer none of this: each block is exactly the size asked
// for (16-aligned), from the C heap and straight back to it, so the sanitizer sees its life;
// SizeClassOf is then the class of that size, and the lists and the kept blocks stay empty.
#include <cstddef>
#include <cstdint>

namespace Brov {

class Alloc {
 public:
  // Size classes 1..127 are small (kept in free lists), 128 and above come from the C heap.
  static constexpr unsigned kSmallClasses = 128;
  static constexpr size_t kLargestSmall = 1012;
  static constexpr size_t kHeaderSize = 16;
  // Most bytes of deleted large blocks (1 MiB and more) kept for reuse by later large
  // requests; beyond it the oldest go back to the C heap.
  static constexpr size_t kKeptLargeBytes = size_t{128} << 20;

  // A block of at least size bytes; null when the memory cannot be had. Never throws.
  static void* New(size_t size);
  // Gives back a block that New returned. Null is ignored. A block whose header does not
  // carry a valid check value stops the process with a breakpoint trap.
  static void Delete(void* block);

  // The class a request of size bytes belongs to (0 bytes is class 1).
  static constexpr size_t ClassOf(size_t size) { return size == 0 ? 1 : (size + 11) / 8; }
  // Most idle blocks a class keeps in a thread's list, and again in the shared list: about
  // 8 KiB worth each.
  static constexpr uint32_t FreeListCap(unsigned sizeClass) {
    return sizeClass == 0 ? 1 : 8192u / (8u * sizeClass) + 1u;
  }

  // Diagnostics: the class recorded in a block's header, and the number of idle blocks of a
  // small class in the calling thread's list and in the shared list.
  static unsigned SizeClassOf(const void* block);
  static uint32_t FreeListCount(unsigned sizeClass);
  static uint32_t SharedFreeListCount(unsigned sizeClass);
  // The calling thread's number of New calls since it started (what a piece of work allocated
  // is the difference of two readings). Counted in the checking build only: the release
  // build keeps the count off the new/delete pair, and there it is always 0.
#if BROV_CHECKING
  static constexpr bool kCountsNew = true;
#else
  static constexpr bool kCountsNew = false;
#endif
  static uint64_t NewCount();
  // Bytes of deleted large blocks kept for reuse (none under the sanitizers).
  static size_t KeptLargeBytes();
};

}  // namespace Brov
