#pragma once
// Hash table of entries (pointers to records that carry their key). Each bucket is a chunked list
// of 13 entries; the table keeps its bucket count until its owner calls Rehash.
// The key policy gives the key of an entry, the hash of a key and key equality:
//   struct Policy { using Key = ...; static Key KeyOf(const Entry&);
//                   static uint32_t Hash(const Key&); static bool Equal(const Key&, const Key&); };
#include <cstdint>
#include <new>

#include "brov/base/DebugAlloc.h"
#include "brov/base/FastDynamicArray.h"

namespace Brov {

class PString;

template <class Entry, class KeyPolicy>
class HashTable {
 public:
  using Key = typename KeyPolicy::Key;
  using Bucket = FastDynamicArray<Entry, 13>;
  using Position = typename Bucket::Iterator;

  // {table, bucket index, position in that bucket}. The end is any iterator whose position is
  // the end.
  class Iterator {
   public:
    Iterator() : table(nullptr), bucket(0), position() {}
    Iterator(HashTable* table, uint32_t bucket, Position position)
        : table(table), bucket(bucket), position(position) {}

    // Steps to the next entry in table order: bucket by bucket, within a bucket in list order.
    Iterator& Next() {
      ++position;
      while (!position.item) {
        if (++bucket >= table->bucketCount) {
          bucket = 0;
          break;
        }
        position = table->buckets[bucket].Begin();
      }
      return *this;
    }
    Iterator& operator++() { return Next(); }
    Iterator operator++(int) {
      Iterator before = *this;
      Next();
      return before;
    }

    // The first entry of bucket n or of the first non-empty bucket after it; the end when there
    // is none.
    Iterator& Seek(uint32_t n) {
      bucket = n;
      position = table->buckets[n].Begin();
      while (!position.item && bucket < table->bucketCount - 1) position = table->buckets[++bucket].Begin();
      if (!position.item) bucket = 0;
      return *this;
    }

    bool operator==(const Iterator& other) const { return position == other.position; }
    Entry& operator*() const { return *position; }
    Entry* operator->() const { return &*position; }

    uint32_t GetBucket() const { return bucket; }
    const Position& GetPosition() const { return position; }

   private:
    friend class HashTable;
    HashTable* table;
    uint32_t bucket;
    Position position;
  };

  // A table of bucketCount empty buckets (at least one).
  explicit HashTable(uint32_t bucketCount) : buckets(nullptr), count(0), bucketCount(bucketCount ? bucketCount : 1) {
    buckets = static_cast<Bucket*>(BROV_NEW(sizeof(Bucket) * this->bucketCount));
    for (uint32_t i = 0; i < this->bucketCount; ++i) ::new (static_cast<void*>(buckets + i)) Bucket();
  }
  HashTable(const HashTable&) = delete;
  HashTable& operator=(const HashTable&) = delete;
  // Frees every bucket's chunks; the records are not deleted.
  ~HashTable() {
    for (uint32_t i = 0; i < bucketCount; ++i) buckets[i].~Bucket();
    BROV_DELETE(buckets);
  }

  uint32_t Count() const { return count; }
  uint32_t BucketCount() const { return bucketCount; }
  uint32_t BucketOf(const Key& key) const { return KeyPolicy::Hash(key) % bucketCount; }

  // Appends the entry to its key's bucket.
  Iterator Insert(const Entry& entry) {
    const uint32_t b = BucketOf(KeyPolicy::KeyOf(entry));
    ++count;
    buckets[b].Add(entry);
    return Iterator(this, b, buckets[b].Last());
  }

  // Inserts the entry before the first entry of its bucket with an equal key, so that equal keys
  // stay together; appends when there is none.
  Iterator InsertGrouped(const Entry& entry) {
    const Key key = KeyPolicy::KeyOf(entry);
    const uint32_t b = BucketOf(key);
    ++count;
    Bucket& list = buckets[b];
    for (Position it = list.Begin(); it.item; ++it)
      if (KeyPolicy::Equal(KeyPolicy::KeyOf(*it.item), key)) return Iterator(this, b, list.Insert(it, entry));
    list.Add(entry);
    return Iterator(this, b, list.Last());
  }

  // The first entry of the key's bucket with an equal key, or the end.
  Iterator Find(const Key& key) {
    const uint32_t b = BucketOf(key);
    for (Position it = buckets[b].Begin(); it.item; ++it)
      if (KeyPolicy::Equal(KeyPolicy::KeyOf(*it.item), key)) return Iterator(this, b, it);
    return End();
  }

  // Removes the entry at the iterator; answers the next entry in table order or the end.
  Iterator Remove(Iterator at) {
    if (!at.position.item) return at;
    --count;
    Position next = buckets[at.bucket].Remove(at.position);
    if (next.item) return Iterator(this, at.bucket, next);
    if (at.bucket < bucketCount - 1) return Iterator(this, 0, Position()).Seek(at.bucket + 1);
    return End();
  }

  // Removes an entry found in its key's bucket; true when it was there.
  bool Remove(const Entry& entry) {
    Bucket& list = buckets[BucketOf(KeyPolicy::KeyOf(entry))];
    for (Position it = list.Begin(); it.item; ++it) {
      if (*it.item == entry) {
        list.Remove(it);
        --count;
        return true;
      }
    }
    return false;
  }

  // Spreads the entries over a new number of buckets (at least one). Entries are moved in table
  // order, so entries of equal keys stay together and in their order.
  void Rehash(uint32_t newBucketCount) {
    if (!newBucketCount) newBucketCount = 1;
    Bucket* moved = static_cast<Bucket*>(BROV_NEW(sizeof(Bucket) * newBucketCount));
    for (uint32_t i = 0; i < newBucketCount; ++i) ::new (static_cast<void*>(moved + i)) Bucket();
    for (uint32_t b = 0; b < bucketCount; ++b) {
      for (Position it = buckets[b].Begin(); it.item; ++it)
        moved[KeyPolicy::Hash(KeyPolicy::KeyOf(*it.item)) % newBucketCount].Add(*it.item);
      buckets[b].~Bucket();
    }
    BROV_DELETE(buckets);
    buckets = moved;
    bucketCount = newBucketCount;
  }

  // Empties every bucket; the bucket array stays and the records are not deleted.
  void Clear() {
    for (uint32_t i = 0; i < bucketCount; ++i) buckets[i].Clear();
    count = 0;
  }

  // Deletes the record of every entry once (table order, null entries skipped), then clears.
  void DeleteAll() {
    for (Iterator it = Begin(); it.position.item; ++it) delete *it.position.item;
    Clear();
  }

  Iterator Begin() { return Iterator(this, 0, Position()).Seek(0); }
  Iterator End() { return Iterator(this, 0, Position()); }

 private:
  Bucket* buckets;
  uint32_t count;
  uint32_t bucketCount;
};

// Key policy: a 32-bit identifier field of the record; its hash is the value itself.
template <class Record, uint32_t Record::*Field>
struct IdentifierKey {
  using Key = uint32_t;
  static Key KeyOf(const Record* record) { return record->*Field; }
  static uint32_t Hash(Key key) { return key; }
  static bool Equal(Key a, Key b) { return a == b; }
};

// Key policy: the first two 32-bit words of the record; its hash is their XOR.
template <class Record, uint32_t Record::*First, uint32_t Record::*Second>
struct TwoWordKey {
  struct Key {
    uint32_t first;
    uint32_t second;
  };
  static Key KeyOf(const Record* record) { return Key{record->*First, record->*Second}; }
  static uint32_t Hash(const Key& key) { return key.first ^ key.second; }
  static bool Equal(const Key& a, const Key& b) { return a.first == b.first && a.second == b.second; }
};

// Key policy: the record's interned name, compared as the identity of its string-table node; its
// hash is the node's address folded to 32 bits (high word XOR low word).
template <class Record, PString Record::*Field>
struct NameKey {
  using Key = const void*;
  static Key KeyOf(const Record* record) { return (record->*Field).GetNode(); }
  static uint32_t Hash(Key key) {
    const uint64_t address = reinterpret_cast<uintptr_t>(key);
    return static_cast<uint32_t>(address >> 32) ^ static_cast<uint32_t>(address);
  }
  static bool Equal(Key a, Key b) { return a == b; }
};

}  // namespace Brov
