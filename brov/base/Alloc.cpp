#include "brov/Alloc.h"

#include <sched.h>

#include <atomic>
#include <cstdlib>

namespace Brov {

namespace {

// Header directly before every user address.
struct Header {
  uint32_t word;  // class << 9 | check value
  uint32_t pad;
  Header* next;   // free-list link while the block is idle
};
static_assert(sizeof(Header) == Alloc::kHeaderSize, "the header keeps user addresses 16-aligned");

constexpr uint32_t kCheckPattern = 0x15A;
constexpr uint32_t kMaxClassField = (1u << 23) - 1;  // bits 9-31

constexpr uint32_t CheckValue(uint32_t sizeClass) { return (sizeClass ^ kCheckPattern) & 0x1FFu; }
constexpr uint32_t HeaderWord(uint32_t sizeClass) { return sizeClass << 9 | CheckValue(sizeClass); }

// A small spin lock that needs no construction: usable before static initialisers and after
// static destructors. The critical sections it guards are a handful of instructions.
struct alignas(64) SpinLock {
  std::atomic<bool> held{false};

  void Lock() {
    for (int spins = 0;; ++spins) {
      if (!held.exchange(true, std::memory_order_acquire)) return;
      while (held.load(std::memory_order_relaxed)) {
        if (++spins > 64) {
          sched_yield();
          spins = 0;
        } else {
#if defined(__x86_64__) || defined(__i386__)
          __builtin_ia32_pause();
#endif
        }
      }
    }
  }
  void Unlock() { held.store(false, std::memory_order_release); }
};

struct FreeList {
  Header* head = nullptr;
  uint32_t count = 0;
};

constinit SpinLock gLocks[16];
constinit FreeList gLists[Alloc::kSmallClasses];

struct Caps {
  uint32_t cap[Alloc::kSmallClasses];
  constexpr Caps() : cap() {
    for (unsigned c = 0; c < Alloc::kSmallClasses; ++c) cap[c] = Alloc::FreeListCap(c);
  }
};
constexpr Caps gCaps;

inline Header* HeaderOf(const void* block) {
  return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(block)) - sizeof(Header));
}

[[noreturn]] void TrapBadBlock() {
#if defined(__x86_64__) || defined(__i386__)
  __asm__ volatile("int3");
#endif
  __builtin_trap();
}

void* FromHeap(size_t sizeClass) {
  // Class c is 8*c bytes in the 4-byte-header layout; the 16-byte header adds 12.
  auto* h = static_cast<Header*>(std::malloc(8 * sizeClass + 12));
  if (!h) return nullptr;
  const uint32_t field = sizeClass > kMaxClassField ? kMaxClassField : static_cast<uint32_t>(sizeClass);
  h->word = HeaderWord(field);
  h->pad = 0;
  h->next = nullptr;
  return h + 1;
}

}  // namespace

void* Alloc::New(size_t size) {
  // Requests near the top of the address space cannot be met; refuse before the size
  // arithmetic wraps.
  if (size > (SIZE_MAX >> 1)) return nullptr;
  const size_t c = ClassOf(size);
  if (c >= kSmallClasses) return FromHeap(c);

  SpinLock& lock = gLocks[c % 16];
  FreeList& list = gLists[c];
  lock.Lock();
  if (Header* h = list.head) {
    list.head = h->next;
    --list.count;
    lock.Unlock();
    return h + 1;
  }
  lock.Unlock();
  return FromHeap(c);
}

void Alloc::Delete(void* block) {
  if (!block) return;
  Header* h = HeaderOf(block);
  const uint32_t c = h->word >> 9;
  if ((h->word & 0x1FFu) != CheckValue(c) || c == 0) TrapBadBlock();
  if (c >= kSmallClasses) {
    std::free(h);
    return;
  }

  SpinLock& lock = gLocks[c % 16];
  FreeList& list = gLists[c];
  lock.Lock();
  if (list.count >= gCaps.cap[c]) {
    lock.Unlock();
    std::free(h);
    return;
  }
  h->next = list.head;
  list.head = h;
  ++list.count;
  lock.Unlock();
}

unsigned Alloc::SizeClassOf(const void* block) { return HeaderOf(block)->word >> 9; }

uint32_t Alloc::FreeListCount(unsigned sizeClass) {
  if (sizeClass >= kSmallClasses) return 0;
  SpinLock& lock = gLocks[sizeClass % 16];
  lock.Lock();
  const uint32_t n = gLists[sizeClass].count;
  lock.Unlock();
  return n;
}

}  // namespace Brov
