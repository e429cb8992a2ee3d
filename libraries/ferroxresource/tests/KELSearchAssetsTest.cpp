#include "KELSearchCriteria.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ProcessIndexTestSupport.h"

namespace {

using ResourceTest::kBuiltInCopy;
using ResourceTest::kEditingCopy;
using ResourceTest::kLocalCopy;
using ResourceTest::kNoCopy;

const KUID kAlpha(10, 1, 0);
const KUID kBravo(10, 2, 0);
const KUID kCharlie(20, 3, 0);
const KUID kDelta(20, 4, 0);
const KUID kEcho(30, 5, 0);
const KUID kMap(30, 9, 0);

// Five records whose fields differ enough for each criterion to pick some of them.
struct SearchTest : ResourceTest::ProcessIndexTest {
  void SetUp() override {
    ProcessIndexTest::SetUp();
    AssetIndexRec* a = Add(kAlpha, "Alpha Loco", kBuiltInCopy, "TR;LOCO");
    a->region = "AU";
    a->era = "1950;1960";
    a->rating = 3;
    a->firstSeen = 100;
    a->lastModified = 500;
    a->flags1.Put(AssetIndexRec::BUILT_IN, true);
    a->SetKeywords("steam");
    AssetIndexRec* b = Add(kBravo, "bravo station", kLocalCopy, "BD;IND");
    b->region = "US;CA";
    b->rating = 255;
    b->firstSeen = 200;
    b->flags0.Put(AssetIndexRec::USER_FLAG, true);
    b->flags1.Put(AssetIndexRec::FAULTY, true);
    AssetIndexRec* c = Add(kCharlie, "Charlie", kEditingCopy, "BD;ENV");
    c->region = "CA";
    c->rating = 3;
    c->flags0.Put(AssetIndexRec::ENABLED, false);
    c->flags0.Put(AssetIndexRec::RESKIN, true);
    c->mapKUID = kMap;
    AssetIndexRec* d = Add(kDelta, "", kNoCopy, "TX");
    d->flags2.Put(AssetIndexRec::PERMIT_LISTING, false);
    d->rating = 5;
    AssetIndexRec* e = Add(kEcho, "Echo Loco", kLocalCopy, "TR;LOCO");
    e->region = "GB";
    e->lastModified = 900;
    Depends(kEcho, {KUID(77, 7, 0)});
    Settle();
  }
  std::vector<KUID> Search(const KELSearchCriteria& criteria) {
    KUIDList found;
    KELSearchAssets(&criteria, &found);
    return ResourceTest::ToVector(found);
  }
};

TEST_F(SearchTest, DefaultsFindEveryRecordInArrayOrderAndFillNoCache) {
  const KELSearchCriteria criteria;
  std::vector<KUID> inOrder;
  for (uint32_t i = 0; i < index.GetSortedCount(); ++i) inOrder.push_back(index.GetSorted(i)->kuid);
  EXPECT_EQ(Search(criteria), inOrder);
  EXPECT_EQ(inOrder, (std::vector<KUID>{kDelta, kAlpha, kBravo, kCharlie, kEcho}));
  for (const KUID& kuid : inOrder)
    EXPECT_FALSE(index.LookUp(kuid)->flags1.Test(AssetIndexRec::MISSING_DEPENDENCIES_KNOWN));
  EXPECT_FALSE(index.IsChanged());

  // found keeps what it held; a KUID found again is appended again.
  KUIDList found;
  found.Add(kEcho);
  KELSearchAssets(&criteria, &found);
  EXPECT_EQ(found.Count(), 6u);
  EXPECT_EQ(*found.Begin(), kEcho);
}

TEST_F(SearchTest, Criteria) {
  struct Row {
    const char* label;
    std::function<void(KELSearchCriteria&)> set;
    std::vector<KUID> expected;
  };
  const Row rows[] = {
      {"installed", [](auto& c) { c.installed = 0; }, {kAlpha, kBravo, kCharlie, kEcho}},
      {"not installed", [](auto& c) { c.installed = 1; }, {kDelta}},
      {"original or local", [](auto& c) { c.originalOrLocal = 0; }, {kAlpha, kBravo, kEcho}},
      {"locally modified", [](auto& c) { c.locallyModified = 0; }, {kBravo, kEcho}},
      {"open for edit", [](auto& c) { c.openForEdit = 0; }, {kCharlie}},
      {"disabled", [](auto& c) { c.enabled = 1; }, {kCharlie}},
      {"named", [](auto& c) { c.named = 1; }, {kDelta}},
      {"faulty", [](auto& c) { c.faulty = 0; }, {kBravo}},
      {"reskin", [](auto& c) { c.reskin = 0; }, {kCharlie}},
      {"built in", [](auto& c) { c.builtIn = 0; }, {kAlpha}},
      {"unlisted", [](auto& c) { c.listed = 1; }, {kDelta}},
      {"user flag", [](auto& c) { c.userFlag = 0; }, {kBravo}},
      {"any other tri-state value passes", [](auto& c) { c.faulty = 7; }, {kDelta, kAlpha, kBravo, kCharlie, kEcho}},
      {"category expression", [](auto& c) { c.categoryExpression = "BD;-ENV|TX"; }, {kDelta, kBravo}},
      {"era", [](auto& c) { c.eraExpression = "1960"; }, {kAlpha}},
      {"region name", [](auto& c) { c.regionText = "Australia"; }, {kAlpha}},
      {"region expression", [](auto& c) { c.regionText = "US|CA"; }, {kBravo, kCharlie}},
      {"unknown region name drops the test", [](auto& c) { c.regionText = "Atlantis"; },
       {kDelta, kAlpha, kBravo, kCharlie, kEcho}},
      {"installed from", [](auto& c) { c.installedFrom = 150; }, {kBravo}},
      {"installed up to", [](auto& c) { c.installedTo = 150; }, {kDelta, kAlpha, kCharlie, kEcho}},
      {"modified between", [](auto& c) {
         c.modifiedFrom = 400;
         c.modifiedTo = 600;
       },
       {kAlpha}},
      {"not rated", [](auto& c) { c.ratingMin = c.ratingMax = 255; }, {kBravo, kEcho}},
      {"three stars", [](auto& c) { c.ratingMin = c.ratingMax = 3; }, {kAlpha, kCharlie}},
      {"name equal, any case", [](auto& c) {
         c.nameMode = 0;
         c.nameText = "CHARLIE";
       },
       {kCharlie}},
      {"name contained, any case", [](auto& c) { c.nameText = "LOCO"; }, {kAlpha, kEcho}},
      {"name mode 2 tests nothing", [](auto& c) {
         c.nameMode = 2;
         c.nameText = "none";
       },
       {kDelta, kAlpha, kBravo, kCharlie, kEcho}},
      {"empty name of mode 0", [](auto& c) { c.nameMode = 0; }, {kDelta}},
      {"author", [](auto& c) { c.authorId = 20; }, {kDelta, kCharlie}},
      {"author not found", [](auto& c) { c.authorId = -666; }, {}},
      {"kuid list", [](auto& c) {
         c.kuidList.Add(kEcho);
         c.kuidList.Add(kBravo);
       },
       {kBravo, kEcho}},
      {"map kuid", [](auto& c) { c.mapKuid = kMap; }, {kCharlie}},
      {"keywords", [](auto& c) { c.keywordExpression = "steam|station"; }, {kAlpha, kBravo}},
      {"keywords of a class", [](auto& c) { c.keywordExpression = "locomotive"; }, {kAlpha, kEcho}},
      {"missing dependencies", [](auto& c) { c.missingDependencies = 0; }, {kEcho}},
      {"tests combined", [](auto& c) {
         c.installed = 0;
         c.categoryExpression = "TR";
         c.builtIn = 1;
       },
       {kEcho}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    KELSearchCriteria criteria;
    row.set(criteria);
    EXPECT_EQ(Search(criteria), row.expected);
  }
}

TEST_F(SearchTest, CachedPropertiesAreFilledOnlyWhenTested) {
  KELSearchCriteria criteria;
  criteria.installed = 1;  // Delta fails before the missing-dependency test is reached
  criteria.missingDependencies = 1;
  EXPECT_EQ(Search(criteria), (std::vector<KUID>{kDelta}));
  EXPECT_FALSE(index.LookUp(kEcho)->flags1.Test(AssetIndexRec::MISSING_DEPENDENCIES_KNOWN));
  EXPECT_TRUE(index.LookUp(kDelta)->flags1.Test(AssetIndexRec::MISSING_DEPENDENCIES_KNOWN));
  EXPECT_TRUE(index.IsChanged());

  KELSearchCriteria obsolete;
  index.GetObsoleteTable().AddObsoletion(kAlpha, kEcho);
  obsolete.obsolete = 0;
  EXPECT_EQ(Search(obsolete), (std::vector<KUID>{kAlpha}));
  KELSearchCriteria current;
  current.currentVersion = 0;
  EXPECT_EQ(Search(current).size(), 5u);
}

// Searches on several threads fill the missing-dependency caches of one index at the same time
// and agree with a search on one thread.
struct SearchThreadsTest : ResourceTest::ProcessIndexTest {};

TEST_F(SearchThreadsTest, ConcurrentCacheFillsGiveTheSameAnswers) {
  // Rings of four assets that need each other; every third ring also needs an absent asset.
  constexpr int kRings = 60;
  for (int ring = 0; ring < kRings; ++ring) {
    for (int i = 0; i < 4; ++i) {
      const KUID kuid(1, ring * 4 + i, 0);
      Add(kuid, ("asset " + std::to_string(ring * 4 + i)).c_str(), i == 3 && ring % 5 == 0 ? kNoCopy : kLocalCopy);
      const KUID next(1, ring * 4 + (i + 1) % 4, 0);
      if (ring % 3 == 0 && i == 2)
        Depends(kuid, {next, KUID(2, ring, 0)});
      else
        Depends(kuid, {next});
    }
  }
  auto clearCaches = [&] {
    for (auto it = index.GetRecords().Begin(); it != index.GetRecords().End(); ++it)
      (*it)->flags1.Put(AssetIndexRec::MISSING_DEPENDENCIES_KNOWN, false);
  };
  KELSearchCriteria criteria;
  criteria.missingDependencies = 0;
  KUIDList single;
  KELSearchAssets(&criteria, &single);
  const std::vector<KUID> expected = ResourceTest::ToVector(single);
  EXPECT_FALSE(expected.empty());
  for (int round = 0; round < 8; ++round) {
    clearCaches();
    std::vector<std::vector<KUID>> results(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        KUIDList found;
        KELSearchAssets(&criteria, &found);
        results[t] = ResourceTest::ToVector(found);
      });
    for (std::thread& thread : threads) thread.join();
    for (const auto& result : results) EXPECT_EQ(result, expected);
  }
}

}  // namespace
