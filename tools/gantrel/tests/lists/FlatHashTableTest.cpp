// The flat hash table against a plain map, through random additions, changes and removals, with a
// hash that spreads keys and with one that files many keys on a few home slots near the array's
// end (long runs that wrap past it): a removal must leave every other key reachable and no key
// found that was taken out, through growth and through the table emptied and filled again.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "lists/FlatHashTable.h"

namespace {

using gantrel::FlatHashTable;

struct SpreadHash {
  size_t operator()(int key) const { return static_cast<size_t>(key) * 0x9E3779B97F4A7C15ull >> 7; }
};
// Every key's home is one of the last four slots of any table of 16 slots or more.
struct CrowdedHash {
  size_t operator()(int key) const { return static_cast<size_t>(-1 - (key & 3)); }
};

template <typename Hash>
void FollowAPlainMap(unsigned seed) {
  FlatHashTable<int, int, Hash> table;
  std::map<int, int> plain;
  std::mt19937 random(seed);
  for (int step = 0; step < 6000; ++step) {
    const int key = static_cast<int>(random() % 300);
    const unsigned what = random() % 10;
    if (what < 5) {
      const auto [value, added] = table.Emplace(key, step);
      const auto [at, plainAdded] = plain.emplace(key, step);
      ASSERT_EQ(added, plainAdded) << "step " << step;
      ASSERT_EQ(*value, at->second) << "step " << step;
    } else if (what < 6) {
      table[key] += 1;
      plain[key] += 1;
    } else if (what < 9) {
      ASSERT_EQ(table.Erase(key), plain.erase(key) == 1) << "step " << step;
    } else if (random() % 200 == 0) {
      table.Clear();
      plain.clear();
    }
    ASSERT_EQ(table.Size(), plain.size()) << "step " << step;
    if (step % 50 != 0) continue;
    for (int probe = 0; probe < 300; ++probe) {
      const int* found = table.Find(probe);
      const auto at = plain.find(probe);
      ASSERT_EQ(found != nullptr, at != plain.end()) << "key " << probe << " at step " << step;
      if (found) {
        ASSERT_EQ(*found, at->second) << "key " << probe << " at step " << step;
      }
    }
  }
}

TEST(FlatHashTable, FollowsAPlainMap) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    FollowAPlainMap<SpreadHash>(seed);
    FollowAPlainMap<CrowdedHash>(seed);
  }
}

TEST(FlatHashTable, EmptyAndReservedTablesFindNothing) {
  FlatHashTable<int, int, SpreadHash> table;
  EXPECT_EQ(table.Find(1), nullptr);
  EXPECT_FALSE(table.Erase(1));
  table.Reserve(1000);
  EXPECT_EQ(table.Find(1), nullptr);
  EXPECT_EQ(table.Size(), 0u);
  EXPECT_TRUE(table.Emplace(1, 5).second);
  table.Clear();
  EXPECT_FALSE(table.Contains(1));
}

}  // namespace
