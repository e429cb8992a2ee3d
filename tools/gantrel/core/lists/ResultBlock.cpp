#include "ResultBlock.h"

#include <sys/mman.h>

#include <deque>
#include <limits>
#include <mutex>
#include <new>

namespace gantrel {

std::atomic<int64_t> ResultBlock::live_{0};

namespace {

// Blocks from this size on are mapped on their own, in large pages made present in one step:
// a search of hundreds of thousands of rows would otherwise spend most of the time it takes to
// make its rows faulting their memory in a page at a time.
constexpr size_t kMappedBlockBytes = size_t{4} << 20;

void* MapBlock(size_t bytes) {
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  // Both are hints: without large pages or the populating call the pages come as they are touched.
  madvise(memory, bytes, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
  madvise(memory, bytes, MADV_POPULATE_WRITE);
#endif
  return memory;
}

}  // namespace

ResultBlock* ResultBlock::Create(size_t count) {
  if (count > (std::numeric_limits<size_t>::max() - sizeof(ResultBlock)) / sizeof(CContentLabelItem)) return nullptr;
  const size_t bytes = sizeof(ResultBlock) + count * sizeof(CContentLabelItem);
  const bool mapped = bytes >= kMappedBlockBytes;
  void* memory = mapped ? MapBlock(bytes) : ::operator new(bytes, std::nothrow);
  if (!memory) return nullptr;
  ResultBlock* block = new (memory) ResultBlock(count, mapped ? bytes : 0);
  CContentLabelItem* items = block->Items();
  for (size_t i = 0; i < count; ++i) new (items + i) CContentLabelItem();
  live_.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void ResultBlock::Destroy(ResultBlock* block) {
  if (!block) return;
  CContentLabelItem* items = block->Items();
  for (size_t i = 0; i < block->count_; ++i) items[i].~CContentLabelItem();
  const size_t mapped = block->mapped_;
  block->~ResultBlock();
  if (mapped)
    munmap(static_cast<void*>(block), mapped);
  else
    ::operator delete(static_cast<void*>(block));
  live_.fetch_sub(1, std::memory_order_relaxed);
}

bool ResultBlock::Contains(const CContentLabelItem* item) const {
  const auto* first = reinterpret_cast<const CContentLabelItem*>(this + 1);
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
      std::lock_guard<std::mutex> guard(DeferredLock());
      if (DeferredBlocks().empty()) return;
      block = DeferredBlocks().front();
      DeferredBlocks().pop_front();
    }
    ResultBlock::Destroy(block);
  }
}

}  // namespace gantrel
