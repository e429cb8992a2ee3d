#include "brov/base/DebugAlloc.h"

#include "platform/HiddenLock.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace Brov {

namespace {

// One allocating statement: its path and line and the blocks it still holds.
struct Site {
  std::string path;
  int line = 0;
  std::atomic<size_t> live{0};
};

// Every block starts with this header; it keeps the payload aligned as the allocator's blocks are.
struct alignas(16) BlockHeader {
  Site* site;
  size_t size;
};

struct PtrKeyHash {
  size_t operator()(const std::pair<const char*, int>& key) const {
    return std::hash<const void*>()(key.first) ^ (static_cast<size_t>(key.second) * 0x9E3779B97F4A7C15ull);
  }
};

// The site table lives for the whole process (containers of static objects give their blocks back
// after every other static is gone). Every growth of an engine container passes through its
// lock, so the lock is kept from the thread sanitizer's view (HiddenLock.h): it would order any
// two threads that grow containers. What it hands out is a site, whose text is read only under
// the lock again and whose count is atomic.
struct SiteTable {
  std::mutex lock;
  // Sites by text; the same header reached from different modules shares one site.
  std::map<std::pair<std::string, int>, Site*> byText;
  // Fast path: sites by the address of the path literal.
  std::unordered_map<std::pair<const char*, int>, Site*, PtrKeyHash> byAddress;

  Site* Find(const char* path, int line) {
    platform::HiddenLockGuard<std::mutex> guard(lock);
    auto fast = byAddress.find({path, line});
    if (fast != byAddress.end()) return fast->second;
    std::pair<std::string, int> key(path ? path : "", line);
    auto it = byText.find(key);
    Site* site;
    if (it != byText.end()) {
      site = it->second;
    } else {
      site = new Site;
      site->path = key.first;
      site->line = line;
      byText.emplace(std::move(key), site);
    }
    byAddress.emplace(std::make_pair(path, line), site);
    return site;
  }
};

SiteTable& Sites() {
  static SiteTable* table = new SiteTable;
  return *table;
}

bool EndsWith(const std::string& path, const char* name) {
  size_t n = std::strlen(name);
  if (path.size() < n || path.compare(path.size() - n, n, name) != 0) return false;
  // The match must be a whole file name.
  return path.size() == n || path[path.size() - n - 1] == '/' || path[path.size() - n - 1] == '\\';
}

}  // namespace

DebugAlloc& DebugAlloc::Get() {
  static DebugAlloc* instance = new DebugAlloc;
  return *instance;
}

void* DebugAlloc::New(size_t size, const char* path, int line) {
  Site* site = Sites().Find(path, line);
  if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  auto* header = static_cast<BlockHeader*>(Alloc::New(sizeof(BlockHeader) + size));
  if (!header) return nullptr;
  header->site = site;
  header->size = size;
  site->live.fetch_add(1, std::memory_order_relaxed);
  return header + 1;
}

void DebugAlloc::Delete(void* block) {
  if (!block) return;
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  header->site->live.fetch_sub(1, std::memory_order_relaxed);
  Alloc::Delete(header);
}

size_t DebugAlloc::LiveBlocks(const char* path, int line) const {
  SiteTable& table = Sites();
  platform::HiddenLockGuard<std::mutex> guard(table.lock);
  auto it = table.byText.find({path ? path : "", line});
  return it == table.byText.end() ? 0 : it->second->live.load(std::memory_order_relaxed);
}

size_t DebugAlloc::LiveBlocksIn(const char* fileName) const {
  SiteTable& table = Sites();
  platform::HiddenLockGuard<std::mutex> guard(table.lock);
  size_t total = 0;
  for (const auto& entry : table.byText)
    if (EndsWith(entry.first.first, fileName)) total += entry.second->live.load(std::memory_order_relaxed);
  return total;
}

}  // namespace Brov
