#include "search/KELDependencyQueries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ProcessIndexTestSupport.h"
#include "search/KELAssetAttributes.h"

namespace {

using ResourceTest::kLocalCopy;
using ResourceTest::kNoCopy;
using ResourceTest::ToVector;

const KUID kA(10, 1, 0);
const KUID kB(10, 2, 0);
const KUID kC(10, 3, 0);
const KUID kD(10, 4, 0);
const KUID kE(10, 5, 0);

constexpr uint8_t kMissingKnown = AssetIndexRec::MISSING_DEPENDENCIES_KNOWN;
constexpr uint8_t kBrokenKnown = AssetIndexRec::BROKEN_DEPENDENCIES_KNOWN;

struct DependencyTest : ResourceTest::ProcessIndexTest {
  bool Known(const KUID& kuid, uint8_t bit) {
    const AssetIndexRec* record = index.LookUp(kuid);
    if (!record) ADD_FAILURE() << "no record of " << kuid.GetLogString().Text();
    return record && record->flags1.Test(bit);
  }
};

TEST_F(DependencyTest, MissingDependencies) {
  struct Asked {
    KUID kuid;
    bool treatAbsentAsMissing;
    bool expected;
  };
  struct Row {
    const char* label;
    void (*build)(DependencyTest&);
    std::vector<Asked> asked;
  };
  const Row rows[] = {
      {"a cycle of installed assets lacks nothing",
       [](DependencyTest& t) {
         t.Add(kA, "A");
         t.Add(kB, "B");
         t.Depends(kA, {kB});
         t.Depends(kB, {kA});
       },
       {{kA, true, false}, {kB, true, false}}},
      {"an absent dependency",
       [](DependencyTest& t) {
         t.Add(kA, "A");
         t.Depends(kA, {kB});
       },
       {{kA, false, true}, {kB, false, false}, {kB, true, true}}},
      {"a dependency that is not installed is missing",
       [](DependencyTest& t) {
         t.Add(kA, "A");
         t.Add(kB, "B", kNoCopy);
         t.Depends(kA, {kB});
       },
       {{kA, false, true}, {kB, false, false}, {kB, true, true}}},
      {"lacking further down",
       [](DependencyTest& t) {
         t.Add(kA, "A");
         t.Add(kB, "B");
         t.Depends(kA, {kB});
         t.Depends(kB, {kC});
       },
       {{kA, true, true}, {kB, true, true}}},
      {"an obsolete dependency counts through its installed replacement",
       [](DependencyTest& t) {
         t.Add(kA, "A");
         t.Add(kD, "D");
         ASSERT_TRUE(t.index.GetObsoleteTable().AddObsoletion(kC, kD));
         t.Depends(kA, {kC});
       },
       {{kA, true, false}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Reset();
    row.build(*this);
    for (const Asked& a : row.asked) EXPECT_EQ(KELHasMissingDependencies(a.kuid, a.treatAbsentAsMissing), a.expected);
  }
}

TEST_F(DependencyTest, CycleCacheBothRecordsAndMarksTheIndexChanged) {
  Add(kA, "A");
  Add(kB, "B");
  Depends(kA, {kB});
  Depends(kB, {kA});
  EXPECT_FALSE(KELHasMissingDependencies(kA, true));
  EXPECT_TRUE(Known(kA, kMissingKnown));
  EXPECT_TRUE(Known(kB, kMissingKnown));
  EXPECT_TRUE(index.IsChanged());
  EXPECT_EQ(index.GetPendingChangeFlags() & 1u, 1u);
}

// A and B need each other and A also needs the absent C: B lacks C through A, whichever of the
// two is asked first, and the answer stays right when asked again.
TEST_F(DependencyTest, CycleAnswerDoesNotDependOnWhoIsAskedFirst) {
  for (const KUID& first : {kA, kB}) {
    SCOPED_TRACE(first.GetString().Text());
    Reset();
    Add(kA, "A");
    Add(kB, "B");
    Depends(kA, {kB, kC});
    Depends(kB, {kA});
    EXPECT_TRUE(KELHasMissingDependencies(first, true));
    EXPECT_TRUE(KELHasMissingDependencies(kB, true));
    EXPECT_TRUE(KELHasMissingDependencies(kA, true));
    EXPECT_TRUE(KELHasMissingDependencies(kB, true));
  }
}

TEST_F(DependencyTest, BrokenDependencies) {
  Add(kA, "A");
  AssetIndexRec* b = Add(kB, "B");
  Add(kC, "C");
  Add(kD, "D");
  Depends(kA, {kB});
  Depends(kC, {kA});
  Depends(kD, {kE});  // absent: not broken
  b->flags1.Put(AssetIndexRec::FAULTY, true);
  EXPECT_TRUE(KELHasBrokenDependency(kA));
  EXPECT_TRUE(KELHasBrokenDependency(kC));
  EXPECT_TRUE(KELHasBrokenDependency(kB));
  EXPECT_FALSE(KELHasBrokenDependency(kD));
  EXPECT_FALSE(KELHasBrokenDependency(kE));
  EXPECT_TRUE(Known(kA, kBrokenKnown));

  // The fixed asset is refreshed: the answers up its dependants are dropped and worked out again.
  b->flags1.Put(AssetIndexRec::FAULTY, false);
  b->flags1.Put(kBrokenKnown, true);
  index.RefreshRecord(b, false);
  EXPECT_FALSE(Known(kA, kBrokenKnown));
  EXPECT_FALSE(Known(kC, kBrokenKnown));
  EXPECT_FALSE(KELHasBrokenDependency(kC));
  EXPECT_FALSE(KELHasBrokenDependency(kA));
}

// A missing dependency arrives (a download installs it): its first refresh drops the cached
// answers of its dependants, though the new record has none of its own yet.
TEST_F(DependencyTest, ArrivingDependencyRefreshesItsDependants) {
  Add(kA, "A");
  Add(kC, "C");
  Depends(kA, {kB});
  Depends(kC, {kA});
  EXPECT_TRUE(KELHasMissingDependencies(kC, true));
  ASSERT_TRUE(Known(kA, kMissingKnown));

  AssetIndexRec* b = Add(kB, "B");
  ASSERT_FALSE(b->flags1.Test(kMissingKnown));
  index.RefreshRecord(b, false);
  EXPECT_FALSE(Known(kA, kMissingKnown));
  EXPECT_FALSE(Known(kC, kMissingKnown));
  EXPECT_FALSE(KELHasMissingDependencies(kA, true));
  EXPECT_FALSE(KELHasMissingDependencies(kC, true));
}

TEST_F(DependencyTest, DependenciesAndDependants) {
  const KUID xVersion1(10, 9, 1);
  const KUID xVersion3(10, 9, 3);
  Add(kA, "A");
  Add(kB, "B");
  Add(xVersion3, "X");
  Depends(kA, {kB, kC, kB});
  Depends(kB, {xVersion1});

  KUIDList list;
  EXPECT_TRUE(KELGetAssetDependencies(kA, list));
  EXPECT_EQ(ToVector(list), (std::vector<KUID>{kB, kC}));
  KUIDList none;
  EXPECT_TRUE(KELGetAssetDependencies(kE, none));
  EXPECT_EQ(none.Count(), 0u);

  KUIDList dependants;
  EXPECT_TRUE(KELGetAssetDependants(xVersion3, dependants));
  EXPECT_EQ(ToVector(dependants), (std::vector<KUID>{kB}));
  KUIDList ofB;
  KELGetAssetDependants(kB, ofB);
  EXPECT_EQ(ToVector(ofB), (std::vector<KUID>{kA}));
}

TEST_F(DependencyTest, NewestKUID) {
  Add(kC, "C");
  ASSERT_TRUE(index.GetObsoleteTable().AddObsoletion(kA, kB));
  ASSERT_TRUE(index.GetObsoleteTable().AddObsoletion(kB, kC));
  EXPECT_EQ(KELGetNewestKUID(kA), kC);
  EXPECT_EQ(KELGetNewestKUID(kD), kD);
  EXPECT_EQ(KELResolveNewestKUID(kA), kC);
  EXPECT_EQ(KELResolveNewestKUID(kD), kD);
}

TEST_F(DependencyTest, Closure) {
  Add(kA, "A");
  Add(kB, "B");
  Add(kD, "D");
  Depends(kA, {kB, kC});
  Depends(kB, {kD});
  Depends(kD, {kA, kE});
  KUIDList all, lacking;
  KELGetDependencyClosure(kA, all, lacking);
  EXPECT_EQ(ToVector(all), (std::vector<KUID>{kA, kB, kC, kD, kE}));
  EXPECT_EQ(ToVector(lacking), (std::vector<KUID>{kC, kE}));

  // Carried over to a second call: what is there already is not walked again.
  const KUID kF(10, 6, 0);
  Add(kF, "F");
  Depends(kF, {kB});
  KELGetDependencyClosure(kF, all, lacking);
  EXPECT_EQ(ToVector(all), (std::vector<KUID>{kA, kB, kC, kD, kE, kF}));
  EXPECT_EQ(ToVector(lacking), (std::vector<KUID>{kC, kE}));
  KELGetDependencyClosure(KUID(), all, lacking);
  EXPECT_EQ(all.Count(), 6u);

  // A lacking list carried over with a fresh all: the assets it names are walked again but not
  // listed twice; one it does not name is appended after them.
  KUIDList fresh;
  KUIDList carried;
  carried.Add(kE);
  KELGetDependencyClosure(kA, fresh, carried);
  EXPECT_EQ(ToVector(fresh), (std::vector<KUID>{kA, kB, kC, kD, kE}));
  EXPECT_EQ(ToVector(carried), (std::vector<KUID>{kE, kC}));
}

// An asset naming many dependencies, each several times, appended to lists of several lengths
// (below and past the length at which the list is no longer walked): each dependency once, in
// the asset's order, after what the list held, and none the list held already.
TEST_F(DependencyTest, ManyDependenciesEachOnceAfterTheList) {
  struct Row {
    int held;
    int distinct;
  };
  for (const Row row : {Row{0, 3}, Row{5, 4}, Row{5, 20}, Row{40, 2}, Row{3, 2000}}) {
    SCOPED_TRACE(testing::Message() << row.held << " held, " << row.distinct << " distinct");
    KUIDList list;
    std::vector<KUID> expected;
    for (int i = 0; i < row.held; ++i) {
      list.Add(KUID(20, 2 * i, 0));  // every second dependency is there already
      expected.push_back(KUID(20, 2 * i, 0));
    }
    KUIDList named;
    for (int round = 0; round < 3; ++round)
      for (int i = 0; i < row.distinct; ++i) named.Add(KUID(20, (i * 3 + round) % row.distinct, 0));
    for (auto it = named.Begin(); it != named.End(); ++it)
      if (std::find(expected.begin(), expected.end(), *it) == expected.end()) expected.push_back(*it);
    index.GetDependencyTable().SetDependencies(kA, named);
    EXPECT_TRUE(KELGetAssetDependencies(kA, list));
    EXPECT_EQ(ToVector(list), expected);
  }
}

// A closure of thousands of assets, each needing the next and assets met before it: each asset
// once in the order first met, and every one the index lacks in lacking in the same order.
TEST_F(DependencyTest, LongClosureInOrderFirstMet) {
  constexpr int kAssets = 3000;
  auto asset = [](int i) { return KUID(40, i, 0); };
  for (int i = 0; i < kAssets; ++i) {
    KUIDList list;
    list.Add(asset(i + 1));
    list.Add(asset(0));
    list.Add(asset(i / 2));
    list.Add(asset(i + 1));
    index.GetDependencyTable().SetDependencies(asset(i), list);
  }
  for (int i : {0, 1, 1000, kAssets}) Add(asset(i), "installed");
  KUIDList all, lacking;
  all.Add(kB);
  KELGetDependencyClosure(asset(0), all, lacking);
  std::vector<KUID> expectedAll{kB}, expectedLacking;
  for (int i = 0; i <= kAssets; ++i) {
    expectedAll.push_back(asset(i));
    if (i != 0 && i != 1 && i != 1000 && i != kAssets) expectedLacking.push_back(asset(i));
  }
  EXPECT_EQ(ToVector(all), expectedAll);
  EXPECT_EQ(ToVector(lacking), expectedLacking);
  // Asked again from an asset met already: nothing is added.
  KELGetDependencyClosure(asset(5), all, lacking);
  EXPECT_EQ(all.Count(), expectedAll.size());
  EXPECT_EQ(lacking.Count(), expectedLacking.size());
}

}  // namespace
