#pragma once
// The process-wide table of interned texts behind Brov::PString.
//
// Equal texts share one node. A node stays in the table for the table's life, also at
// reference count 0: a text interned again gets its old node back. Every table operation runs
// under one re-entrant lock; reference counts are atomic and change without it. The bucket
// array grows by doubling as texts come in (about one node per bucket), over a hash of the
// whole text, so a look-up costs the same in a table of a thousand names as of millions.
//
// A node passed to an operation is a reference the caller gives up; a node returned is a
// reference the caller now owns.
#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "brov/SyncObject.h"

namespace Brov {

class PStringCache {
 public:
  struct Node {
    Node* next;  // in the same bucket
    Node* prev;
    uint32_t length;    // bytes of text, terminator excluded
    uint32_t capacity;  // bytes available for text and terminator
    std::atomic<uint32_t> refs;
    uint32_t hash;  // Hash() of the text, kept for growing the table and quick compares
    char* Text() { return reinterpret_cast<char*>(this + 1); }
    const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
  };
  struct Bucket {
    Node* head;
    Node* tail;
    uint32_t count;
  };

  // The process's table starts with this many buckets (a power of two) and grows.
  static constexpr unsigned kProcessBuckets = 1024;

  explicit PStringCache(unsigned buckets);
  ~PStringCache();
  PStringCache(const PStringCache&) = delete;
  PStringCache& operator=(const PStringCache&) = delete;

  Node* Create(const unsigned char* text);
  Node* Create(const unsigned char* text, unsigned int n);
  Node* InsertN(const unsigned char* text, int n);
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

  // The hash of all n bytes; a node's bucket is the hash masked by the bucket count.
  static uint32_t Hash(const unsigned char* text, unsigned int n);

  unsigned BucketCount() const { return bucketCount_; }
  const Bucket& GetBucket(unsigned index) const { return buckets_[index]; }

  // Creates the process's table (once; never again after it has been destroyed) and
  // registers its destruction with the kernel's exit handlers. Answers Brov::PString::cache.
  static PStringCache* Startup();
  // The exit handler: destroys the process's table; afterwards Brov::PString::cache is null
  // and handle destructors do nothing.
  static void DestroyAtExit();

 private:
  Node* Lookup(const char* text, uint32_t length, uint32_t hash);
  Node* NewNode(uint32_t length);
  void LinkAtHead(Node* node, uint32_t hash);
  void Unlink(Node* node);
  Node* Intern(const char* text, uint32_t length);
  Node* PrepareEdit(Node* node, uint32_t newLength, bool mayEditInPlace);
  Node* Reintern(Node* work);
  void Grow();

  unsigned bucketCount_;  // a power of two
  Bucket* buckets_;
  size_t nodeCount_ = 0;
  CriticalSection lock_;  // re-entrant
};

}  // namespace Brov
