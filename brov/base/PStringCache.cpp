#include "brov/PStringCache.h"

#include <cstring>
#include <mutex>
#include <new>

#include "brov/Alloc.h"
#include "brov/CaseTables.h"
#include "brov/FormatString.h"
#include "brov/KernelExit.h"
#include "brov/PString.h"

namespace Brov {

namespace {

using Node = PStringCache::Node;

// A node block holds the header, the text, its terminator and at least one spare byte,
// rounded up to 16 bytes; the capacity is everything after the header.
constexpr size_t BlockSizeFor(size_t length) { return (sizeof(Node) + length + 2 + 15) & ~size_t{15}; }
constexpr size_t CapacityFor(size_t length) { return BlockSizeFor(length) - sizeof(Node); }

// Lengths are 32-bit; longer texts cannot be interned.
constexpr size_t kMaxLength = 0xFFFFFF00u;

class TableLock {
 public:
  explicit TableLock(PStringCache* table) : table_(table) { table_->Lock(); }
  ~TableLock() { table_->Unlock(); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

 private:
  PStringCache* table_;
};

std::once_flag gStartOnce;

}  // namespace

PStringCache* PString::cache = nullptr;

namespace {
// A count-prefixed bucket array from Brov::Alloc, all buckets empty; null without memory.
PStringCache::Bucket* NewBuckets(unsigned count) {
  void* block = Alloc::New(16 + size_t{count} * sizeof(PStringCache::Bucket));
  if (!block) return nullptr;
  *static_cast<uint32_t*>(block) = count;
  auto* buckets = reinterpret_cast<PStringCache::Bucket*>(static_cast<char*>(block) + 16);
  for (unsigned i = 0; i < count; ++i) buckets[i] = PStringCache::Bucket{nullptr, nullptr, 0};
  return buckets;
}
}  // namespace

PStringCache::PStringCache(unsigned buckets) : bucketCount_(1) {
  while (bucketCount_ < buckets && bucketCount_ < (1u << 31)) bucketCount_ *= 2;
  buckets_ = NewBuckets(bucketCount_);
  if (!buckets_) throw std::bad_alloc();
}

PStringCache::~PStringCache() {
  for (unsigned i = 0; i < bucketCount_; ++i) {
    for (Node* n = buckets_[i].head; n;) {
      Node* next = n->next;
      Alloc::Delete(n);
      n = next;
    }
  }
  Alloc::Delete(reinterpret_cast<char*>(buckets_) - 16);
}

PStringCache* PStringCache::Startup() {
  std::call_once(gStartOnce, [] {
    PString::cache = new PStringCache(kProcessBuckets);
    AtKernelExit(&PStringCache::DestroyAtExit);
  });
  return PString::cache;
}

void PStringCache::DestroyAtExit() {
  PStringCache* table = PString::cache;
  PString::cache = nullptr;
  delete table;
}

uint32_t PStringCache::Hash(const unsigned char* text, unsigned int n) {
  if (!text) return 0;
  // Eight bytes at a time, each word mixed in by a multiply; the tail bytes make a last word.
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  uint64_t h = 0x243F6A8885A308D3ull ^ (uint64_t{n} * kMul);
  unsigned int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, text + i, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 32;
  }
  uint64_t tail = 0;
  for (unsigned int k = 0; i + k < n; ++k) tail |= uint64_t{text[i + k]} << (8 * k);
  h = (h ^ tail) * kMul;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return static_cast<uint32_t>(h);
}

PStringCache::Node* PStringCache::Lookup(const char* text, uint32_t length, uint32_t hash) {
  Bucket& b = buckets_[hash & (bucketCount_ - 1)];
  for (Node* n = b.head; n; n = n->next) {
    if (n->hash == hash && n->length == length && std::memcmp(n->Text(), text, length) == 0) return n;
  }
  return nullptr;
}

// Under the lock: doubles the bucket array and moves every node to its new bucket. When no
// memory can be had the table keeps its size (look-ups only get slower).
void PStringCache::Grow() {
  if (bucketCount_ >= (1u << 31)) return;
  const unsigned count = bucketCount_ * 2;
  Bucket* grown = NewBuckets(count);
  if (!grown) return;
  for (unsigned i = 0; i < bucketCount_; ++i) {
    for (Node* n = buckets_[i].head; n;) {
      Node* next = n->next;
      Bucket& b = grown[n->hash & (count - 1)];
      n->prev = b.tail;
      n->next = nullptr;
      if (b.tail)
        b.tail->next = n;
      else
        b.head = n;
      b.tail = n;
      ++b.count;
      n = next;
    }
  }
  Alloc::Delete(reinterpret_cast<char*>(buckets_) - 16);
  buckets_ = grown;
  bucketCount_ = count;
}

void PStringCache::LinkAtHead(Node* node, uint32_t hash) {
  node->hash = hash;
  if (nodeCount_ >= bucketCount_) Grow();
  ++nodeCount_;
  Bucket& b = buckets_[hash & (bucketCount_ - 1)];
  node->prev = nullptr;
  node->next = b.head;
  if (b.head)
    b.head->prev = node;
  else
    b.tail = node;
  b.head = node;
  ++b.count;
}

void PStringCache::Unlink(Node* node) {
  Bucket& b = buckets_[node->hash & (bucketCount_ - 1)];
  --nodeCount_;
  if (node->prev)
    node->prev->next = node->next;
  else
    b.head = node->next;
  if (node->next)
    node->next->prev = node->prev;
  else
    b.tail = node->prev;
  node->next = node->prev = nullptr;
  --b.count;
}

PStringCache::Node* PStringCache::NewNode(uint32_t length) {
  auto* n = static_cast<Node*>(Alloc::New(BlockSizeFor(length)));
  if (!n) return nullptr;
  n->next = n->prev = nullptr;
  n->length = 0;
  n->capacity = static_cast<uint32_t>(CapacityFor(length));
  n->refs.store(1, std::memory_order_relaxed);
  n->hash = 0;
  n->Text()[0] = 0;
  return n;
}

PStringCache::Node* PStringCache::Intern(const char* text, uint32_t length) {
  const uint32_t hash = Hash(reinterpret_cast<const unsigned char*>(text), length);
  TableLock guard(this);
  if (Node* n = Lookup(text, length, hash)) {
    n->refs.fetch_add(1, std::memory_order_relaxed);  // a node at count 0 comes back to life
    return n;
  }
  Node* n = NewNode(length);
  if (!n) return nullptr;
  std::memcpy(n->Text(), text, length);
  n->Text()[length] = 0;
  n->length = length;
  LinkAtHead(n, hash);
  return n;
}

PStringCache::Node* PStringCache::Create(const unsigned char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(reinterpret_cast<const char*>(text));
  if (n > kMaxLength) return nullptr;
  return Intern(reinterpret_cast<const char*>(text), static_cast<uint32_t>(n));
}

PStringCache::Node* PStringCache::Create(const unsigned char* text, unsigned int n) {
  if (!text || n > kMaxLength) return nullptr;
  return Intern(reinterpret_cast<const char*>(text), n);
}

PStringCache::Node* PStringCache::InsertN(const unsigned char* text, int n) {
  if (!text) return nullptr;
  const char* t = reinterpret_cast<const char*>(text);
  const size_t length = n < 0 ? std::strlen(t) : strnlen(t, static_cast<size_t>(n));
  if (length > kMaxLength) return nullptr;
  return Intern(t, static_cast<uint32_t>(length));
}

void PStringCache::Destroy(Node* node) {
  if (!node) return;
  // The node stays in the table even at count 0, and a count never goes below 0.
  uint32_t refs = node->refs.load(std::memory_order_relaxed);
  while (refs > 0 && !node->refs.compare_exchange_weak(refs, refs - 1, std::memory_order_release,
                                                        std::memory_order_relaxed)) {
  }
}

void PStringCache::AddRef(Node* node) {
  if (node) node->refs.fetch_add(1, std::memory_order_relaxed);
}

// Under the lock. A working node for the new length: the caller's node itself, taken out of
// its bucket, when nobody else holds it and it has room; otherwise a fresh copy, and the
// caller's reference to the old node is dropped. Null when no memory could be had (the
// caller's reference is then untouched).
PStringCache::Node* PStringCache::PrepareEdit(Node* node, uint32_t newLength, bool mayEditInPlace) {
  // A count below 2 means the caller's handle is the only one: no other thread can reach the
  // node but through the table, whose lock is held.
  if (mayEditInPlace && node->refs.load(std::memory_order_acquire) < 2 && node->capacity >= CapacityFor(newLength)) {
    Unlink(node);
    node->refs.store(1, std::memory_order_relaxed);
    return node;
  }
  Node* work = NewNode(newLength);
  if (!work) return nullptr;
  std::memcpy(work->Text(), node->Text(), node->length + 1);
  work->length = node->length;
  Destroy(node);
  return work;
}

// Under the lock: the node of the working node's text, the working node itself when the text
// is new.
PStringCache::Node* PStringCache::Reintern(Node* work) {
  const uint32_t hash = Hash(reinterpret_cast<const unsigned char*>(work->Text()), work->length);
  if (Node* existing = Lookup(work->Text(), work->length, hash)) {
    existing->refs.fetch_add(1, std::memory_order_relaxed);
    Alloc::Delete(work);
    return existing;
  }
  LinkAtHead(work, hash);
  return work;
}

PStringCache::Node* PStringCache::Ins(Node* node, const unsigned char* text, unsigned int pos) {
  if (!node) return Create(text);
  if (!text || !*text) return node;
  TableLock guard(this);
  if (pos > node->length) return node;
  const size_t insLength = std::strlen(reinterpret_cast<const char*>(text));
  if (insLength > kMaxLength - node->length) return node;
  const auto newLength = static_cast<uint32_t>(node->length + insLength);
  // Inserting a node's own text must not edit the bytes being read.
  const char* nodeText = node->Text();
  const auto* t = reinterpret_cast<const char*>(text);
  const auto at = reinterpret_cast<uintptr_t>(t);
  const bool ownText = at >= reinterpret_cast<uintptr_t>(nodeText) && at <= reinterpret_cast<uintptr_t>(nodeText) + node->capacity;
  Node* work = PrepareEdit(node, newLength, !ownText);
  if (!work) return node;
  char* w = work->Text();
  std::memmove(w + pos + insLength, w + pos, work->length - pos + 1);
  std::memcpy(w + pos, t, insLength);
  work->length = newLength;
  return Reintern(work);
}

PStringCache::Node* PStringCache::Del(Node* node, unsigned int pos, unsigned int count) {
  if (!node || count == 0) return node;
  TableLock guard(this);
  if (pos >= node->length) return node;
  if (count > node->length - pos) count = node->length - pos;
  const uint32_t newLength = node->length - count;
  Node* work = PrepareEdit(node, newLength, true);
  if (!work) return node;
  char* w = work->Text();
  std::memmove(w + pos, w + pos + count, work->length - pos - count + 1);
  work->length = newLength;
  return Reintern(work);
}

PStringCache::Node* PStringCache::ToLower(Node* node) {
  if (!node || node->length == 0) return node;
  TableLock guard(this);
  Node* work = PrepareEdit(node, node->length, true);
  if (!work) return node;
  ToLowerText(work->Text(), work->length);
  return Reintern(work);
}

PStringCache::Node* PStringCache::ToUpper(Node* node) {
  if (!node || node->length == 0) return node;
  TableLock guard(this);
  Node* work = PrepareEdit(node, node->length, true);
  if (!work) return node;
  ToUpperText(work->Text(), work->length);
  return Reintern(work);
}

int PStringCache::Find(Node* node, unsigned int c, unsigned int start) {
  if (!node || node->length == 0 || start >= node->length) return -1;
  const void* hit = std::memchr(node->Text() + start, static_cast<unsigned char>(c), node->length - start);
  return hit ? static_cast<int>(static_cast<const char*>(hit) - node->Text()) : -1;
}

int PStringCache::Find(Node* node, const unsigned char* sub, unsigned int start) {
  if (!node || node->length == 0 || !sub || start > node->length) return -1;
  const size_t subLength = std::strlen(reinterpret_cast<const char*>(sub));
  const void* hit = memmem(node->Text() + start, node->length - start, sub, subLength);
  return hit ? static_cast<int>(static_cast<const char*>(hit) - node->Text()) : -1;
}

int PStringCache::CopyText(Node* node, char* buffer, int size) {
  if (!buffer || size == 0) return 0;
  if (!node || size == 1) {
    buffer[0] = 0;
    return 0;
  }
  uint32_t n = node->length;
  if (size > 0 && n > static_cast<uint32_t>(size - 1)) n = static_cast<uint32_t>(size - 1);
  std::memcpy(buffer, node->Text(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

PStringCache::Node* PStringCache::Format(Node* node, const char* format, va_list args) {
  Destroy(node);
  FormatBuffer text(format, args);
  if (text.Length() == 0) return nullptr;
  return Intern(text.Text(), text.Length());
}

namespace {
// The kernel creates the string table before any engine static that holds a name.
struct StringTableStart {
  StringTableStart() { PStringCache::Startup(); }
};
StringTableStart gStringTableStart __attribute__((init_priority(101)));
}  // namespace

}  // namespace Brov
