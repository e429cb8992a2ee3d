/*
 * Keeps search results in a single allocation, a header with its items directly behind it, so a
 * block must come from Create and go through Destroy. Blocks passed to DeferFreeResults wait in a
 * mutex-guarded queue until a thread calls FreeDeferredBlocks.
 */
#include "ResultBlock.h"

#include <deque>
#include <limits>
#include <mutex>
#include <new>

namespace gantrel {

std::atomic<int64_t> ResultBlock::live_{0};

ResultBlock* ResultBlock::Create(size_t count) {
  // Written as a division so the check cannot itself overflow; past this limit the size below
  // would wrap round and allocate too little.
  if (count > (std::numeric_limits<size_t>::max() - sizeof(ResultBlock)) / sizeof(CContentLabelItem)) return nullptr;
  void* memory = ::operator new(sizeof(ResultBlock) + count * sizeof(CContentLabelItem), std::nothrow);
  if (!memory) return nullptr;
  ResultBlock* block = new (memory) ResultBlock(count);
  CContentLabelItem* items = block->Items();
  for (size_t i = 0; i < count; ++i) new (items + i) CContentLabelItem();
  live_.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void ResultBlock::Destroy(ResultBlock* block) {
  if (!block) return;
  CContentLabelItem* items = block->Items();
  for (size_t i = 0; i < block->count_; ++i) items[i].~CContentLabelItem();
  block->~ResultBlock();
  ::operator delete(static_cast<void*>(block));
  live_.fetch_sub(1, std::memory_order_relaxed);
}

bool ResultBlock::Contains(const CContentLabelItem* item) const {
  const auto* first = reinterpret_cast<const CContentLabelItem*>(this + 1);
  // With count_ 3, the addresses of items 0 to 2 match and the one past them does not.
  return item >= first && item < first + count_;
}

namespace {

std::mutex& DeferredLock() {
  static std::mutex lock;
  return lock;
}

std::deque<ResultBlock*>& DeferredBlocks() {
  static std::deque<ResultBlock*> blocks;
  return blocks;
}

}  // namespace

void DeferFreeResults(ResultBlock* block) {
  if (!block) return;
  std::lock_guard<std::mutex> guard(DeferredLock());
  DeferredBlocks().push_back(block);
}

void FreeDeferredBlocks() {
  for (;;) {
    ResultBlock* block = nullptr;
    {
      // The lock covers only the removal, so destroying a large block does not hold up a thread
      // that defers another.
      std::lock_guard<std::mutex> guard(DeferredLock());
      if (DeferredBlocks().empty()) return;
      block = DeferredBlocks().front();
      DeferredBlocks().pop_front();
    }
    ResultBlock::Destroy(block);
  }
}

}  // namespace gantrel
