/*
 * Hands out items of one fixed size, carved in order from large blocks, and recycles those given
 * back. The word in front of an item names its block while the item is in use and links the
 * block's returned slots afterwards, so Free needs only the item pointer. A block sits in full_
 * while it has no returned slots and in returned_ otherwise, even while it is still being carved.
 * Under the sanitizers the items come singly from the C heap instead. Alloc, Free, Release and the
 * counts take lock_; the helpers that touch the lists expect it held.
 */
#include "brov/base/BlockPool.h"

#include <cstdlib>

#include "brov/base/Alloc.h"
#include "brov/base/Sanitizers.h"
#include "brov/base/SyncLock.h"

namespace Brov {

struct BlockPool::Slot {
  union {
    Block* block;  // item in use
    Slot* next;    // slot in its block's returned list
  };
};

struct BlockPool::Block {
  Block* next;
  Block* prev;
  ptrdiff_t offset;  // from this header back to the start of the memory from Brov::Alloc
  Slot* returned;
  uint32_t returnedCount;
};

// The links in front of an item of the C heap, under the sanitizers; 0 ends the list. They are
// kept inverted, so the leak checker does not take the pool's list for a reference: an item its
// owner lost is reported as leaked.
struct BlockPool::HeapItem {
  uintptr_t previous;
  uintptr_t next;
};

namespace {
constexpr bool kItemsFromHeap = BROV_ADDRESS_SANITIZER || BROV_THREAD_SANITIZER;
constexpr size_t kSlotWord = sizeof(void*);
constexpr size_t kMinSlotAlignment = 8;

bool IsPowerOfTwo(size_t v) { return v && !(v & (v - 1)); }
size_t RoundUp(size_t v, size_t a) { return (v + a - 1) & ~(a - 1); }
}  // namespace

BlockPool::BlockPool(size_t itemSize, unsigned itemsPerBlock, size_t alignment)
    : alignment_(IsPowerOfTwo(alignment) ? alignment : 8),
      itemsPerBlock_(itemsPerBlock ? itemsPerBlock : 1),
      itemSize_(itemSize) {
  const size_t slotAlignment = alignment_ < kMinSlotAlignment ? kMinSlotAlignment : alignment_;
  // Sizes that cannot be represented leave the block size at 0: Alloc then answers null.
  if (itemSize > (SIZE_MAX >> 2)) return;
  heapHead_ = RoundUp(sizeof(HeapItem), slotAlignment);
  // Slots are a whole number of alignment steps, so aligning the first item aligns every later
  // one. With 8-byte pointers, a 20-byte item at alignment 8 needs 20 + 8 = 28 bytes, rounded up
  // to 32.
  slotSize_ = RoundUp(itemSize + kSlotWord, slotAlignment);
  if (slotSize_ > (SIZE_MAX >> 2) / itemsPerBlock_) return;
  blockSize_ = slotSize_ * itemsPerBlock_ + sizeof(Block);
}

BlockPool::~BlockPool() { Release(); }

void* BlockPool::Carve() {
  // Slots go out in rising order: with 512 to a block and 510 uncarved, the index is 2.
  const unsigned index = itemsPerBlock_ - uncarved_;
  auto* slot = reinterpret_cast<Slot*>(reinterpret_cast<char*>(current_ + 1) + index * slotSize_);
  slot->block = current_;
  // Alloc carves whenever current_ is set, so it must be cleared once the last slot is out.
  if (--uncarved_ == 0) current_ = nullptr;
  return reinterpret_cast<char*>(slot) + kSlotWord;
}

void BlockPool::PushFront(Block*& list, Block* block) {
  block->prev = nullptr;
  block->next = list;
  if (list) list->prev = block;
  list = block;
}

void BlockPool::Unlink(Block*& list, Block* block) {
  if (block->prev)
    block->prev->next = block->next;
  else
    list = block->next;
  if (block->next) block->next->prev = block->prev;
  block->next = block->prev = nullptr;
}

bool BlockPool::CarvesBlocks() { return !kItemsFromHeap; }

void* BlockPool::HeapAlloc() {
  if (blockSize_ == 0) return nullptr;
  const size_t slotAlignment = alignment_ < kMinSlotAlignment ? kMinSlotAlignment : alignment_;
  void* raw = nullptr;
  if (posix_memalign(&raw, slotAlignment, heapHead_ + itemSize_) != 0) return nullptr;
  auto* links = static_cast<HeapItem*>(raw);
  links->previous = 0;
  links->next = heapItems_;
  if (heapItems_ != 0) reinterpret_cast<HeapItem*>(~heapItems_)->previous = ~reinterpret_cast<uintptr_t>(links);
  heapItems_ = ~reinterpret_cast<uintptr_t>(links);
  ++heapCount_;
  return static_cast<char*>(raw) + heapHead_;
}

void BlockPool::HeapFree(void* item) {
  auto* links = reinterpret_cast<HeapItem*>(static_cast<char*>(item) - heapHead_);
  if (links->previous != 0)
    reinterpret_cast<HeapItem*>(~links->previous)->next = links->next;
  else
    heapItems_ = links->next;
  if (links->next != 0) reinterpret_cast<HeapItem*>(~links->next)->previous = links->previous;
  --heapCount_;
  std::free(links);
}

void BlockPool::HeapRelease() {
  while (heapItems_ != 0) {
    auto* links = reinterpret_cast<HeapItem*>(~heapItems_);
    heapItems_ = links->next;
    std::free(links);
  }
  heapCount_ = 0;
}

void* BlockPool::Alloc() {
  SyncLock guard(&lock_);
  if constexpr (kItemsFromHeap) return HeapAlloc();
  // Carving comes before reuse, so the returned slots below are reached only with no block left to
  // carve.
  if (current_) return Carve();

  if (returnedCount_ > 0) {
    Block* block = returned_;
    Slot* slot = block->returned;
    block->returned = slot->next;
    // Overwrites the list link, which shares this word, so slot->next has to be read first.
    slot->block = block;
    --block->returnedCount;
    --returnedCount_;
    if (block->returnedCount == 0) {
      Unlink(returned_, block);
      PushFront(full_, block);
    }
    return reinterpret_cast<char*>(slot) + kSlotWord;
  }

  if (blockSize_ == 0) return nullptr;
  const size_t slotAlignment = alignment_ < kMinSlotAlignment ? kMinSlotAlignment : alignment_;
  // The extra slotAlignment - 1 bytes leave room to shift the header up to the alignment.
  char* raw = static_cast<char*>(Brov::Alloc::New(blockSize_ + slotAlignment - 1));
  if (!raw) return nullptr;
  // Place the header so that the first item (slot start + one word) falls on the alignment.
  const uintptr_t firstItem = RoundUp(reinterpret_cast<uintptr_t>(raw) + sizeof(Block) + kSlotWord, slotAlignment);
  auto* block = reinterpret_cast<Block*>(firstItem - kSlotWord - sizeof(Block));
  block->offset = raw - reinterpret_cast<char*>(block);
  block->returned = nullptr;
  block->returnedCount = 0;
  PushFront(full_, block);
  current_ = block;
  uncarved_ = itemsPerBlock_;
  return Carve();
}

void BlockPool::Free(void* item) {
  if (!item) return;
  SyncLock guard(&lock_);
  if constexpr (kItemsFromHeap) return HeapFree(item);
  auto* slot = reinterpret_cast<Slot*>(static_cast<char*>(item) - kSlotWord);
  Block* block = slot->block;
  // Taken before the count rises: it tells which of the two lists holds the block.
  const bool hadReturned = block->returnedCount > 0;
  slot->next = block->returned;
  block->returned = slot;
  ++block->returnedCount;
  ++returnedCount_;
  // Uncarved slots are not counted as returned, so a block that reaches this total has been carved
  // fully and is not current_.
  if (block->returnedCount == itemsPerBlock_) {
    Unlink(hadReturned ? returned_ : full_, block);
    // The slots vanish with their block; the one just added is among those subtracted.
    returnedCount_ -= itemsPerBlock_;
    Brov::Alloc::Delete(reinterpret_cast<char*>(block) + block->offset);
  } else if (!hadReturned) {
    Unlink(full_, block);
    PushFront(returned_, block);
  }
}

// Frees items still in use along with the rest, so no pointer from Alloc may be used after this
// call. The pool is left empty and can serve Alloc again.
void BlockPool::Release() {
  SyncLock guard(&lock_);
  if constexpr (kItemsFromHeap) return HeapRelease();
  for (Block** list : {&full_, &returned_}) {
    while (Block* block = *list) {
      *list = block->next;
      Brov::Alloc::Delete(reinterpret_cast<char*>(block) + block->offset);
    }
  }
  returnedCount_ = 0;
  current_ = nullptr;
  uncarved_ = 0;
}

size_t BlockPool::ReturnedCount() {
  SyncLock guard(&lock_);
  return returnedCount_;
}

size_t BlockPool::BlockCount() {
  SyncLock guard(&lock_);
  // Under the sanitizers this counts live items, as there are no blocks.
  if constexpr (kItemsFromHeap) return heapCount_;
  size_t n = 0;
  for (Block* b = full_; b; b = b->next) ++n;
  for (Block* b = returned_; b; b = b->next) ++n;
  return n;
}

}  // namespace Brov
