#pragma once
// The process-wide table of interned texts behind Brov::PString.
//
// Equal texts share one node. A node stays in the table for the table's life, also at
// reference count 0: a text interned again gets its old node back. Every table operation runs
// under one re-entrant lock; reference counts are atomic and change without it. The table is
// one array of slots (open addressing, linear probing), each holding a node and its text's
// hash, so a look-up reads a run of adjacent slots and touches only the node whose hash
// matches: one memory miss for the slots, one for the node found. The array doubles as texts
// come in (at most three nodes for four slots), over a keyed hash of the whole text, so a look-up
// costs the same in a table of a thousand names as of millions. A slot's home is the top bits
// of the hash, which keeps the slots in hash order: doubling the array moves them in one
// forward sweep.
//
// A node passed to an operation is a reference the caller gives up; a node returned is a
// reference the caller now owns.
#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "brov/base/SyncObject.h"

namespace Brov {

class PStringCache {
 public:
  struct Node {
    uint32_t length;    // bytes of text, terminator excluded
    uint32_t capacity;  // bytes available for text and terminator
    std::atomic<uint32_t> refs;
    uint32_t hash;  // Hash() of the text
    char* Text() { return reinterpret_cast<char*>(this + 1); }
    const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
  };
  struct Slot {
    Node* node;  // null: the slot is free
    uint32_t hash;
  };

  // The process's table starts with this many slots (a power of two) and grows.
  static constexpr unsigned kProcessSlots = 1024;

  // A table of at least the given number of slots (rounded up to a power of two).
  explicit PStringCache(unsigned slots);
  ~PStringCache();
  PStringCache(const PStringCache&) = delete;
  PStringCache& operator=(const PStringCache&) = delete;

  Node* Create(const unsigned char* text);
  Node* Create(const unsigned char* text, unsigned int n);
  Node* InsertN(const unsigned char* text, int n);

  // One text of a batch: its bytes, its length and Hash() of them in; its node (a reference the
  // caller now owns; null when the text could not be interned) out.
  struct Request {
    const char* text;
    uint32_t length;
    uint32_t hash;
    Node* node;
  };
  // Interns the texts of a batch in order, as Create would one by one, under one lock. The
  // slots of all of them are fetched before any is compared, then the nodes they point to, so
  // in a table far larger than the caches the memory misses of the batch overlap instead of
  // adding up (a reader that meets many new names one after another gains most).
  void CreateBatch(Request* requests, size_t count);
  void Destroy(Node* node);
  // Adds one reference to node (null is ignored).
  void AddRef(Node* node);

  Node* Ins(Node* node, const unsigned char* text, unsigned int pos);
  Node* Del(Node* node, unsigned int pos, unsigned int count);
  Node* ToLower(Node* node);
  Node* ToUpper(Node* node);

  int Find(Node* node, unsigned int c, unsigned int start);
  int Find(Node* node, const unsigned char* sub, unsigned int start);
  int CopyText(Node* node, char* buffer, int size);
  Node* Format(Node* node, const char* format, va_list args);

  void Lock() { lock_.Lock(); }
  void Unlock() { lock_.Unlock(); }

  // The hash of all n bytes, keyed per process (the low half of KeyedHash::Bytes): the texts
  // come from files, and their author must not be able to choose texts that share a run of
  // slots. A node's home slot is the hash's top bits. It differs from run to run, so nothing
  // it orders may be written.
  static uint32_t Hash(const unsigned char* text, unsigned int n);

  unsigned SlotCount() const { return slotCount_; }
  size_t NodeCount() const { return nodeCount_; }
  const Slot& GetSlot(unsigned index) const { return slots_[index]; }
  // The first slot a text of this hash is looked for in.
  unsigned HomeOf(uint32_t hash) const { return shift_ >= 32 ? 0 : hash >> shift_; }

  // Creates the process's table (once; never again after it has been destroyed) and
  // registers its destruction with the kernel's exit handlers. Answers Brov::PString::cache.
  static PStringCache* Startup();
  // The exit handler: destroys the process's table; afterwards Brov::PString::cache is null
  // and handle destructors do nothing.
  static void DestroyAtExit();

 private:
  Node* Lookup(const char* text, uint32_t length, uint32_t hash);
  Node* NewNode(uint32_t length);
  bool Link(Node* node, uint32_t hash);
  void Unlink(Node* node);
  void Place(Slot* slots, unsigned mask, unsigned shift, Node* node, uint32_t hash);
  Node* Intern(const char* text, uint32_t length);
  Node* InternHashed(const char* text, uint32_t length, uint32_t hash);
  Node* PrepareEdit(Node* node, uint32_t newLength, bool mayEditInPlace);
  Node* Reintern(Node* work);
  void Grow();

  unsigned slotCount_;  // a power of two
  unsigned shift_;      // 32 - log2(slotCount_)
  Slot* slots_;
  size_t nodeCount_ = 0;
  CriticalSection lock_;  // re-entrant
};

}  // namespace Brov
