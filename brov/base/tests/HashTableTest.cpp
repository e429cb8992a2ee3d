/*
 * Runs a bucketed hash table of record pointers through insertion, lookup, iteration, rehashing
 * and removal. The table takes a key policy as a type argument, which gives it a record's key, the
 * hash and the equality test; one policy is written here, the others come from the library. Bucket
 * counts and ids are chosen so that the buckets can be worked out by hand, and iteration, which
 * goes bucket by bucket, is compared with a fixed order.
 */
#include "brov/base/HashTable.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "TestItems.h"
#include "brov/base/DebugAlloc.h"
#include "brov/base/PString.h"

namespace {

// A three-field asset key with the asset index's hash.
struct Asset {
  int32_t user;
  int32_t content;
  int32_t version;
  int tag;
};

// Equal compares all three fields, since different keys can share a hash: user and version are
// both mixed in unshifted, so {1, 2, 0} and {0, 2, 1} both give 65.
struct AssetKey {
  struct Key {
    int32_t user, content, version;
  };
  static Key KeyOf(const Asset* a) { return {a->user, a->content, a->version}; }
  static uint32_t Hash(const Key& k) {
    return (static_cast<uint32_t>(k.content) << 5) ^ static_cast<uint32_t>(k.user) ^ static_cast<uint32_t>(k.version);
  }
  static bool Equal(const Key& a, const Key& b) {
    return a.user == b.user && a.content == b.content && a.version == b.version;
  }
};

struct Plugin {
  uint32_t id;
  uint32_t other;
};

using AssetTable = Brov::HashTable<Asset*, AssetKey>;
using IdTable = Brov::HashTable<Plugin*, Brov::IdentifierKey<Plugin, &Plugin::id>>;

std::vector<uint32_t> IdsInOrder(IdTable& table) {
  std::vector<uint32_t> ids;
  for (auto it = table.Begin(); it != table.End(); ++it) ids.push_back((*it)->id);
  return ids;
}

static_assert(!std::is_copy_constructible_v<AssetTable> && !std::is_copy_assignable_v<AssetTable>);

TEST(HashTable, AssetKeyHashAndBucket) {
  AssetTable table(97);
  EXPECT_EQ(table.Begin(), table.End());
  EXPECT_EQ(table.Count(), 0u);
  // 2 << 5 is 64, and 64 ^ 1 ^ 0 is 65. That is below 97, so the bucket has the same number.
  EXPECT_EQ(AssetKey::Hash({1, 2, 0}), 65u);
  EXPECT_EQ(table.BucketOf({1, 2, 0}), 65u);
  Asset a{1, 2, 0, 1};
  auto at = table.Insert(&a);
  EXPECT_EQ(at.GetBucket(), 65u);
  EXPECT_EQ(table.Find({1, 2, 0}), at);
  EXPECT_EQ(table.Find({1, 2, 1}), table.End());
  // Negative user ids hash as unsigned words.
  Asset null{-1, -1, 127, 2};
  // 0xFFFFFFE0 ^ 0xFFFFFFFF ^ 127 is 96, the last of the 97 buckets.
  table.Insert(&null);
  EXPECT_EQ(*table.Find({-1, -1, 127}), &null);
}

TEST(HashTable, InsertGroupedKeepsEqualKeysTogether) {
  AssetTable table(97);
  // For other, 64 ^ 226 is 162, and 162 % 97 is 65, the bucket of {1, 2, 0}.
  Asset first{1, 2, 0, 1}, other{226, 2, 0, 2}, second{1, 2, 0, 3};  // other shares the bucket
  ASSERT_EQ(table.BucketOf(AssetKey::KeyOf(&other)), table.BucketOf(AssetKey::KeyOf(&first)));
  table.InsertGrouped(&first);
  table.InsertGrouped(&other);
  auto at = table.InsertGrouped(&second);
  EXPECT_EQ(*at, &second);
  EXPECT_EQ(table.Count(), 3u);
  std::vector<int> order;
  for (auto it = table.Begin(); it != table.End(); ++it) order.push_back((*it)->tag);
  // A record with a new key goes behind the chain, one with a known key in front of its equals:
  // the tags run 1, then 1 2, then 3 1 2. Find stops at the first match, so it answers the newest
  // of the group.
  EXPECT_EQ(order, (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(*table.Find({1, 2, 0}), &second);
}

TEST(HashTable, RehashSpreadsEntriesAndKeepsEqualKeysInOrder) {
  IdTable table(2);
  Plugin a{4, 1}, b{7, 0}, c{4, 2}, d{10, 0}, e{3, 0};
  for (Plugin* p : {&a, &b, &c, &d}) table.InsertGrouped(p);
  table.Insert(&e);
  // With two buckets the even ids share bucket 0 and the odd ones bucket 1. c stands before a, as
  // its key was already there, and d follows them.
  EXPECT_EQ(IdsInOrder(table), (std::vector<uint32_t>{4, 4, 10, 7, 3}));
  table.Rehash(5);
  EXPECT_EQ(table.BucketCount(), 5u);
  EXPECT_EQ(table.Count(), 5u);
  // Buckets 0: 10; 2: 7; 3: 3; 4: 4, 4 (c before a, as grouped before).
  EXPECT_EQ(IdsInOrder(table), (std::vector<uint32_t>{10, 7, 3, 4, 4}));
  EXPECT_EQ((*table.Find(4))->other, 2u);
  EXPECT_EQ(*table.Find(3), &e);
  EXPECT_EQ(table.Find(8), table.End());
  // Removal by pointer takes out c alone and not the other record with id 4, so the next lookup
  // lands on a.
  EXPECT_TRUE(table.Remove(&c));
  EXPECT_EQ((*table.Find(4))->other, 1u);
}

TEST(HashTable, RemoveAnswersTheNextEntryInTableOrder) {
  IdTable table(10);
  // With ten buckets 3 and 13 share bucket 3, while 5 and 9 stand alone with empty buckets between
  // them.
  Plugin p3{3, 0}, p13{13, 0}, p5{5, 0}, p9{9, 0};
  for (Plugin* p : {&p3, &p13, &p5, &p9}) table.Insert(p);
  EXPECT_EQ(IdsInOrder(table), (std::vector<uint32_t>{3, 13, 5, 9}));
  // Within a bucket: the following entry.
  auto next = table.Remove(table.Find(3));
  EXPECT_EQ(*next, &p13);
  // The bucket's last entry: the first entry of the next non-empty bucket.
  next = table.Remove(next);
  EXPECT_EQ(*next, &p5);
  EXPECT_EQ(next.GetBucket(), 5u);
  // The last entry of the table: the end.
  EXPECT_EQ(table.Remove(table.Find(9)), table.End());
  EXPECT_EQ(table.Count(), 1u);
  // p9 has already left the table, so removing it again answers false and changes nothing.
  EXPECT_FALSE(table.Remove(&p9));
  EXPECT_TRUE(table.Remove(&p5));
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_EQ(table.Begin(), table.End());
}

TEST(HashTable, OnlyTheLastBucketFilled) {
  IdTable table(97);
  // Both ids fall in bucket 96, the last one. Begin has to pass 96 empty buckets, and a step or a
  // removal at the final entry has to stop at the end and not look for a further bucket.
  Plugin a{96, 0}, b{96 + 97, 0};
  table.Insert(&a);
  table.Insert(&b);
  EXPECT_EQ(IdsInOrder(table), (std::vector<uint32_t>{96, 193}));
  auto it = table.Begin();
  EXPECT_EQ(it.GetBucket(), 96u);
  it++;
  ++it;
  EXPECT_EQ(it, table.End());
  EXPECT_EQ(table.Remove(table.Find(193)), table.End());
  EXPECT_EQ(table.Find(5), table.End());
}

TEST(HashTable, ClearKeepsTheBuckets) {
  // Blocks that were live before the test are part of the baseline. A table adds one block,
  // already there while it is empty, and gives it back when the inner scope ends.
  const size_t blocks = Brov::DebugAlloc::Get().LiveBlocksIn("HashTable.h");
  {
    IdTable table(97);
    EXPECT_HEADER_BLOCKS("HashTable.h", blocks + 1);
    Plugin a{1, 0}, b{2, 0};
    table.Insert(&a);
    table.Insert(&b);
    table.Clear();
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.BucketCount(), 97u);
    EXPECT_EQ(table.Begin(), table.End());
    table.Insert(&b);
    EXPECT_EQ(IdsInOrder(table), (std::vector<uint32_t>{2}));
  }
  EXPECT_HEADER_BLOCKS("HashTable.h", blocks);
}

struct CountedRecord {
  static int& Deleted() {
    static int deleted = 0;
    return deleted;
  }
  uint32_t id;
  ~CountedRecord() { ++Deleted(); }
};

TEST(HashTable, DeleteAllDeletesEachRecordOnce) {
  Brov::HashTable<CountedRecord*, Brov::IdentifierKey<CountedRecord, &CountedRecord::id>> table(7);
  CountedRecord::Deleted() = 0;
  // Forty ids in seven buckets make chains of five or six records, so DeleteAll has to get through
  // whole chains and not just the first record of each.
  for (uint32_t i = 0; i < 40; ++i) table.Insert(new CountedRecord{i});
  table.DeleteAll();
  EXPECT_EQ(CountedRecord::Deleted(), 40);
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_EQ(table.Begin(), table.End());
}

TEST(HashTable, TwoWordKeyAndSeek) {
  using Table = Brov::HashTable<Plugin*, Brov::TwoWordKey<Plugin, &Plugin::id, &Plugin::other>>;
  Table table(97);
  // 5 ^ 3 and 3 ^ 5 are both 6, so a and b share a bucket and only the equality test tells them
  // apart. c lands in bucket 1, which the Seek below starts behind.
  Plugin a{5, 3}, b{3, 5}, c{5, 4};
  table.Insert(&a);
  table.Insert(&b);
  table.Insert(&c);
  EXPECT_EQ(table.BucketOf({5, 3}), 6u);
  EXPECT_EQ(*table.Find({3, 5}), &b);
  EXPECT_EQ(*table.Find({5, 3}), &a);
  EXPECT_EQ(table.Find({5, 5}), table.End());
  auto it = table.Begin();
  it.Seek(2);  // buckets 2 to 96: the first non-empty one is bucket 6
  EXPECT_EQ(it.GetBucket(), 6u);
  it.Seek(7);
  EXPECT_EQ(it, table.End());
}

struct NamedType {
  Brov::PString name;
  int id;
};

TEST(HashTable, NameKeyComparesInternedIdentity) {
  using Table = Brov::HashTable<NamedType*, Brov::NameKey<NamedType, &NamedType::name>>;
  Table table(97);
  NamedType a{"Mesh", 1}, b{"Light", 2};
  table.Insert(&a);
  table.Insert(&b);
  // Another handle of the same text finds the record; the hash folds the node's address.
  const Brov::PString lookup("Mesh");
  const uint64_t address = reinterpret_cast<uintptr_t>(lookup.GetNode());
  using Key = Brov::NameKey<NamedType, &NamedType::name>;
  // The hash is the upper half of the address xor the lower half. Addresses change from run to
  // run, so no bucket number can be expected here.
  EXPECT_EQ(Key::Hash(lookup.GetNode()), static_cast<uint32_t>(address >> 32) ^ static_cast<uint32_t>(address));
  ASSERT_NE(table.Find(lookup.GetNode()), table.End());
  EXPECT_EQ((*table.Find(lookup.GetNode()))->id, 1);
  // Interning keeps case, so "mesh" is another node than "Mesh" and finds nothing.
  EXPECT_EQ(table.Find(Brov::PString("mesh").GetNode()), table.End());
}

}  // namespace
