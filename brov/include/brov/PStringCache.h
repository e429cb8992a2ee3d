#pragma once
// The process-wide table of interned texts behind Brov::PString.
//
// Equal texts share one node. A node stays in the table for the table's life, also at
// reference count 0: a text interned again gets its old node back. Every table operation and
// every change of a reference count runs under one re-entrant lock.
//
// A node passed to an operation is a reference the caller gives up; a node returned is a
// reference the caller now owns.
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
    uint32_t refs;
    uint32_t reserved;
    char* Text() { return reinterpret_cast<char*>(this + 1); }
    const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
  };
  struct Bucket {
    Node* head;
    Node* tail;
    uint32_t count;
  };

  static constexpr unsigned kProcessBuckets = 997;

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

  unsigned bucketCount_;
  Bucket* buckets_;
  CriticalSection lock_;  // re-entrant
};

}  // namespace Brov
