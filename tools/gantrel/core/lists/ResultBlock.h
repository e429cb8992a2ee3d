#pragma once
// The rows of one asset search: a single allocation that holds its count and the items,
// constructed in place. A list that shows a block frees its items only with the block; blocks
// no list shows any more wait in the deferred-free list until a worker or the view frees them.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "CContentLabelItem.h"

namespace gantrel {

class ResultBlock {
 public:
  // A block of count new items; null when the memory cannot be had.
  static ResultBlock* Create(size_t count);
  // Destroys the items in order and frees the block; nothing for null.
  static void Destroy(ResultBlock* block);

  size_t Count() const { return count_; }
  CContentLabelItem* Items() { return reinterpret_cast<CContentLabelItem*>(this + 1); }
  CContentLabelItem& operator[](size_t i) { return Items()[i]; }
  // True when item is one of this block's items.
  bool Contains(const CContentLabelItem* item) const;

  // Blocks alive in the process (for checks that none is lost or freed twice).
  static int64_t LiveBlocks() { return live_.load(std::memory_order_relaxed); }

 private:
  ResultBlock(size_t count, size_t mapped) : count_(count), mapped_(mapped) {}
  ~ResultBlock() = default;

  alignas(CContentLabelItem) size_t count_;
  size_t mapped_;  // bytes of a block mapped on its own; 0 for one from the heap
  static std::atomic<int64_t> live_;
};
static_assert(sizeof(ResultBlock) % alignof(CContentLabelItem) == 0);

// Puts a block that no list shows any more on the deferred-free list.
void DeferFreeResults(ResultBlock* block);
// Frees every block on the deferred-free list; the list's lock is held only to take each one.
void FreeDeferredBlocks();

}  // namespace gantrel
