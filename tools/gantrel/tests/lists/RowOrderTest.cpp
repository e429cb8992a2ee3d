// Whether rows already stand in a text column's order: the worker hands such rows over as they
// are, so the answer must agree with what working the order out would do to them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lists/AssetColumns.h"
#include "lists/CContentLabelItem.h"
#include "lists/RowOrder.h"
#include "StdHashFloodKeys.h"

namespace {

using namespace gantrel;

struct NamedRows {
  std::vector<std::unique_ptr<CContentLabelItem>> items;
  std::vector<CContentLabelItem*> pointers;
  // Each row as "name" or "name/region".
  explicit NamedRows(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
      auto item = std::make_unique<CContentLabelItem>();
      const size_t slash = text.find('/');
      item->info.name = text.substr(0, slash).c_str();
      if (slash != std::string::npos) item->info.region = text.substr(slash + 1).c_str();
      pointers.push_back(item.get());
      items.push_back(std::move(item));
    }
  }
};

TEST(RowOrder, InOrderAgreesWithTheWorkedOutOrder) {
  const struct {
    std::vector<std::string> rows;
    int column;
    bool ascending;
    bool inOrder;
  } cases[] = {
      {{"Alpha", "beta", "Gamma"}, kColumnName, true, true},
      {{"Alpha", "beta", "Gamma"}, kColumnName, false, false},
      {{"gamma", "Beta", "alpha"}, kColumnName, false, true},
      {{"Alpha", "", "beta"}, kColumnName, true, false},  // an unnamed row before a named one
      {{"Alpha", "beta", ""}, kColumnName, true, true},
      {{"beta", "Alpha", ""}, kColumnName, false, true},
      {{"abc", "ABC", "Abc"}, kColumnName, true, true},  // equal without case
      {{"abc", "ABC", "Abc"}, kColumnName, false, true},
      {{"Locomotive b", "locomotive A"}, kColumnName, true, false},  // past the first eight letters
      {{"Locomotive b", "locomotive A"}, kColumnName, false, true},
      {{"Locomotive", "locomotives"}, kColumnName, true, true},  // the shorter first
      {{"a/Zed", "b/abc"}, kColumnRegion, true, false},
      {{"b/abc", "a/Zed"}, kColumnRegion, true, true},
      {{"Alpha", "beta"}, kColumnSize, true, false},  // not a text column: never taken as in order
      {{}, kColumnName, true, true},
  };
  for (const auto& c : cases) {
    NamedRows rows(c.rows);
    SCOPED_TRACE(testing::PrintToString(c.rows) + (c.ascending ? " ascending" : " descending"));
    EXPECT_EQ(RowOrder::InOrder(rows.pointers.data(), rows.pointers.size(), c.column, c.ascending), c.inOrder);
    if (!c.inOrder) continue;
    RowOrder order(rows.pointers, c.column, c.ascending);
    order.Work();
    EXPECT_EQ(order.TakeRows(), rows.pointers) << "working the order out leaves rows in order where they are";
  }
}

// Author ids come from the asset index: ids that all share one bucket under the standard hash
// (multiples of its bucket count) spread over the buckets of the table of authors that ordering
// by author fills.
TEST(RowOrder, AuthorIdsChosenToShareABucketSpread) {
  const std::vector<int32_t> ids = flood_keys::IntsInOneStdBucket(2000);
  NamedRows rows(std::vector<std::string>(ids.size(), "Loco"));
  for (size_t i = 0; i < ids.size(); ++i) {
    rows.items[i]->info.authorId = ids[i];
    rows.items[i]->authorText = std::to_string(ids[i]);
  }
  RowOrder order(rows.pointers, kColumnAuthor, true);
  order.Work();
  EXPECT_EQ(order.GetAuthorNames().size(), ids.size()) << "each author asked for once";
  EXPECT_LE(flood_keys::LargestBucket(order.GetAuthorNames()), 12u);
  EXPECT_EQ(order.TakeRows().size(), ids.size());
}

}  // namespace
