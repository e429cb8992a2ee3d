#pragma once
// A pool of equal-sized items carved out of larger blocks from Brov::Alloc, for places where
// many small nodes of one type come and go.
//
// Each slot starts with a pointer-sized word: while the item is in use it points to the
// block's header (so Free finds the block); while the slot waits in its block's returned list
// it links to the next returned slot. A block whose items have all come back is freed.
//
// Under the address and the thread sanitizer every item is a block of the C heap of its own,
// freed by Free, so the sanitizer sees each item's life; the pool only links the items it has
// handed out, for Release. There each item counts as a block, and none waits returned.
#include <cstddef>
#include <cstdint>

#include "brov/base/SyncObject.h"

namespace Brov {

class BlockPool {
 public:
  // An alignment below 1 or not a power of two becomes 8. No memory is taken yet.
  BlockPool(size_t itemSize, unsigned itemsPerBlock, size_t alignment);
  ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // An item of the pool's size, aligned as asked; contents undefined. Null when no memory
  // could be had for a new block (the pool stays as it was).
  void* Alloc();
  // Gives an item back; null is ignored.
  void Free(void* item);
  // Frees every block at once (items are not destroyed); the pool stays usable.
  void Release();

  size_t Alignment() const { return alignment_; }
  size_t SlotSize() const { return slotSize_; }
  size_t BlockSize() const { return blockSize_; }
  unsigned ItemsPerBlock() const { return itemsPerBlock_; }
  // Returned slots waiting over all blocks, and the number of blocks held (under the
  // sanitizers: none, and the items handed out).
  size_t ReturnedCount();
  size_t BlockCount();
  // False in the sanitizers' build, where each item is a block of the C heap of its own.
  static bool CarvesBlocks();

 private:
  struct Block;
  struct Slot;

  struct HeapItem;

  void* Carve();
  void* HeapAlloc();
  void HeapFree(void* item);
  void HeapRelease();
  void Unlink(Block*& list, Block* block);
  static void PushFront(Block*& list, Block* block);

  Block* full_ = nullptr;      // blocks without returned slots
  Block* returned_ = nullptr;  // blocks holding returned slots
  size_t alignment_;
  size_t slotSize_ = 0;
  unsigned itemsPerBlock_;
  size_t blockSize_ = 0;
  size_t returnedCount_ = 0;
  Block* current_ = nullptr;
  unsigned uncarved_ = 0;
  // Under the sanitizers: the item size asked for, the room before each item for its links,
  // and the items handed out, linked through HeapItem.
  size_t itemSize_;
  size_t heapHead_ = 0;
  uintptr_t heapItems_ = 0;
  size_t heapCount_ = 0;
  CriticalSection lock_;
};

}  // namespace Brov
