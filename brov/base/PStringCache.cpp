#include "brov/base/PStringCache.h"

#include <cstring>
#include <mutex>
#include <new>

#include "brov/base/Alloc.h"
#include "brov/base/Assert.h"
#include "brov/base/CaseTables.h"
#include "brov/base/FormatString.h"
#include "brov/base/KernelExit.h"
#include "brov/base/KeyedHash.h"
#include "brov/base/LargeBlock.h"
#include "brov/base/PString.h"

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
// A slot array, all slots free (zero); null without memory.
PStringCache::Slot* NewSlots(unsigned count) {
  return static_cast<PStringCache::Slot*>(LargeBlock::New(size_t{count} * sizeof(PStringCache::Slot)));
}

void DeleteSlots(PStringCache::Slot* slots, unsigned count) { LargeBlock::Delete(slots, size_t{count} * sizeof(PStringCache::Slot)); }

unsigned ShiftFor(unsigned count) {
  unsigned bits = 0;
  while ((1u << bits) < count) ++bits;
  return 32 - bits;
}
}  // namespace

PStringCache::PStringCache(unsigned slots) : slotCount_(2) {
  while (slotCount_ < slots && slotCount_ < (1u << 31)) slotCount_ *= 2;
  shift_ = ShiftFor(slotCount_);
  slots_ = NewSlots(slotCount_);
  if (!slots_) throw std::bad_alloc();
}

PStringCache::~PStringCache() {
  for (unsigned i = 0; i < slotCount_; ++i) Alloc::Delete(slots_[i].node);
  DeleteSlots(slots_, slotCount_);
}

PStringCache* PStringCache::Startup() {
  std::call_once(gStartOnce, [] {
    PString::cache = new PStringCache(kProcessSlots);
    AtKernelExit(&PStringCache::DestroyAtExit);
  });
  return PString::cache;
}

void PStringCache::DestroyAtExit() {
  PStringCache* table = PString::cache;
  PString::cache = nullptr;
  delete table;
}


// The engine's keyed hash of the bytes: every name a file holds is interned, so a fixed hash
// would let a file's author choose names that all share one run of slots.
uint32_t PStringCache::Hash(const unsigned char* text, unsigned int n) {
  if (!text) return 0;
  return static_cast<uint32_t>(KeyedHash::Bytes(text, n));
}

PStringCache::Node* PStringCache::Lookup(const char* text, uint32_t length, uint32_t hash) {
  const unsigned mask = slotCount_ - 1;
  for (unsigned i = HomeOf(hash);; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (!slot.node) return nullptr;
    if (slot.hash == hash) {
      Node* n = slot.node;
      if (n->length == length && std::memcmp(n->Text(), text, length) == 0) return n;
    }
  }
}

// Puts node in the first free slot from its home on (the table has a free slot).
void PStringCache::Place(Slot* slots, unsigned mask, unsigned shift, Node* node, uint32_t hash) {
  unsigned i = shift >= 32 ? 0 : hash >> shift;
  while (slots[i].node) i = (i + 1) & mask;
  slots[i] = Slot{node, hash};
}

// Under the lock: doubles the slot array and moves every node over. The slots are in hash
// order, so the new array is written front to back. When no memory can be had the table keeps
// its size and fills further (look-ups only get slower; a full table refuses new texts).
void PStringCache::Grow() {
  if (slotCount_ >= (1u << 31)) return;
  const unsigned count = slotCount_ * 2;
  Slot* grown = NewSlots(count);
  if (!grown) return;
  const unsigned shift = ShiftFor(count);
  for (unsigned i = 0; i < slotCount_; ++i) {
    if (slots_[i].node) Place(grown, count - 1, shift, slots_[i].node, slots_[i].hash);
  }
  DeleteSlots(slots_, slotCount_);
  slots_ = grown;
  slotCount_ = count;
  shift_ = shift;
}

// Under the lock: false when the table is full and cannot grow.
bool PStringCache::Link(Node* node, uint32_t hash) {
  node->hash = hash;
  if ((nodeCount_ + 1) * 4 > size_t{slotCount_} * 3) Grow();
  if (nodeCount_ + 1 >= slotCount_) return false;
  ++nodeCount_;
  Place(slots_, slotCount_ - 1, shift_, node, hash);
  return true;
}

// Under the lock: takes node's slot out, moving up later slots of its run that would no
// longer be reached from their homes.
void PStringCache::Unlink(Node* node) {
  const unsigned mask = slotCount_ - 1;
  unsigned hole = HomeOf(node->hash);
  while (slots_[hole].node != node) {
    if (!slots_[hole].node) return;  // not in the table
    hole = (hole + 1) & mask;
  }
  --nodeCount_;
  for (unsigned i = (hole + 1) & mask; slots_[i].node; i = (i + 1) & mask) {
    const unsigned home = HomeOf(slots_[i].hash);
    // The slot may move into the hole when its home does not lie in (hole, i].
    const bool between = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
    if (!between) {
      slots_[hole] = slots_[i];
      hole = i;
    }
  }
  slots_[hole] = Slot{nullptr, 0};
}

PStringCache::Node* PStringCache::NewNode(uint32_t length) {
  auto* n = static_cast<Node*>(Alloc::New(BlockSizeFor(length)));
  if (!n) return nullptr;
  n->length = 0;
  n->capacity = static_cast<uint32_t>(CapacityFor(length));
  n->refs.store(1, std::memory_order_relaxed);
  n->hash = 0;
  n->Text()[0] = 0;
  return n;
}

// Under the lock. Inline: Create's path takes no further call for it.
inline PStringCache::Node* PStringCache::InternHashed(const char* text, uint32_t length, uint32_t hash) {
  if (Node* n = Lookup(text, length, hash)) {
    n->refs.fetch_add(1, std::memory_order_relaxed);  // a node at count 0 comes back to life
    return n;
  }
  Node* n = NewNode(length);
  if (!n) return nullptr;
  std::memcpy(n->Text(), text, length);
  n->Text()[length] = 0;
  n->length = length;
  if (!Link(n, hash)) {
    Alloc::Delete(n);
    return nullptr;
  }
  return n;
}

PStringCache::Node* PStringCache::Intern(const char* text, uint32_t length) {
  const uint32_t hash = Hash(reinterpret_cast<const unsigned char*>(text), length);
  TableLock guard(this);
  return InternHashed(text, length, hash);
}

void PStringCache::CreateBatch(Request* requests, size_t count) {
  TableLock guard(this);
  const unsigned mask = slotCount_ - 1;
  for (size_t i = 0; i < count; ++i) __builtin_prefetch(&slots_[HomeOf(requests[i].hash)]);
  // The first slot of each text's run with its hash names the node the look-up will compare.
  for (size_t i = 0; i < count; ++i) {
    const uint32_t hash = requests[i].hash;
    for (unsigned s = HomeOf(hash);; s = (s + 1) & mask) {
      const Slot& slot = slots_[s];
      if (!slot.node) break;
      if (slot.hash == hash) {
        __builtin_prefetch(slot.node, 1);
        break;
      }
    }
  }
  for (size_t i = 0; i < count; ++i) {
    Request& r = requests[i];
    BROV_ASSERT(!r.text || r.hash == Hash(reinterpret_cast<const unsigned char*>(r.text), r.length),
                "PStringCache::CreateBatch> the hash is not the text's");
    r.node = r.text && r.length <= kMaxLength ? InternHashed(r.text, r.length, r.hash) : nullptr;
  }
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
  if (!Link(work, hash)) {
    // No room for the edited text: the caller keeps nothing rather than a node outside the
    // table (which could never be found again).
    Alloc::Delete(work);
    return nullptr;
  }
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
