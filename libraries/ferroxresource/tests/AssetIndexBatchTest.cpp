/*
 * Checks that AssetIndex::RemoveAssets takes several records out at once and keeps the record list
 * and the sorted list in step. Six records go in, two come out, and both lists must then hold the
 * other four.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "index/AssetIndex.h"
#include "index/KELIndexFileTable.h"

namespace {

TEST(AssetIndexBatch, RemoveAssetsTakesRecordsOutInOnePass) {
  KELPrivateIndexTables tables;
  AssetIndex index(tables.Get());
  for (int i = 1; i <= 6; ++i) {
    auto* record = new AssetIndexRec;
    record->kuid = KUID(9, i, 0);
    index.InsertRecord(record);
  }
  // Absent and repeated KUIDs are skipped; the records come back in the order given.
  const std::vector<AssetIndexRec*> removed =
      index.RemoveAssets({KUID(9, 4, 0), KUID(9, 99, 0), KUID(9, 2, 0), KUID(9, 4, 0)});
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(removed[0]->kuid, KUID(9, 4, 0));
  EXPECT_EQ(removed[1]->kuid, KUID(9, 2, 0));
  // Removed records belong to the caller, who releases them; each no longer points to an index.
  for (AssetIndexRec* record : removed) {
    EXPECT_EQ(record->GetIndex(), nullptr);
    record->Release();
  }
  EXPECT_EQ(index.FindAsset(KUID(9, 4, 0)), nullptr);
  EXPECT_EQ(index.GetRecordCount(), 4u);
  EXPECT_EQ(index.GetSortedCount(), 4u);
  std::vector<int> order;
  for (auto it = index.GetRecords().Begin(); it != index.GetRecords().End(); ++it) order.push_back((*it)->kuid.contentid);
  EXPECT_EQ(order, (std::vector<int>{1, 3, 5, 6}));
  // A set, since the records are given no names and their sorted order is not the point here.
  std::set<int> sorted;
  for (uint32_t i = 0; i < index.GetSortedCount(); ++i) sorted.insert(index.GetSorted(i)->kuid.contentid);
  EXPECT_EQ(sorted, (std::set<int>{1, 3, 5, 6}));
  EXPECT_TRUE(index.RemoveAssets({}).empty());
}

}  // namespace
