#include "brov/base/Alloc.h"

#include <pthread.h>
#include <sched.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>

#include "brov/base/Sanitizers.h"

namespace Brov {

namespace {

// Under the address and the thread sanitizer every block comes straight from the C heap, which
// is the sanitizer's own, and goes straight back to it: no free lists, no kept large blocks and
// no header, so the sanitizer sees each block's whole life (a use after delete, a second
// delete, a byte past the requested size) and the order its heap gives between threads, which
// the spin locks of the lists would otherwise impose.
constexpr bool kThroughHeap = BROV_ADDRESS_SANITIZER || BROV_THREAD_SANITIZER;
constexpr size_t kBlockAlignment = 16;

// A block of exactly the requested size (one byte for none), 16-aligned as the lists' blocks are.
void* HeapNew(size_t size) {
  void* block = nullptr;
  if (posix_memalign(&block, kBlockAlignment, size ? size : 1) != 0) return nullptr;
  return block;
}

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

// The shared lists, each class guarded by lock c mod 16.
constinit SpinLock gLocks[16];
constinit FreeList gLists[Alloc::kSmallClasses];

// Every thread keeps a cache of idle blocks per class in front of the shared lists, so the
// common new/delete pair takes no lock. Blocks move between a cache and the shared list of
// their class under that class's lock: a batch when the cache runs dry, one block when it is
// full, and the whole cache when its thread ends.
struct ThreadCache {
  FreeList lists[Alloc::kSmallClasses];
  bool registered;  // its thread's end gives it back
  bool closed;      // given back: the thread is ending, and goes to the shared lists directly
};
constinit thread_local ThreadCache tCache{};

// Blocks taken from a shared list at once when a cache runs dry.
constexpr uint32_t BatchOf(uint32_t cap) { return cap / 4 > 0 ? cap / 4 : 1; }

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

// Large blocks of 1 MiB and more are kept for a while when deleted, up to kKeptLargeBytes in
// all, and the next large request of about their size takes one back. Memory this size is
// otherwise handed back to the system by the C heap and faulted in (and zeroed) afresh by
// the next block, which cost a buffer written whole a fifth of its time. A kept block serves a
// request of its class or up to a quarter smaller, and keeps its own class in its header. The
// set keeps the most recently deleted blocks: older ones go back to the C heap to make room.
constexpr bool kKeepLarge = !kThroughHeap;
constexpr size_t kKeptFromClass = ((size_t{1} << 20) - 12 + 7) / 8;  // 8*c + 12 bytes reach 1 MiB
constexpr unsigned kKeptSlots = 16;

constexpr size_t BytesOf(uint32_t sizeClass) { return 8 * size_t{sizeClass} + 12; }

struct KeptBlock {
  Header* block;
  uint32_t sizeClass;
  uint64_t age;
};
constinit SpinLock gKeptLock;
constinit KeptBlock gKept[kKeptSlots]{};
constinit size_t gKeptBytes = 0;
constinit uint64_t gKeptAge = 0;

// The closest kept block for class c, taken out of the set; null when none fits.
Header* TakeKept(uint32_t c) {
  if (!kKeepLarge || c < kKeptFromClass) return nullptr;
  const uint32_t largest = c + c / 4;
  gKeptLock.Lock();
  KeptBlock* best = nullptr;
  for (KeptBlock& k : gKept) {
    if (k.block && k.sizeClass >= c && k.sizeClass <= largest && (!best || k.sizeClass < best->sizeClass)) best = &k;
  }
  Header* h = nullptr;
  if (best) {
    h = best->block;
    best->block = nullptr;
    gKeptBytes -= BytesOf(best->sizeClass);
  }
  gKeptLock.Unlock();
  return h;
}

// Keeps a large block of class c, giving older ones back to make room; false when the block
// is not kept (too small, too large or a class beyond the header field).
bool Keep(Header* h, uint32_t c) {
  const size_t bytes = BytesOf(c);
  if (!kKeepLarge || c < kKeptFromClass || c >= kMaxClassField || bytes > Alloc::kKeptLargeBytes) return false;
  Header* out[kKeptSlots];
  unsigned given = 0;
  gKeptLock.Lock();
  KeptBlock* slot = nullptr;
  for (;;) {
    KeptBlock* oldest = nullptr;
    slot = nullptr;
    for (KeptBlock& k : gKept) {
      if (k.block == h) TrapBadBlock();  // deleted twice: it would be handed out twice
      if (!k.block) {
        if (!slot) slot = &k;
      } else if (!oldest || k.age < oldest->age) {
        oldest = &k;
      }
    }
    if (slot && gKeptBytes + bytes <= Alloc::kKeptLargeBytes) break;
    // Room is wanted and a block is kept, since the new block alone fits the bound.
    out[given++] = oldest->block;
    gKeptBytes -= BytesOf(oldest->sizeClass);
    oldest->block = nullptr;
  }
  *slot = KeptBlock{h, c, ++gKeptAge};
  gKeptBytes += bytes;
  gKeptLock.Unlock();
  for (unsigned i = 0; i < given; ++i) std::free(out[i]);
  return true;
}

// Puts a block on the shared list of its class, or back on the C heap when the list is full.
void ToShared(Header* h, uint32_t c) {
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

// Takes up to want blocks of the shared list: the first is answered, the others go to cache.
Header* FromShared(uint32_t c, uint32_t want, FreeList* cache) {
  SpinLock& lock = gLocks[c % 16];
  FreeList& list = gLists[c];
  lock.Lock();
  Header* first = list.head;
  if (!first) {
    lock.Unlock();
    return nullptr;
  }
  Header* last = first;
  uint32_t taken = 1;
  if (cache) {
    while (taken < want && last->next) {
      last = last->next;
      ++taken;
    }
  }
  list.head = last->next;
  list.count -= taken;
  lock.Unlock();
  if (taken > 1) {
    // The rest of the run keeps its order in front of the cache's list.
    last->next = cache->head;
    cache->head = first->next;
    cache->count += taken - 1;
  }
  return first;
}

pthread_key_t gCacheKey;
pthread_once_t gCacheKeyOnce = PTHREAD_ONCE_INIT;

// At a thread's end: its cached blocks go to the shared lists (as far as their caps allow).
void GiveBackCache(void* cache) {
  auto* t = static_cast<ThreadCache*>(cache);
  t->closed = true;
  for (uint32_t c = 1; c < Alloc::kSmallClasses; ++c) {
    FreeList& mine = t->lists[c];
    while (Header* h = mine.head) {
      mine.head = h->next;
      ToShared(h, c);
    }
    mine.count = 0;
  }
}

void MakeCacheKey() { pthread_key_create(&gCacheKey, &GiveBackCache); }

// The first block a thread's cache keeps: arrange for the cache's return at the thread's end.
// Without that arrangement the cache is not used.
bool Register(ThreadCache& cache) {
  pthread_once(&gCacheKeyOnce, &MakeCacheKey);
  if (pthread_setspecific(gCacheKey, &cache) != 0) {
    cache.closed = true;
    return false;
  }
  cache.registered = true;
  return true;
}

#if BROV_CHECKING
// New calls of this thread, counted in the checking build only: the count is a second
// thread-local access on every request, which doubled the release build's new/delete pair.
constinit thread_local uint64_t tNewCount = 0;
#endif

// The paths off the common new/delete pair are kept out of line, so the pair itself stays a
// few instructions with no registers to save.

// A request of a large class: a kept block of about its size, or the C heap.
[[gnu::noinline]] void* NewLarge(size_t c) {
  if (Header* h = TakeKept(static_cast<uint32_t>(c))) return h + 1;
  return FromHeap(c);
}

// A small request whose class is empty in the thread's cache: a batch from the shared list
// (the first answered, the rest cached), else the C heap.
[[gnu::noinline]] void* NewRefill(uint32_t c) {
  ThreadCache& cache = tCache;
  const bool caching = cache.registered && !cache.closed;
  if (Header* h = FromShared(c, BatchOf(gCaps.cap[c]), caching ? &cache.lists[c] : nullptr)) return h + 1;
  return FromHeap(c);
}

[[gnu::noinline]] void DeleteLarge(Header* h, uint32_t c) {
  if (!Keep(h, c)) std::free(h);
}

// A small block the thread's cache does not take at once: the cache's first block (which
// arranges its return at the thread's end), or one beyond its cap or after the thread's
// end, which goes to the shared list.
[[gnu::noinline]] void DeleteSpill(Header* h, uint32_t c) {
  ThreadCache& cache = tCache;
  FreeList& mine = cache.lists[c];
  if (mine.count < gCaps.cap[c] && !cache.closed && (cache.registered || Register(cache))) {
    h->next = mine.head;
    mine.head = h;
    ++mine.count;
    return;
  }
  ToShared(h, c);
}

}  // namespace

void* Alloc::New(size_t size) {
#if BROV_CHECKING
  ++tNewCount;
#endif
  // Requests near the top of the address space cannot be met; refuse before the size
  // arithmetic wraps.
  if (size > (SIZE_MAX >> 1)) return nullptr;
  if constexpr (kThroughHeap) return HeapNew(size);
  const size_t c = ClassOf(size);
  if (c >= kSmallClasses) return NewLarge(c);

  FreeList& mine = tCache.lists[c];
  if (Header* h = mine.head) {
    mine.head = h->next;
    --mine.count;
    return h + 1;
  }
  return NewRefill(static_cast<uint32_t>(c));
}

void Alloc::Delete(void* block) {
  if (!block) return;
  if constexpr (kThroughHeap) return std::free(block);
  Header* h = HeaderOf(block);
  const uint32_t c = h->word >> 9;
  if ((h->word & 0x1FFu) != CheckValue(c) || c == 0) TrapBadBlock();
  if (c >= kSmallClasses) return DeleteLarge(h, c);

  ThreadCache& cache = tCache;
  FreeList& mine = cache.lists[c];
  if (mine.count < gCaps.cap[c] && cache.registered && !cache.closed) {
    h->next = mine.head;
    mine.head = h;
    ++mine.count;
    return;
  }
  DeleteSpill(h, c);
}

unsigned Alloc::SizeClassOf(const void* block) {
  // The heap's blocks carry no class: the class of the size asked for, which the sanitizers'
  // heaps answer as a block's usable size.
  if constexpr (kThroughHeap) return static_cast<unsigned>(ClassOf(malloc_usable_size(const_cast<void*>(block))));
  return HeaderOf(block)->word >> 9;
}

uint32_t Alloc::FreeListCount(unsigned sizeClass) {
  if (kThroughHeap || sizeClass >= kSmallClasses) return 0;
  return tCache.lists[sizeClass].count;
}

uint32_t Alloc::SharedFreeListCount(unsigned sizeClass) {
  if (kThroughHeap || sizeClass >= kSmallClasses) return 0;
  SpinLock& lock = gLocks[sizeClass % 16];
  lock.Lock();
  const uint32_t n = gLists[sizeClass].count;
  lock.Unlock();
  return n;
}

uint64_t Alloc::NewCount() {
#if BROV_CHECKING
  return tNewCount;
#else
  return 0;
#endif
}

size_t Alloc::KeptLargeBytes() {
  gKeptLock.Lock();
  const size_t n = gKeptBytes;
  gKeptLock.Unlock();
  return n;
}

}  // namespace Brov
