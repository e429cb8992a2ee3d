/*
 * Checks KELSearchAssets from three sides: a hand-made index of five records, a generated
 * installation, and several threads searching at once. The small fixture builds its records in
 * SetUp, and its tests compare results with literal KUID lists in the order of the index's sorted
 * array, so a wrong order fails as well as a wrong set. The generated test has no literal answers;
 * it compares each search with Scan, a plain walk that applies the same criteria. Searches can
 * write to the index by filling the missing-dependency cache, which is why some tests look at the
 * cache flag and at IsChanged too.
 */
#include "search/KELSearchCriteria.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "InstallationGenerator.h"
#include "ProcessIndexTestSupport.h"
#include "search/KELCategoryList.h"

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
  // Fields left alone matter as much as those set: Echo gets no rating and is expected among the
  // unrated beside Bravo's 255, and records without firstSeen are expected below a lower bound of
  // 150. Changing a value here can change the expected list of several rows in the Criteria table.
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
    // No record has this KUID, which makes Echo the one asset with a missing dependency.
    Depends(kEcho, {KUID(77, 7, 0)});
    Settle();
  }
  // Starts from an empty list, since KELSearchAssets appends to what it is given. The result keeps
  // the order in which the records were found.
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
  // The literal list pins the order itself: Delta's empty name comes first, and "bravo station"
  // stands between Alpha and Charlie although it begins with a small letter.
  EXPECT_EQ(inOrder, (std::vector<KUID>{kDelta, kAlpha, kBravo, kCharlie, kEcho}));
  for (const KUID& kuid : inOrder) {
    ASSERT_NE(index.LookUp(kuid), nullptr);
    // Default criteria do not ask about missing dependencies, so the search must not work them out
    // and store them.
    EXPECT_FALSE(index.LookUp(kuid)->flags1.Test(AssetIndexRec::MISSING_DEPENDENCIES_KNOWN));
  }
  EXPECT_FALSE(index.IsChanged());

  // found keeps what it held; a KUID found again is appended again.
  KUIDList found;
  // Echo is in the list before the search and is found by it, so the count is 1 + 5 = 6 with Echo
  // at both ends.
  found.Add(kEcho);
  KELSearchAssets(&criteria, &found);
  EXPECT_EQ(found.Count(), 6u);
  EXPECT_EQ(*found.Begin(), kEcho);
}

TEST_F(SearchTest, Criteria) {
  // In the tri-state fields 0 asks for records that have the property and 1 for those that lack
  // it, so enabled = 1 finds the disabled Charlie. The expected KUIDs must be written in array
  // order, not in the order the criteria name them.
  struct Row {
    const char* label;
    std::function<void(KELSearchCriteria&)> set;
    std::vector<KUID> expected;
  };
  // In the expressions ";" joins words that must all hold, "-" bars a word, and "|" separates
  // alternatives and binds more loosely. "BD;-ENV|TX" therefore takes Bravo (BD;IND) by its first
  // part and Delta (TX) by its second, while Charlie (BD;ENV) fails both.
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
         // Alpha's 500 lies between the bounds and Echo's 900 above them; the records with no
         // modification time set are not expected either.
         c.modifiedFrom = 400;
         c.modifiedTo = 600;
       },
       {kAlpha}},
      {"not rated", [](auto& c) { c.ratingMin = c.ratingMax = 255; }, {kBravo, kEcho}},
      {"three stars", [](auto& c) { c.ratingMin = c.ratingMax = 3; }, {kAlpha, kCharlie}},
      {"name equal, any case", [](auto& c) {
         // Mode 0 compares the whole name, while the default mode used by the next row looks for
         // the text anywhere in it.
         c.nameMode = 0;
         c.nameText = "CHARLIE";
       },
       {kCharlie}},
      {"name contained, any case", [](auto& c) { c.nameText = "LOCO"; }, {kAlpha, kEcho}},
      {"name mode 2 tests nothing", [](auto& c) {
         // No record's name contains this text, so getting all five back shows that the text was
         // ignored. In mode 0 even an empty text is tested, and finds the nameless Delta.
         c.nameMode = 2;
         c.nameText = "none";
       },
       {kDelta, kAlpha, kBravo, kCharlie, kEcho}},
      {"empty name of mode 0", [](auto& c) { c.nameMode = 0; }, {kDelta}},
      {"author", [](auto& c) { c.authorId = 20; }, {kDelta, kCharlie}},
      {"author not found", [](auto& c) { c.authorId = -666; }, {}},
      {"kuid list", [](auto& c) {
         // Echo is added first but expected last: the list selects records and has no say in their
         // order.
         c.kuidList.Add(kEcho);
         c.kuidList.Add(kBravo);
       },
       {kBravo, kEcho}},
      {"long kuid list",
       [](auto& c) {
         // Thousands of KUIDs, most of no record, some twice, other versions and the null KUID:
         // the records named, in the walk's order.
         for (int i = 0; i < 3000; ++i) c.kuidList.Add(KUID(10, 100 + i, 0));
         // Differs from Charlie's KUID only in the last number, and Charlie is not expected, so a
         // match needs all three numbers. Delta is added twice below and still found once.
         c.kuidList.Add(KUID(20, 3, 1));
         c.kuidList.Add(KUID());
         c.kuidList.Add(kDelta);
         c.kuidList.Add(kAlpha);
         c.kuidList.Add(kDelta);
       },
       {kDelta, kAlpha}},
      {"kuid list with a keyword", [](auto& c) {
         // These KUIDs share user 30 with Echo but belong to no record. The keyword expression
         // then applies to the listed records: "steam" is a keyword of Alpha, "station" a word of
         // Bravo's name.
         for (int i = 0; i < 500; ++i) c.kuidList.Add(KUID(30, 100 + i, 0));
         c.kuidList.Add(kAlpha);
         c.kuidList.Add(kBravo);
         c.keywordExpression = "steam|station";
         c.installed = 0;
       },
       {kAlpha, kBravo}},
      {"map kuid", [](auto& c) { c.mapKuid = kMap; }, {kCharlie}},
      {"keywords", [](auto& c) { c.keywordExpression = "steam|station"; }, {kAlpha, kBravo}},
      {"keywords of a class", [](auto& c) { c.keywordExpression = "locomotive"; }, {kAlpha, kEcho}},
      {"missing dependencies", [](auto& c) { c.missingDependencies = 0; }, {kEcho}},
      {"tests combined", [](auto& c) {
         // Each test narrows the last: installed drops Delta, TR leaves Alpha and Echo, and
         // builtIn = 1 drops Alpha.
         c.installed = 0;
         c.categoryExpression = "TR";
         c.builtIn = 1;
       },
       {kEcho}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Made anew for each row so that no criterion carries over; the index is shared by all rows.
    KELSearchCriteria criteria;
    row.set(criteria);
    EXPECT_EQ(Search(criteria), row.expected);
  }
}

// The searches the word index answers (keywords, author, a contained name) follow every change
// made after the first of them: edits, refreshes, removals, new assets, a sort and a refill.
TEST_F(SearchTest, IndexedSearchesFollowChanges) {
  // Has the same user number as Charlie and Delta, so creating it must lengthen an author result
  // that already has entries.
  const KUID kFresh(20, 6, 0);
  // These three helpers each set one criterion on fresh criteria, so an answer depends on that
  // kind of lookup alone.
  auto keyword = [&](const char* expression) {
    KELSearchCriteria c;
    c.keywordExpression = expression;
    return Search(c);
  };
  auto name = [&](const char* text) {
    KELSearchCriteria c;
    c.nameText = text;
    return Search(c);
  };
  auto author = [&](int32_t id) {
    KELSearchCriteria c;
    c.authorId = id;
    return Search(c);
  };
  using List = std::vector<KUID>;
  // Asked before the edits, so that the answers below cannot come from words gathered for the
  // first time after them.
  EXPECT_EQ(keyword("steam"), List{kAlpha});

  ASSERT_NE(index.LookUp(kAlpha), nullptr);
  index.LookUp(kAlpha)->SetKeywords("diesel");
  ASSERT_NE(index.LookUp(kBravo), nullptr);
  index.LookUp(kBravo)->SetOverrideName("Loco Works");
  AssetIndexRec* charlie = index.LookUp(kCharlie);
  ASSERT_NE(charlie, nullptr);
  // The class is assigned directly and RefreshRecord has to follow, whereas the setters used above
  // for keywords and name need no such call here.
  charlie->categoryClass = "TR;LOCO";
  index.RefreshRecord(charlie, false);
  EXPECT_EQ(keyword("steam"), List{});
  EXPECT_EQ(keyword("diesel"), List{kAlpha});
  // The override name takes the place of "bravo station" in the searched words, so "station" is
  // gone and "works" is found.
  EXPECT_EQ(keyword("station"), List{});
  EXPECT_EQ(keyword("works"), List{kBravo});
  // No name or keyword here holds this word; it comes from the class TR;LOCO, which Charlie has
  // just been given.
  EXPECT_EQ(keyword("locomotive"), (List{kAlpha, kCharlie, kEcho}));
  // The array keeps its order until it is sorted again.
  EXPECT_EQ(name("LOCO"), (List{kAlpha, kBravo, kEcho}));

  // RemoveAsset hands the record back, and the caller releases it.
  index.RemoveAsset(kEcho)->Release();
  EXPECT_EQ(keyword("locomotive"), (List{kAlpha, kCharlie}));
  EXPECT_EQ(author(30), List{});
  ASSERT_NE(index.CreateAsset(kFresh), nullptr);
  // The new record stands at the end of the array until the next sort.
  EXPECT_EQ(Search(KELSearchCriteria()), (List{kDelta, kAlpha, kBravo, kCharlie, kFresh}));
  EXPECT_EQ(author(20), (List{kDelta, kCharlie, kFresh}));
  EXPECT_EQ(name("new asset"), List{kFresh});
  // Both words are needed, but their order in the expression differs from that in the name, so
  // this is a match by words and not by phrase.
  EXPECT_EQ(keyword("asset;new"), List{kFresh});

  for (AssetIndexRec* record : index.RemoveAssets({kDelta, kAlpha})) record->Release();
  EXPECT_EQ(author(20), (List{kCharlie, kFresh}));
  // A single letter inside a word is enough for a name search: "Loco Works" and "Charlie" contain
  // an r, the new asset's name does not.
  EXPECT_EQ(name("r"), (List{kBravo, kCharlie}));
  // Bravo is now named "Loco Works", so sorting moves it behind Charlie; the searches must follow
  // the new order.
  index.SortIndex();
  EXPECT_EQ(name("r"), (List{kCharlie, kBravo}));
  EXPECT_EQ(Search(KELSearchCriteria()), (List{kCharlie, kBravo, kFresh}));

  // Echo comes back under the KUID it had before its removal, and the empty result for author 20
  // shows that nothing of the old records is left.
  index.Clear();
  Add(kEcho, "Echo Loco", kLocalCopy, "TR;LOCO");
  EXPECT_EQ(name("loco"), List{kEcho});
  EXPECT_EQ(keyword("echo;locomotive"), List{kEcho});
  EXPECT_EQ(author(20), List{});
}

// A generated installation searched through the word index and by a plain walk over the records
// with the list matcher, for a table of queries, before and after a round of changes.
struct GeneratedSearchTest : ResourceTest::ProcessIndexTest {
  struct Query {
    std::string label;
    KELSearchCriteria criteria;
  };

  // Folds copies of both texts byte by byte. The cast to unsigned char is needed because
  // std::tolower is undefined for negative values other than EOF.
  static bool ContainsAnyCase(const char* text, const std::string& pattern) {
    std::string a(text), b(pattern);
    for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return a.find(b) != std::string::npos;
  }

  // Knows only the five criteria that the queries use, and installed only for the value 0. A query
  // with any other criterion needs a matching test here, or the expected list will hold too many
  // records. Walking the sorted array gives the order the search must give.
  std::vector<KUID> Scan(const KELSearchCriteria& c) {
    std::vector<KUID> out;
    for (uint32_t i = 0; i < index.GetSortedCount(); ++i) {
      const AssetIndexRec& r = *index.GetSorted(i);
      if (c.keywordExpression.Text()[0] && !KELCategoryListMatches(r.GetSearchWords(), c.keywordExpression)) continue;
      if (c.authorId && r.kuid.userid != c.authorId) continue;
      if (c.nameText.Text()[0] && !ContainsAnyCase(r.GetDisplayName().Text(), c.nameText.Text())) continue;
      if (c.categoryExpression.Text()[0] && !KELCategoryListMatches(r.categoryClass, c.categoryExpression)) continue;
      if (c.installed == 0 && !r.IsInstalled()) continue;
      out.push_back(r.kuid);
    }
    return out;
  }

  void ExpectSameHits(const std::vector<Query>& queries, const char* when) {
    for (const Query& q : queries) {
      SCOPED_TRACE(std::string(when) + ": " + q.label);
      KUIDList found;
      KELSearchAssets(&q.criteria, &found);
      const std::vector<KUID> expected = Scan(q.criteria);
      EXPECT_EQ(ResourceTest::ToVector(found), expected);
    }
  }
};

TEST_F(GeneratedSearchTest, TheWordIndexFindsWhatAPlainWalkFinds) {
  // Fills the fixture's index and returns the author ids, of which the first and the last serve
  // the author queries.
  const fixtures::GeneratedInstallation made = fixtures::MakeInstallation({3000, 50, true}, index);
  const int32_t busy = made.authorIds.front();
  const int32_t rare = made.authorIds.back();
  std::vector<Query> queries;
  // Runs the setter at once, so the lambdas below may capture their loop variables by reference.
  auto add = [&](std::string label, auto set) {
    Query q{std::move(label), KELSearchCriteria()};
    set(q.criteria);
    queries.push_back(std::move(q));
  };
  // "-steam;-diesel|gantry" has an alternative made only of barred words, so records match it by
  // what they lack, which looking up the named words cannot supply by itself.
  for (const char* e : {"steam", "steam;-diesel", "rural|urban;winter", "locomotive", "-steam;-diesel|gantry",
                        "gantry;crane", "nothing-like-it"})
    add(std::string("keywords ") + e, [&](KELSearchCriteria& c) { c.keywordExpression = e; });
  // "e s" spans the end of one word and the start of the next, so whole words are not enough to
  // answer a name query.
  for (const char* t : {"loco", "LOCO 1", "halt crane", "e s", "zeppelin"})
    add(std::string("name ") + t, [&](KELSearchCriteria& c) { c.nameText = t; });
  add("busy author", [&](KELSearchCriteria& c) { c.authorId = busy; });
  add("rare author", [&](KELSearchCriteria& c) { c.authorId = rare; });
  add("busy author, installed", [&](KELSearchCriteria& c) {
    c.authorId = busy;
    c.installed = 0;
  });
  add("rare author, a kind", [&](KELSearchCriteria& c) {
    c.authorId = rare;
    c.categoryExpression = "TR|BD";
  });
  add("keyword, kind and name", [&](KELSearchCriteria& c) {
    c.keywordExpression = "steam";
    c.categoryExpression = "TR;LOC";
    c.nameText = "o";
  });
  ExpectSameHits(queries, "as generated");

  // Keywords and names edited, records removed one by one and in a batch, new ones made.
  std::vector<KUID> kuids;
  // The KUIDs are copied first because the loop below removes records from the index while it
  // runs.
  for (auto it = index.GetRecords().Begin(); it != index.GetRecords().End(); ++it) kuids.push_back((*it)->kuid);
  std::vector<KUID> batch;
  // The edits come before the removal, as the record is not to be touched once released. With 40
  // records or more the batch also names one already removed: 39 is a multiple of 13 and leaves 5
  // when divided by 17.
  for (size_t i = 0; i < kuids.size(); ++i) {
    AssetIndexRec* record = index.LookUp(kuids[i]);
    if (i % 7 == 0) record->SetKeywords("steam;rural");
    if (i % 11 == 0) record->SetOverrideName(("Loco gantry " + std::to_string(i)).c_str());
    if (i % 13 == 0) index.RemoveAsset(kuids[i])->Release();
    if (i % 17 == 5) batch.push_back(kuids[i]);
  }
  for (AssetIndexRec* record : index.RemoveAssets(batch)) record->Release();
  for (int i = 0; i < 40; ++i) {
    AssetIndexRec* record = index.CreateAsset(KUID(rare, 900000 + i, 0));
    ASSERT_NE(record, nullptr);
    // Mixes the cases: number 0 keeps what CreateAsset gave it, 1 gets a name and keywords, 2
    // keywords only and 3 a name only.
    if (i % 2) record->SetUserName(("Halt crane " + std::to_string(i)).c_str());
    if (i % 3) record->SetKeywords("gantry;winter");
  }
  ExpectSameHits(queries, "after changes");
  // The edited names and new records now move to their sorted places, so the same queries must
  // agree in a different order.
  index.SortIndex();
  ExpectSameHits(queries, "sorted again");
}

TEST_F(SearchTest, CachedPropertiesAreFilledOnlyWhenTested) {
  KELSearchCriteria criteria;
  criteria.installed = 1;  // Delta fails before the missing-dependency test is reached
  criteria.missingDependencies = 1;
  EXPECT_EQ(Search(criteria), (std::vector<KUID>{kDelta}));
  ASSERT_NE(index.LookUp(kEcho), nullptr);
  // Echo is installed, so installed = 1 rules it out and its dependencies are never looked at.
  // Delta passes that test, has its answer stored, and the index counts as changed by it.
  EXPECT_FALSE(index.LookUp(kEcho)->flags1.Test(AssetIndexRec::MISSING_DEPENDENCIES_KNOWN));
  ASSERT_NE(index.LookUp(kDelta), nullptr);
  EXPECT_TRUE(index.LookUp(kDelta)->flags1.Test(AssetIndexRec::MISSING_DEPENDENCIES_KNOWN));
  EXPECT_TRUE(index.IsChanged());

  KELSearchCriteria obsolete;
  // The first KUID is the one that becomes obsolete. Alpha still counts in the currentVersion
  // search below, which expects all five records.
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
  // Ring 1 holds assets 4 to 7, where 4 needs 5, 5 needs 6, 6 needs 7 and 7 needs 4 again, so
  // following dependencies without a stop would never end. In every fifth ring the last asset has
  // no copy.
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
  // Clears the flag that says the answer is known, so that the next search has to work it out
  // again.
  auto clearCaches = [&] {
    for (auto it = index.GetRecords().Begin(); it != index.GetRecords().End(); ++it)
      (*it)->flags1.Put(AssetIndexRec::MISSING_DEPENDENCIES_KNOWN, false);
  };
  KELSearchCriteria criteria;
  criteria.missingDependencies = 0;
  KUIDList single;
  KELSearchAssets(&criteria, &single);
  const std::vector<KUID> expected = ResourceTest::ToVector(single);
  // If no asset were missing anything, the comparisons below would hold for empty lists and prove
  // little.
  EXPECT_FALSE(expected.empty());
  for (int round = 0; round < 8; ++round) {
    // Without this the threads would find the caches filled by the search before and would have
    // nothing to write.
    clearCaches();
    // Sized before the threads start: each writes only its own element, so the vector needs no
    // lock. The results are read after all threads are joined.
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
