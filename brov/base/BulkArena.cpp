#include "brov/base/BulkArena.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <new>

#include "brov/base/Sanitizers.h"

#if BROV_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#define BULK_POISON(at, bytes) ASAN_POISON_MEMORY_REGION(at, bytes)
#define BULK_UNPOISON(at, bytes) ASAN_UNPOISON_MEMORY_REGION(at, bytes)
#else
#define BULK_POISON(at, bytes) ((void)(at), (void)(bytes))
#define BULK_UNPOISON(at, bytes) ((void)(at), (void)(bytes))
#endif

namespace Brov {

// Each block starts with this head; pieces follow it. The count holds one for every piece not
// yet given back and one for the arena while it carves the block.
struct BulkArena::Block {
  std::atomic<int64_t> live;
  uint64_t spare;
};

namespace {

constexpr size_t kHead = 64;  // the head's room, a cache line, so pieces start 16-aligned
static_assert(kHead % 16 == 0 && (BulkArena::kBlockBytes & (BulkArena::kBlockBytes - 1)) == 0);

std::atomic<size_t> gLiveBlocks{0};

void* MapAligned(size_t bytes) {
  // Over-ask by one block and trim, so the block starts on a multiple of its size.
  void* raw = ::mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto at = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (at + bytes - 1) & ~(uintptr_t{bytes} - 1);
  if (aligned > at) ::munmap(raw, aligned - at);
  const uintptr_t end = at + 2 * bytes;
  if (end > aligned + bytes) ::munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
  void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  (void)::madvise(block, bytes, MADV_HUGEPAGE);  // a hint: without it the block works the same
#endif
  return block;
}

}  // namespace

BulkArena::~BulkArena() { Leave(); }

void BulkArena::Leave() {
  if (!current_) return;
  Block* block = current_;
  current_ = nullptr;
  used_ = 0;
  Give(reinterpret_cast<char*>(block) + kHead, 0);
}

void* BulkArena::Take(size_t bytes) {
  if (bytes == 0 || bytes > kLargestPiece) return nullptr;
  bytes = (bytes + 15) & ~size_t{15};
  if (!current_ || used_ + bytes > kBlockBytes) {
    Leave();
    void* memory = MapAligned(kBlockBytes);
    if (!memory) return nullptr;
    current_ = new (memory) Block{{1}, 0};
    used_ = kHead;
    // Under the address sanitizer the pieces not handed out, and those given back, are off
    // limits, so a piece used after Give is caught as a block of the heap would be.
    BULK_POISON(reinterpret_cast<char*>(memory) + kHead, kBlockBytes - kHead);
    gLiveBlocks.fetch_add(1, std::memory_order_relaxed);
  }
  char* piece = reinterpret_cast<char*>(current_) + used_;
  used_ += bytes;
  BULK_UNPOISON(piece, bytes);
  current_->live.fetch_add(1, std::memory_order_relaxed);
  return piece;
}

void BulkArena::Give(void* piece, size_t bytes) {
  if (!piece) return;
  auto* block = reinterpret_cast<Block*>(reinterpret_cast<uintptr_t>(piece) & ~(uintptr_t{kBlockBytes} - 1));
  BULK_POISON(piece, bytes);
  if (block->live.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  block->~Block();
  BULK_UNPOISON(block, kBlockBytes);  // the address range may be mapped again for anything
  ::munmap(block, kBlockBytes);
  gLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
}

size_t BulkArena::LiveBlocks() { return gLiveBlocks.load(std::memory_order_relaxed); }

}  // namespace Brov
