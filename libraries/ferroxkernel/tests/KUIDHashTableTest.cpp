/*
 * Runs the same random inserts and erasures on the hash table and on a std::map, then compares the
 * two over the whole key range. A second test pins down single cases: the null KUID, repeated
 * keys, Reserve and Clear.
 */
#include "values/KUIDHashTable.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>

namespace {

using Key = std::tuple<int32_t, int32_t, int32_t>;
Key KeyOf(const KUID& kuid) { return {kuid.userid, kuid.contentid, kuid.version}; }

TEST(KUIDHashTable, AgreesWithAMapThroughGrowthAndErasures) {
  // Few content ids and versions, so that erasures move KUIDs back along their runs often; the
  // table grows from its first size on the way.
  std::mt19937 rng(5);
  KUIDHashTable table;
  std::map<Key, uint32_t> model;
  for (uint32_t step = 0; step < 20000; ++step) {
    // Users -1 to 2, contents 0 to 1499 and versions 0 to 2 make 18000 possible keys, few enough
    // for 20000 steps to hit held keys often.
    const KUID kuid(static_cast<int32_t>(rng() % 4) - 1, static_cast<int32_t>(rng() % 1500), static_cast<int32_t>(rng() % 3));
    if (rng() % 3 == 0) {
      EXPECT_EQ(table.Erase(kuid), model.erase(KeyOf(kuid)) == 1) << step;
    } else {
      // Like Insert, emplace leaves a held key's number alone. Using the step as the number lets
      // the final sweep notice an entry that was wrongly overwritten or mixed up.
      const bool fresh = model.emplace(KeyOf(kuid), step).second;
      EXPECT_EQ(table.Insert(kuid, step), fresh) << step;
    }
    ASSERT_EQ(table.Count(), model.size());
  }
  // Covers each key the loop above could draw, so absent keys are checked as well as held ones.
  for (int32_t user = -1; user < 3; ++user)
    for (int32_t content = 0; content < 1500; ++content)
      for (int32_t version = 0; version < 3; ++version) {
        const auto found = model.find({user, content, version});
        EXPECT_EQ(table.Find(KUID(user, content, version)), found == model.end() ? KUIDHashTable::kAbsent : found->second);
      }
}

TEST(KUIDHashTable, KeysAreAllThreeNumbersAndNeverTheNullKUID) {
  KUIDHashTable table;
  EXPECT_FALSE(table.Contains(KUID(1, 2, 0)));  // empty
  // The null KUID is refused rather than stored, so it doesn't add to the count of 3 below.
  EXPECT_FALSE(table.Insert(NULLKUID));
  EXPECT_FALSE(table.Erase(NULLKUID));
  EXPECT_TRUE(table.Insert(KUID(1, 2, 0), 10));
  EXPECT_TRUE(table.Insert(KUID(1, 2, 1), 11));  // another version is another key
  EXPECT_TRUE(table.Insert(KUID(2, 1, 0), 12));
  EXPECT_FALSE(table.Insert(KUID(1, 2, 0), 99));  // held: keeps its number
  EXPECT_EQ(table.Find(KUID(1, 2, 0)), 10u);
  EXPECT_EQ(table.Find(KUID(1, 2, 1)), 11u);
  EXPECT_FALSE(table.Contains(NULLKUID));
  EXPECT_EQ(table.Count(), 3u);
  table.Reserve(10000);  // laid out again
  EXPECT_EQ(table.Find(KUID(2, 1, 0)), 12u);
  table.Clear();
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_FALSE(table.Contains(KUID(1, 2, 0)));
  // A cleared table must accept a key it held before as new.
  EXPECT_TRUE(table.Insert(KUID(1, 2, 0)));
}

}  // namespace
