#include "index/KUIDRecordTable.h"

#include <gtest/gtest.h>

#include <memory>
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

}  // namespace
