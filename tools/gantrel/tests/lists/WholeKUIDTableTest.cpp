// The flat table of whole KUIDs against a plain map, through growth from its least size: KUIDs
// that differ only in their version or their user are apart, numbers count up in the order put
// in, and a KUID put in again keeps its number.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>

#include "lists/WholeKUIDTable.h"

namespace {

using gantrel::WholeKUIDTable;

TEST(WholeKUIDTable, NumbersFollowAPlainMapThroughGrowth) {
  WholeKUIDTable table;
  std::map<std::tuple<int32_t, int32_t, int32_t>, int> plain;
  std::mt19937 random(7);
  for (int i = 0; i < 5000; ++i) {
    // Few users, contents and versions: many KUIDs alike in all but one part, and repeats.
    const KUID kuid(static_cast<int32_t>(random() % 5) - 2, static_cast<int32_t>(random() % 400),
                    static_cast<int32_t>(random() % 4));
    const auto key = std::make_tuple(kuid.userid, kuid.contentid, kuid.version);
    const auto [at, added] = plain.emplace(key, static_cast<int>(plain.size()));
    ASSERT_EQ(table.Add(kuid), at->second) << kuid.GetString().Text();
    ASSERT_EQ(table.Size(), plain.size());
  }
  for (const auto& [key, number] : plain) {
    const KUID kuid(std::get<0>(key), std::get<1>(key), std::get<2>(key));
    EXPECT_EQ(table.Find(kuid), number);
    EXPECT_EQ(table.Keys()[static_cast<size_t>(number)], kuid);
  }
  EXPECT_EQ(table.Find(KUID(9, 9, 9)), -1);
  EXPECT_EQ(WholeKUIDTable(100).Find(KUID(1, 1, 0)), -1);
}

}  // namespace
