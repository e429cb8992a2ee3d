#include "search/AssetSearchIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/KELCategoryList.h"

namespace {

// The slots a set holds, below a limit.
std::vector<uint32_t> Slots(const AssetSearchIndex::Bits& bits, uint32_t limit) {
  std::vector<uint32_t> out;
  for (uint32_t slot = 0; slot < limit; ++slot)
    if (AssetSearchIndex::Test(bits, slot)) out.push_back(slot);
  return out;
}

// Search-word lists with the shapes the matcher treats apart: empty codes (an empty list, a
// doubled or trailing ';'), a '|' that ends the list early, codes that are prefixes of others.
const char* const kLists[] = {"steam;big",  "",          "steam;",   "stea;boy",     "a;;b",
                              "x|steam",    "|steam",    "Steam",    "big;steamer",  "-steam"};

TEST(AssetSearchIndex, KeywordsMatchAsTheListMatcherDoes) {
  AssetSearchIndex index;
  for (uint32_t slot = 0; slot < std::size(kLists); ++slot) index.Add(slot, kLists[slot], 1, "");
  struct Row {
    const char* expression;
    std::vector<uint32_t> slots;  // worked out by hand from kLists
  };
  const Row rows[] = {
      {"steam", {0, 2}},
      {"-steam", {1, 3, 4, 5, 6, 7, 8, 9}},
      {"steam;big", {0}},
      {"big|boy", {0, 3, 8}},
      {"steam;-big|boy", {2, 3}},
      {"--steam", {0, 2}},  // two negations cancel
      {"-;", {0, 3, 5, 7, 8, 9}},  // "-" before ';' negates the empty code
      {"-;x", {5}},
      {"-", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},  // a negated term without a code holds for all
      {"steam|", {0, 2}},  // an empty last alternative is not looked at
      {"|steam", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},  // an empty first one matches everything
      {"boy||zzz", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {";;steam;;", {0, 2}},
      {"x", {5}},
      {"STEAM", {}},  // codes compare byte for byte
      {"zzz", {}},
  };
  const auto limit = static_cast<uint32_t>(std::size(kLists));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expression);
    AssetSearchIndex::Bits bits;
    index.MatchKeywords(row.expression, bits);
    EXPECT_EQ(Slots(bits, limit), row.slots);
    // And the list matcher agrees with the hand-worked answer.
    std::vector<uint32_t> scanned;
    for (uint32_t slot = 0; slot < limit; ++slot)
      if (KELCategoryListMatches(kLists[slot], row.expression)) scanned.push_back(slot);
    EXPECT_EQ(scanned, row.slots);
  }
}

// An asset's list may hold thousands of codes, many of them repeated: each code finds the
// asset once, a '|' still ends the list, and removing the asset takes it from every code.
TEST(AssetSearchIndex, LongListsWithRepeatedCodes) {
  constexpr int kCodes = 5000;
  std::string list;
  for (int i = 0; i < kCodes; ++i) list += "c" + std::to_string(i % 1700) + ";";
  list += "last|after";
  AssetSearchIndex index;
  index.Add(0, list.c_str(), 1, "");
  index.Add(1, "c5;other", 1, "");
  AssetSearchIndex::Bits bits;
  for (const char* code : {"c0", "c16", "c17", "c1699", "last", "c0;c1699;last"}) {
    index.MatchKeywords(code, bits);
    EXPECT_EQ(Slots(bits, 2), std::vector<uint32_t>{0}) << code;
  }
  for (const char* code : {"c1700", "after"}) {
    index.MatchKeywords(code, bits);
    EXPECT_EQ(Slots(bits, 2), std::vector<uint32_t>{}) << code;
  }
  index.MatchKeywords("c5", bits);
  EXPECT_EQ(Slots(bits, 2), (std::vector<uint32_t>{0, 1}));
  index.Remove(0, list.c_str(), 1);
  for (const char* code : {"c0", "c1699", "last"}) {
    index.MatchKeywords(code, bits);
    EXPECT_EQ(Slots(bits, 2), std::vector<uint32_t>{}) << code;
  }
  index.MatchKeywords("c5", bits);
  EXPECT_EQ(Slots(bits, 2), std::vector<uint32_t>{1});
}

TEST(AssetSearchIndex, NamesAuthorsAndRemovals) {
  AssetSearchIndex index;
  index.Add(0, "a", 7, "Old Loco Shed");
  index.Add(1, "a", 8, "loco");
  index.Add(2, "a", 7, "Halt_crane 7");
  index.Add(3, "b", 9, "");
  const struct {
    const char* text;
    std::vector<uint32_t> slots;
  } names[] = {
      {"LOCO", {0, 1}}, {"d loco", {0}}, {"loco shed", {0}}, {"crane 7", {2}},
      {"halt_", {2}},  {"shedloco", {}}, {"e7", {}},         {"old loco shed!", {}},
  };
  for (const auto& row : names) {
    SCOPED_TRACE(row.text);
    AssetSearchIndex::Bits bits;
    index.MatchNameContaining(row.text, bits);
    EXPECT_EQ(Slots(bits, 4), row.slots);
  }
  AssetSearchIndex::Bits bits;
  index.MatchAuthor(7, bits);
  EXPECT_EQ(Slots(bits, 4), (std::vector<uint32_t>{0, 2}));

  // Slot 0 leaves and comes back with other texts; slot 1 leaves for good.
  index.Remove(0, "a", 7);
  index.Remove(1, "a", 8);
  index.Add(0, "c", 9, "Brick Yard");
  index.MatchNameContaining("loco", bits);
  EXPECT_EQ(Slots(bits, 4), std::vector<uint32_t>{});
  index.MatchNameContaining("yard", bits);
  EXPECT_EQ(Slots(bits, 4), std::vector<uint32_t>{0});
  index.MatchKeywords("a", bits);
  EXPECT_EQ(Slots(bits, 4), std::vector<uint32_t>{2});
  index.MatchAuthor(9, bits);
  EXPECT_EQ(Slots(bits, 4), (std::vector<uint32_t>{0, 3}));
  index.MatchAuthor(8, bits);
  EXPECT_EQ(Slots(bits, 4), std::vector<uint32_t>{});
}

TEST(AssetSearchIndex, NamesStayFoundWhileTheBlockIsLaidOutAgain) {
  // Renaming one slot over and over leaves dead names until the block is closed up.
  AssetSearchIndex index;
  index.Add(0, "", 1, "first");
  index.Add(1, "", 1, "second");
  for (int i = 0; i < 20000; ++i) {
    index.Remove(1, "", 1);
    index.Add(1, "", 1, ("name " + std::to_string(i)).c_str());
  }
  AssetSearchIndex::Bits bits;
  index.MatchNameContaining("name 19999", bits);
  EXPECT_EQ(Slots(bits, 2), std::vector<uint32_t>{1});
  index.MatchNameContaining("name 1999", bits);
  EXPECT_EQ(Slots(bits, 2), std::vector<uint32_t>{1});
  index.MatchNameContaining("name 0", bits);
  EXPECT_EQ(Slots(bits, 2), std::vector<uint32_t>{});
  index.MatchNameContaining("first", bits);
  EXPECT_EQ(Slots(bits, 2), std::vector<uint32_t>{0});
}

}  // namespace
