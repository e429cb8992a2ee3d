// Whether rows already stand in a text column's order: the worker hands such rows over as they
// are, so the answer must agree with what working the order out would do to them. Texts order by
// the collation the user set, whatever the interface language.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "lists/AssetColumns.h"
#include "lists/CContentLabelItem.h"
#include "lists/RowOrder.h"
#include "GantrelTestEnv.h"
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

// Texts of every script order as Unicode collation orders them, without case: accented letters
// among their base letters, Greek and Cyrillic in their alphabets' order, the scripts in the
// collation's order (Latin, Greek, Cyrillic, CJK), a letter written as a base letter and a
// combining accent where the precomposed letter goes, and equal texts (case apart) in the order
// they came in, both ways. Every text column orders so, and the rows in the order worked out
// stand in order for InOrder.
TEST(RowOrder, TextsOrderByUnicodeCollationWithoutCase) {
  const char* const kElan = "\xc3\x89lan";                       // Élan, precomposed
  const char* const kEcoleDecomposed = "e\xcc\x81" "cole";        // école, e and a combining accent
  const char* const kEcole = "\xc3\xa9" "cole";                   // école, precomposed
  const char* const kOlmuehle = "\xc3\x96lm\xc3\xbchle";          // Ölmühle
  const char* const kUeber = "\xc3\xbc" "ber";                    // über
  const char* const kCreme = "Cr\xc3\xa8me";                      // Crème
  const char* const kAlpha = "\xce\xac\xce\xbb\xcf\x86\xce\xb1";   // άλφα
  const char* const kOmega = "\xce\xa9mega";                      // Ωmega
  const char* const kHouse = "\xd0\xb4\xd0\xbe\xd0\xbc";          // дом
  const char* const kNursery = "\xd0\xaf\xd1\x81\xd0\xbb\xd0\xb8";  // Ясли
  const char* const kOsaka = "\xe5\xa4\xa7\xe9\x98\xaa";          // 大阪
  const struct {
    std::vector<std::string> rows;
    bool ascending;
    std::vector<std::string> order;
  } cases[] = {
      {{"Zeta", kUeber, kOlmuehle, kElan}, true, {kElan, kOlmuehle, kUeber, "Zeta"}},
      {{"Crest", kCreme}, true, {kCreme, "Crest"}},
      {{"Zeta", kElan, kEcoleDecomposed, "Eagle"}, true, {"Eagle", kEcoleDecomposed, kElan, "Zeta"}},
      {{kOmega, kAlpha}, true, {kAlpha, kOmega}},
      {{kNursery, kHouse}, true, {kHouse, kNursery}},
      {{kOsaka, kHouse, kOmega, "Zug"}, true, {"Zug", kOmega, kHouse, kOsaka}},
      {{kOsaka, kHouse, kOmega, "Zug"}, false, {kOsaka, kHouse, kOmega, "Zug"}},
      {{"beta", "Alpha", "BETA", "alpha", "Beta"}, true, {"Alpha", "alpha", "beta", "BETA", "Beta"}},
      {{"beta", "Alpha", "BETA", "alpha", "Beta"}, false, {"beta", "BETA", "Beta", "Alpha", "alpha"}},
      // Precomposed and decomposed alike: equal, so in the order they came in.
      {{kEcole, "Zeta", kEcoleDecomposed}, true, {kEcole, kEcoleDecomposed, "Zeta"}},
      {{kEcoleDecomposed, "Zeta", kEcole}, true, {kEcoleDecomposed, kEcole, "Zeta"}},
      // Past the first eight bytes of the keys.
      {{"Lokomotive \xc3\xb6l", "lokomotive Ol", "LOKOMOTIVE Oz"}, true, {"lokomotive Ol", "Lokomotive \xc3\xb6l", "LOKOMOTIVE Oz"}},
      // A byte that is not UTF-8 does not stop the order.
      {{"b\xff", "a\xff", "A"}, true, {"A", "a\xff", "b\xff"}},
  };
  const struct {
    int column;
    void (*set)(CContentLabelItem&, const std::string&);
  } columns[] = {
      {kColumnName, [](CContentLabelItem& item, const std::string& text) { item.info.name = text.c_str(); }},
      {kColumnType, [](CContentLabelItem& item, const std::string& text) { item.info.categoryClass = text.c_str(); }},
      {kColumnRegion, [](CContentLabelItem& item, const std::string& text) { item.info.region = text.c_str(); }},
      {kColumnEra, [](CContentLabelItem& item, const std::string& text) { item.info.era = text.c_str(); }},
      {kColumnAuthor, [](CContentLabelItem& item, const std::string& text) { item.authorText = text; }},
  };
  for (const auto& column : columns) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::PrintToString(c.rows) + " column " + std::to_string(column.column) +
                   (c.ascending ? " ascending" : " descending"));
      NamedRows rows(std::vector<std::string>(c.rows.size(), "Named"));
      for (size_t i = 0; i < c.rows.size(); ++i) {
        rows.items[i]->info.authorId = 4711;
        column.set(*rows.items[i], c.rows[i]);
      }
      RowOrder order(rows.pointers, column.column, c.ascending);
      order.Work();
      const std::vector<CContentLabelItem*> ordered = order.TakeRows();
      std::vector<std::string> texts;
      for (CContentLabelItem* item : ordered) {
        const size_t i = static_cast<size_t>(std::find(rows.pointers.begin(), rows.pointers.end(), item) - rows.pointers.begin());
        texts.push_back(i < c.rows.size() ? c.rows[i] : "?");
      }
      EXPECT_EQ(texts, c.order);
      if (column.column == kColumnAuthor) continue;  // InOrder reads text columns only
      EXPECT_TRUE(RowOrder::InOrder(ordered.data(), ordered.size(), column.column, c.ascending));
      EXPECT_EQ(RowOrder::InOrder(rows.pointers.data(), rows.pointers.size(), column.column, c.ascending), c.rows == c.order);
    }
  }
}

// A list long enough that its collation keys are made in parts on several threads orders as one
// made whole would: each row once, in the collator's order (as InOrder compares the texts
// themselves, without keys), both ways.
TEST(RowOrder, ALongListOrdersAcrossTheKeysMadeInParts) {
  const char* const letters[] = {"a", "B", "\xc3\xa9", "\xc3\x96", "\xd0\xb4", "\xd0\xaf", "\xce\xb1", "\xce\xa9", "\xe5\xa4\xa7", "z"};
  std::vector<std::string> names;
  for (uint32_t i = 0; i < 40000; ++i) {
    std::string name;
    for (uint32_t n = i * 2654435761u, l = 0; l < 6; ++l, n /= 10) name += letters[n % 10];
    names.push_back(name);
  }
  NamedRows rows(names);
  for (bool ascending : {true, false}) {
    RowOrder order(rows.pointers, kColumnName, ascending);
    order.Work();
    std::vector<CContentLabelItem*> ordered = order.TakeRows();
    EXPECT_TRUE(RowOrder::InOrder(ordered.data(), ordered.size(), kColumnName, ascending));
    std::sort(ordered.begin(), ordered.end());
    std::vector<CContentLabelItem*> each = rows.pointers;
    std::sort(each.begin(), each.end());
    EXPECT_EQ(ordered, each) << "each row once";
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

// Names order by the collation the user set: LC_ALL, then LC_COLLATE, then LANG (the first set
// and not empty), whatever language the interface speaks (LC_MESSAGES). Swedish puts Ä and Ö
// after Z, German among A and O; "C" is the root collation, which orders as German does here.
class UserCollationTest : public gantrel_test::GantrelEnv {};

TEST_F(UserCollationTest, NamesOrderByTheUsersCollationWhateverTheInterfaceLanguage) {
  const std::vector<std::string> names = {"Zebra", "\xc3\x84rmel", "Apfel", "\xc3\x96l", "Ofen"};  // Ärmel, Öl
  const std::vector<std::string> german = {"Apfel", "\xc3\x84rmel", "Ofen", "\xc3\x96l", "Zebra"};
  const std::vector<std::string> swedish = {"Apfel", "Ofen", "Zebra", "\xc3\x84rmel", "\xc3\x96l"};
  const struct {
    const char* all;
    const char* collate;
    const char* lang;
    const char* messages;
    const std::vector<std::string>& order;
  } cases[] = {
      {"", "de_DE.UTF-8", "", "en_US.UTF-8", german},
      {"", "", "sv_SE.UTF-8", "en_US.UTF-8", swedish},
      {"", "", "de_DE.UTF-8", "sv_SE.UTF-8", german},
      {"", "sv_SE.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", swedish},   // LC_COLLATE before LANG
      {"sv_SE.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", swedish},  // LC_ALL first
      {"de_DE.UTF-8", "sv_SE.UTF-8", "sv_SE.UTF-8", "sv_SE.UTF-8", german},
      {"", "", "sv_SE", "", swedish},                               // without a code set
      {"", "", "sv_SE.ISO-8859-1@euro", "", swedish},               // with a modifier
      {"", "C", "sv_SE.UTF-8", "sv_SE.UTF-8", german},              // C: the root collation
      {"", "", "", "sv_SE.UTF-8", german},                          // none: the root collation
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("LC_ALL=") + c.all + " LC_COLLATE=" + c.collate + " LANG=" + c.lang +
                 " LC_MESSAGES=" + c.messages);
    Set("LC_ALL", c.all);
    Set("LC_COLLATE", c.collate);
    Set("LANG", c.lang);
    Set("LC_MESSAGES", c.messages);
    NamedRows rows(names);
    for (const bool ascending : {true, false}) {
      RowOrder order(rows.pointers, kColumnName, ascending);
      order.Work();
      const std::vector<CContentLabelItem*> ordered = order.TakeRows();
      std::vector<std::string> texts;
      for (const CContentLabelItem* item : ordered) texts.push_back(item->info.name.Text());
      std::vector<std::string> expected = c.order;
      if (!ascending) std::reverse(expected.begin(), expected.end());
      EXPECT_EQ(texts, expected) << (ascending ? "ascending" : "descending");
      EXPECT_TRUE(RowOrder::InOrder(ordered.data(), ordered.size(), kColumnName, ascending));
    }
  }
}

}  // namespace
