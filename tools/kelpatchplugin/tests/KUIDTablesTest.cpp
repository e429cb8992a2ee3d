// The plug-in's KUID tables against KUIDs chosen to share a bucket of a table that hashes a
// KUID by a fixed function: its raw bits (the standard library's hash of a 64-bit number) or the
// index's own mix.
#include <gtest/gtest.h>

#include <algorithm>

#include "IndexFileGenerator.h"
#include "KUIDTables.h"

namespace {

template <class Table>
size_t LargestBucket(const Table& table) {
  size_t largest = 0;
  for (size_t b = 0; b < table.bucket_count(); ++b) largest = std::max(largest, table.bucket_size(b));
  return largest;
}

TEST(KUIDTables, ChosenKUIDsSpreadOverTheBuckets) {
  constexpr size_t kCount = 100000;
  // A table that grows as it goes (the records a patch puts in, the KUIDs a patch file lists).
  kelpatch::KUIDMap<size_t> grown;
  kelpatch::KUIDSet set;
  for (const KUID& kuid : fixtures::CollidingKUIDs(kCount, false)) {
    grown.emplace(kuid, grown.size());
    set.insert(kuid);
  }
  // One reserved ahead (an index's records by KUID).
  kelpatch::KUIDMap<size_t> reserved;
  reserved.reserve(kCount);
  for (const KUID& kuid : fixtures::CollidingKUIDs(kCount, true)) reserved.emplace(kuid, reserved.size());
  ASSERT_EQ(grown.size(), kCount);
  ASSERT_EQ(set.size(), kCount);
  ASSERT_EQ(reserved.size(), kCount);
  // Spread at random, 100 000 keys over at least as many buckets leave none with more than a
  // handful; hashed by their bits, one bucket holds them all.
  EXPECT_LE(LargestBucket(grown), 16u);
  EXPECT_LE(LargestBucket(set), 16u);
  EXPECT_LE(LargestBucket(reserved), 16u);
}

// KUIDs chosen against the index's own fixed mix: each set's KUIDMix falls in one bucket of the
// size the table has once they are all in, grown one by one as a patch file's are or reserved as
// an index's are. Keyed, they spread as random ones do.
TEST(KUIDTables, KUIDsChosenAgainstTheIndexMixSpreadOverTheBuckets) {
  constexpr size_t kCount = 3000;
  for (const bool reserved : {false, true}) {
    SCOPED_TRACE(reserved ? "reserved" : "grown");
    const size_t bucketCount = fixtures::StdTableBucketCount(kCount, reserved);
    kelpatch::KUIDMap<size_t> map;
    kelpatch::KUIDSet set;
    if (reserved) {
      map.reserve(kCount);
      set.reserve(kCount);
    }
    for (const KUID& kuid : fixtures::MixBucketKUIDs(kCount, bucketCount)) {
      map.emplace(kuid, map.size());
      set.insert(kuid);
    }
    ASSERT_EQ(map.size(), kCount);
    ASSERT_EQ(set.size(), kCount);
    ASSERT_EQ(map.bucket_count(), bucketCount);
    ASSERT_EQ(set.bucket_count(), bucketCount);
    EXPECT_LE(LargestBucket(map), 16u);
    EXPECT_LE(LargestBucket(set), 16u);
  }
}

}  // namespace
