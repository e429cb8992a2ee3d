#include "tags/TagNodeArena.h"

#include <atomic>
#include <mutex>
#include <new>

#include "brov/base/LargeBlock.h"
#include "brov/base/Sanitizers.h"
#include "log/KernelAssert.h"
#include "tags/ReferenceCountMP.h"

#if BROV_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace {
// The first slab is sized from the text (at least this much), so a kept tree of a small file
// holds little more memory than its nodes.
constexpr size_t kSmallestSlab = 1024;
constexpr size_t kAlign = 16;
// While the arena still cuts from a slab, its count carries this bias, so releases of nodes
// already made can never bring it to zero; the arena adds the nodes it made when it lets go.
constexpr int32_t kBias = int32_t{1} << 30;

size_t RoundUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

// Under the address sanitizer a slab's room is off limits until it is cut, and a node's room is
// off limits again from its own last release, while other nodes keep the slab alive: a node read
// after its release is reported as a heap block's would be. Each node then carries its room's
// size in 16 bytes in front of it (themselves off limits), which the release reads back; the
// whole slab is opened again before it goes back to the heap or the system, whose next user
// expects usable memory. Elsewhere nodes follow each other with nothing between them.
#if BROV_ADDRESS_SANITIZER
constexpr size_t kNodeHead = kAlign;
void PoisonNodeRoom(const void* at, size_t bytes) { ASAN_POISON_MEMORY_REGION(at, bytes); }
void UnpoisonNodeRoom(const void* at, size_t bytes) { ASAN_UNPOISON_MEMORY_REGION(at, bytes); }
#else
constexpr size_t kNodeHead = 0;
void PoisonNodeRoom(const void*, size_t) {}
void UnpoisonNodeRoom(const void*, size_t) {}
#endif
}  // namespace

struct TagNodeArena::Slab {
  std::atomic<int32_t> live;
  size_t bytes;
};

namespace {
// The slab's head takes the first 16 bytes; nodes follow.
constexpr size_t kSlabHead = kAlign;

std::atomic<size_t> gSlabs{0};

// Large slabs given back are kept, up to kKeptBytes in all, for the next reader to take instead
// of going back to the heap or the system at once: a program that reads file after file then
// works in the same memory rather than growing and trimming the heap (or faulting fresh pages
// in) for every file. Small slabs come and go through the heap, which keeps them cheaply.
// Under the sanitizers nothing is kept, so a node used after its slab went is caught, and the
// thread sanitizer sees each slab's life from the heap.
constexpr size_t kKeptFrom = size_t{64} << 10;
constexpr size_t kKeptBytes = size_t{8} << 20;
constexpr bool kKeepSlabs = !(BROV_ADDRESS_SANITIZER || BROV_THREAD_SANITIZER);
struct KeptSlab {
  KeptSlab* next;
  size_t bytes;
};
std::mutex gKeptLock;
KeptSlab* gKept = nullptr;  // under gKeptLock
size_t gKeptTotal = 0;      // bytes kept, under gKeptLock

void* TakeKept(size_t bytes) {
  if (!kKeepSlabs || bytes < kKeptFrom) return nullptr;
  std::lock_guard<std::mutex> guard(gKeptLock);
  for (KeptSlab** at = &gKept; *at; at = &(*at)->next) {
    if ((*at)->bytes != bytes) continue;
    KeptSlab* slab = *at;
    *at = slab->next;
    gKeptTotal -= bytes;
    return slab;
  }
  return nullptr;
}

bool Keep(void* block, size_t bytes) {
  if (!kKeepSlabs || bytes < kKeptFrom) return false;
  std::lock_guard<std::mutex> guard(gKeptLock);
  if (gKeptTotal + bytes > kKeptBytes) return false;
  gKept = new (block) KeptSlab{gKept, bytes};
  gKeptTotal += bytes;
  return true;
}

// The largest slabs come from LargeBlock (huge pages); smaller ones from the heap, uncleared.
void* NewSlab(size_t bytes) {
  if (void* kept = TakeKept(bytes)) return kept;
  return bytes >= TagNodeArena::kLargestSlab ? Brov::LargeBlock::New(bytes) : ::operator new(bytes, std::nothrow);
}
void DeleteSlab(void* block, size_t bytes) {
  gSlabs.fetch_sub(1, std::memory_order_relaxed);
  UnpoisonNodeRoom(block, bytes);
  if (Keep(block, bytes)) return;
  if (bytes >= TagNodeArena::kLargestSlab) Brov::LargeBlock::Delete(block, bytes);
  else ::operator delete(block);
}
}  // namespace

TagNodeArena::TagNodeArena(size_t expected) {
  static_assert(sizeof(Slab) <= kSlabHead);
  size_t first = kSmallestSlab;
  while (first < expected && first < kLargestSlab) first *= 2;
  m_nextSlab = first;
}

TagNodeArena::~TagNodeArena() { LetGo(); }

void TagNodeArena::LetGo() {
  Slab* slab = m_slab;
  if (!slab) return;
  m_slab = nullptr;
  m_next = m_end = nullptr;
  const int32_t giveUp = kBias - static_cast<int32_t>(m_made);
  m_made = 0;
  if (slab->live.fetch_sub(giveUp, std::memory_order_acq_rel) == giveUp) {
    const size_t bytes = slab->bytes;
    slab->~Slab();
    DeleteSlab(slab, bytes);
  }
}

void* TagNodeArena::Take(size_t size) {
  size = RoundUp(size == 0 ? 1 : size);
  if (size > kLargestNode) return nullptr;
  const size_t room = kNodeHead + size;
  if (static_cast<size_t>(m_end - m_next) < room) {
    LetGo();
    // A node larger than the next slab would hold gets a slab that holds it.
    while (m_nextSlab - kSlabHead < room) m_nextSlab *= 2;
    const size_t bytes = m_nextSlab;
    void* block = NewSlab(bytes);
    if (!block) return nullptr;
    gSlabs.fetch_add(1, std::memory_order_relaxed);
    if (m_nextSlab < kLargestSlab) m_nextSlab *= 2;
    m_slab = new (block) Slab{{kBias}, bytes};
    m_next = static_cast<char*>(block) + kSlabHead;
    m_end = static_cast<char*>(block) + bytes;
    PoisonNodeRoom(m_next, bytes - kSlabHead);
  }
  char* node = m_next + kNodeHead;
  m_next += room;
  if constexpr (kNodeHead != 0) {
    UnpoisonNodeRoom(node - kNodeHead, kNodeHead);
    *reinterpret_cast<size_t*>(node - kNodeHead) = size;
    PoisonNodeRoom(node - kNodeHead, kNodeHead);
  }
  UnpoisonNodeRoom(node, size);
  return node;
}

void TagNodeArena::Own(ReferenceCountMP& object) {
  const auto* at = reinterpret_cast<const char*>(&object);
  const auto* base = reinterpret_cast<const char*>(m_slab);
  FERROX_ASSERT(m_slab && at >= base + kSlabHead && at < m_next, "TagNodeArena::Own> not this arena's room");
  object.m_arenaOffset = static_cast<uint32_t>((at - base) / kAlign);
  ++m_made;
}

void TagNodeArena::Drop(void* object, uint32_t offset) {
  auto* slab = reinterpret_cast<Slab*>(static_cast<char*>(object) - size_t{offset} * kAlign);
  if constexpr (kNodeHead != 0) {
    char* head = static_cast<char*>(object) - kNodeHead;
    UnpoisonNodeRoom(head, kNodeHead);
    const size_t size = *reinterpret_cast<const size_t*>(head);
    PoisonNodeRoom(head, kNodeHead + size);
  }
  if (slab->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    const size_t bytes = slab->bytes;
    slab->~Slab();
    DeleteSlab(slab, bytes);
  }
}

size_t TagNodeArena::SlabsInUse() { return gSlabs.load(std::memory_order_relaxed); }
