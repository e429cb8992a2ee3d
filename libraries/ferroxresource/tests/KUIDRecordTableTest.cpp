#include "index/KUIDRecordTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <map>
#include <vector>

#include "index/AssetIndexRec.h"

namespace {

TEST(KUIDRecordTable, FindsWhatIsFiledThroughGrowthAndRemovals) {
  // 3,000 records, the table doubling from its first size on the way; then every third taken
  // out, which moves records back along their probe chains.
  std::vector<std::unique_ptr<AssetIndexRec>> records;
  KUIDRecordTable table;
  for (int i = 0; i < 3000; ++i) {
    records.push_back(std::make_unique<AssetIndexRec>());
    records.back()->kuid = KUID(7, i, i % 3);
    table.Insert(records.back().get());
  }
  EXPECT_EQ(table.Count(), 3000u);
  for (int i = 0; i < 3000; i += 3) table.Remove(records[static_cast<size_t>(i)].get());
  EXPECT_EQ(table.Count(), 2000u);
  for (int i = 0; i < 3000; ++i) {
    const AssetIndexRec* expected = i % 3 == 0 ? nullptr : records[static_cast<size_t>(i)].get();
    EXPECT_EQ(table.Find(KUID(7, i, i % 3)), expected) << i;
    EXPECT_EQ(table.Find(KUID(7, i, i % 3 + 1)), nullptr) << i;  // another version
  }
  // Taking out a record that is not filed changes nothing.
  table.Remove(records[0].get());
  EXPECT_EQ(table.Count(), 2000u);
  table.Clear();
  EXPECT_EQ(table.Find(KUID(7, 1, 1)), nullptr);
  EXPECT_EQ(table.Count(), 0u);
}

TEST(KUIDRecordTable, AKUIDFiledTwiceIsFoundAsTheFirstUntilItLeaves) {
  AssetIndexRec first, second, other;
  first.kuid = second.kuid = KUID(3, 4, 0);
  other.kuid = KUID(3, 5, 0);
  KUIDRecordTable table;
  table.Insert(&first);
  table.Insert(&other);
  table.Insert(&second);
  table.Reserve(5000);  // laid out again
  EXPECT_EQ(table.Find(KUID(3, 4, 0)), &first);
  table.Remove(&first);
  EXPECT_EQ(table.Find(KUID(3, 4, 0)), &second);
  EXPECT_EQ(table.Find(KUID(3, 5, 0)), &other);
}

TEST(KUIDRecordTable, LaterRecordsOfAKUIDLeaveInAnyOrder) {
  // Records of one KUID after the first wait in filing order; any of them may be taken out,
  // through growth and Clear.
  AssetIndexRec records[4], other;
  for (AssetIndexRec& record : records) record.kuid = KUID(3, 4, 0);
  other.kuid = KUID(3, 5, 0);
  const struct {
    std::vector<int> removed;  // places in records, in order
    int found;                 // the place then found, -1 for none
    uint32_t count;            // records left, other included
  } cases[] = {
      {{}, 0, 5}, {{2}, 0, 4}, {{0}, 1, 4}, {{1, 0}, 2, 3}, {{0, 3, 1}, 2, 2}, {{3, 2, 1, 0}, -1, 1}, {{0, 0}, 1, 4},
  };
  for (const auto& c : cases) {
    KUIDRecordTable table;
    for (AssetIndexRec& record : records) table.Insert(&record);
    table.Insert(&other);
    table.Reserve(5000);
    for (int place : c.removed) table.Remove(&records[place]);
    EXPECT_EQ(table.Count(), c.count);
    EXPECT_EQ(table.Find(KUID(3, 4, 0)), c.found < 0 ? nullptr : &records[c.found]);
    EXPECT_EQ(table.Find(KUID(3, 5, 0)), &other);
    table.Clear();
    EXPECT_EQ(table.Find(KUID(3, 4, 0)), nullptr);
  }
}

TEST(KUIDRecordTable, ManyRecordsOfOneKUIDLeaveInAnyOrderKeepingFilingOrder) {
  // Thousands of records share two KUIDs (a damaged file's); they leave in a shuffled order, and
  // the one found is always the earliest filed of those left. A record filed twice waits twice.
  constexpr int kCount = 3000;
  std::vector<std::unique_ptr<AssetIndexRec>> records;
  KUIDRecordTable table;
  for (int i = 0; i < kCount; ++i) {
    records.push_back(std::make_unique<AssetIndexRec>());
    records.back()->kuid = KUID(9, i % 2, 0);
    table.Insert(records.back().get());
  }
  table.Insert(records[10].get());
  ASSERT_EQ(table.Count(), kCount + 1u);
  std::vector<int> order(kCount);
  for (int i = 0; i < kCount; ++i) order[static_cast<size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(3));
  // By KUID, the filings still in the table: filing number to place in records. Taking a record
  // out takes its earliest filing.
  std::vector<std::map<int, int>> left(2);
  for (int i = 0; i < kCount; ++i) left[static_cast<size_t>(i % 2)][i] = i;
  left[0][kCount] = 10;
  uint32_t count = kCount + 1;
  auto check = [&] {
    ASSERT_EQ(table.Count(), count);
    for (size_t k = 0; k < 2; ++k) {
      const AssetIndexRec* expected = left[k].empty() ? nullptr : records[static_cast<size_t>(left[k].begin()->second)].get();
      ASSERT_EQ(table.Find(KUID(9, static_cast<int32_t>(k), 0)), expected);
    }
  };
  for (size_t step = 0; step < order.size(); ++step) {
    const int place = order[step];
    table.Remove(records[static_cast<size_t>(place)].get());
    std::map<int, int>& of = left[static_cast<size_t>(place % 2)];
    auto filing = of.begin();
    while (filing->second != place) ++filing;
    of.erase(filing);
    --count;
    if (step % 97 == 0) table.Reserve(count * 2);  // laid out again now and then
    check();
  }
  // The second filing of records[10] is the last one left.
  ASSERT_EQ(table.Count(), 1u);
  EXPECT_EQ(table.Find(KUID(9, 0, 0)), records[10].get());
  table.Remove(records[10].get());
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_EQ(table.Find(KUID(9, 0, 0)), nullptr);
}

}  // namespace
