#include "index/AssetIndex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>
#include <vector>
#include <string>

#include "search/KELDependencyTable.h"
#include "text/TextCompare.h"
#include "values/KUIDSetContainer.h"
#include "ResourceTestSupport.h"
#include "values/VersionData.h"
#include "TestSeed.h"

namespace {

using ResourceTest::MemoryConfigs;
using ResourceTest::NewRecord;
using ResourceTest::TempRoot;
using ResourceTest::PrivateIndex;

bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

TagContainer ConfigObsoleting(std::initializer_list<KUID> kuids) {
  KUIDList list;
  for (const KUID& kuid : kuids) list.Add(kuid);
  TagContainer config;
  config.Create();
  TagContainer table = WriteKUIDSetToContainer(list);
  config.SetSubContainer("obsolete-table", table);
  return config;
}

// Reads the pairs into the table through their stored form, as from an index file.
bool ReadPairs(KELDependencyTable& table, const std::vector<KELDependencyTable::Pair>& pairs) {
  ResourceTest::MemoryStream file;
  file.stream.WriteUInt(0);
  file.stream.WriteUInt(static_cast<uint32_t>(pairs.size()));
  for (const KELDependencyTable::Pair& pair : pairs) {
    pair.asset.Write(file.stream);
    pair.dependency.Write(file.stream);
  }
  file.Rewind();
  return table.Read(file.stream);
}

TEST(AssetIndex, HashAndSortedArray) {
  PrivateIndex p;
  AssetIndex& index = p.index;
  EXPECT_EQ(index.GetSortedCapacity(), 0u);
  index.InsertRecord(NewRecord(KUID(1, 2, 0), "bridge"));
  EXPECT_EQ(index.GetSortedCapacity(), 8192u);
  index.InsertRecord(NewRecord(KUID(1, 3, 0), "Alpha"));
  index.InsertRecord(NewRecord(KUID(1, 4, 0), "Bridge"));
  // Appending never re-sorts.
  EXPECT_STREQ(index.GetSorted(0)->userName.Text(), "bridge");
  EXPECT_STREQ(index.GetSorted(1)->userName.Text(), "Alpha");
  index.SortIndex();
  EXPECT_STREQ(index.GetSorted(0)->userName.Text(), "Alpha");
  EXPECT_STRCASEEQ(index.GetSorted(1)->GetDisplayName().Text(), "bridge");
  EXPECT_STRCASEEQ(index.GetSorted(2)->GetDisplayName().Text(), "bridge");
  EXPECT_EQ(index.GetSorted(3), nullptr);

  // The sorted array grows to the next multiple of 8192 above count + 1.
  for (int i = 3; i < 8191; ++i) index.InsertRecord(NewRecord(KUID(2, i, 0)));
  EXPECT_EQ(index.GetSortedCount(), 8191u);
  EXPECT_EQ(index.GetSortedCapacity(), 8192u);
  EXPECT_EQ(index.InsertRecord(NewRecord(KUID(2, 9000, 0))), 8192u);
  EXPECT_EQ(index.GetSortedCapacity(), 8192u);
  EXPECT_EQ(index.InsertRecord(NewRecord(KUID(2, 9001, 0))), 8193u);
  EXPECT_EQ(index.GetSortedCapacity(), 16384u);
  EXPECT_EQ(index.GetRecordCount(), 8193u);
  EXPECT_NE(index.FindAsset(KUID(2, 5000, 0)), nullptr);
  EXPECT_EQ(index.FindAsset(KUID(2, 5000, 1)), nullptr);
  ASSERT_NE(index.LookUp(KUID(1, 2, 0)), nullptr);
  EXPECT_EQ(index.LookUp(KUID(1, 2, 0))->GetIndex(), &index);
}

// Removal finds each record in the sorted array, also among records appended since the last sort
// and after the appends ran the sort orders far past the count.
TEST(AssetIndex, RemovingKeepsTheSortedArrayInOrder) {
  PrivateIndex p;
  AssetIndex& index = p.index;
  for (const char* name : {"delta", "alpha", "charlie", "bravo"})
    index.InsertRecord(NewRecord(KUID(1, name[0], 0), name));
  index.SortIndex();
  index.InsertRecord(NewRecord(KUID(1, 'z', 0), "zulu"));
  index.InsertRecord(NewRecord(KUID(1, 'e', 0), "echo"));
  auto names = [&] {
    std::string out;
    for (uint32_t i = 0; i < index.GetSortedCount(); ++i) out += index.GetSorted(i)->userName.Text()[0];
    return out;
  };
  ASSERT_EQ(names(), "abcdze");
  index.RemoveAsset(KUID(1, 'c', 0))->Release();
  index.RemoveAsset(KUID(1, 'z', 0))->Release();
  EXPECT_EQ(names(), "abde");
  // 20,000 records in and out, one at a time: the orders start again several times.
  for (int i = 0; i < 20000; ++i) {
    index.InsertRecord(NewRecord(KUID(2, i, 0), "temporary"));
    if (i % 2) index.RemoveAsset(KUID(2, i - 1, 0))->Release();
    if (i % 2) index.RemoveAsset(KUID(2, i, 0))->Release();
  }
  EXPECT_EQ(names(), "abde");
  index.RemoveAsset(KUID(1, 'a', 0))->Release();
  index.RemoveAsset(KUID(1, 'e', 0))->Release();
  EXPECT_EQ(names(), "bd");
  EXPECT_EQ(index.GetRecordCount(), 2u);
}

// Names that agree in their first eight letters, end within them, differ only in case, or hold
// control characters (which sort after every letter) come out in compare order.
TEST(AssetIndex, SortIndexOrdersLongAndShortNames) {
  PrivateIndex p;
  const char* names[] = {"Station building B", "station", "Station building a", "Stationx", "Station\x01",
                         "Station building", "STATION BUILDING", "Stat", "Station ", "Station_"};
  int content = 1;
  for (const char* name : names) p.index.InsertRecord(NewRecord(KUID(1, content++, 0), name));
  p.index.SortIndex();
  // At the eighth letter: 'x' (24) before ' ' (32) before '_' (95) before a control character.
  const char* expected[] = {"Stat",
                            "station",
                            "Stationx",
                            "Station ",
                            "Station building",
                            "STATION BUILDING",
                            "Station building a",
                            "Station building B",
                            "Station_",
                            "Station\x01"};
  std::vector<std::string> sorted;
  for (uint32_t i = 0; i < p.index.GetSortedCount(); ++i) sorted.push_back(p.index.GetSorted(i)->userName.Text());
  // "Station building" and "STATION BUILDING" compare equal: either order.
  if (sorted[4] == "STATION BUILDING") std::swap(sorted[4], sorted[5]);
  EXPECT_EQ(sorted, std::vector<std::string>(std::begin(expected), std::end(expected)));
}

// The sorted array after each change and SortIndex against a full sort of the same records:
// names changed (user and override names), records appended and removed, a few at a time (put
// in place one by one) and many at once (sorted whole), runs of names that all fall between the
// same two records (whose orders run out of room), and the slots' orders in step (SortSlots and
// removal find records by them).
TEST(AssetIndex, SortingAfterChangesGivesTheOrderOfAFullSort) {
  const unsigned seed = testsupport::TestSeed("ASSET_INDEX_SORT_SEED", "sorting after changes");
  std::mt19937 rng(seed);
  PrivateIndex p;
  AssetIndex& index = p.index;
  int next = 0, named = 0;
  auto randomName = [&] {
    std::string name;
    for (int i = 0, n = 1 + static_cast<int>(rng() % 12); i < n; ++i) name += "abcdeABCDE _x"[rng() % 13];
    return name + "#" + std::to_string(++named);  // names are unique: one order is right
  };
  auto insert = [&](const std::string& name) { index.InsertRecord(NewRecord(KUID(7, ++next, 0), name.c_str())); };
  for (int i = 0; i < 3000; ++i) insert(randomName());
  index.SortIndex();
  auto check = [&](const std::string& what) {
    SCOPED_TRACE(what);
    std::vector<AssetIndexRec*> expected;
    for (auto it = index.GetRecords().Begin(); it != index.GetRecords().End(); ++it) expected.push_back(*it);
    std::sort(expected.begin(), expected.end(), [](const AssetIndexRec* a, const AssetIndexRec* b) {
      return CompareTextNoCase(a->GetDisplayName().Text(), b->GetDisplayName().Text()) < 0;
    });
    ASSERT_EQ(index.GetSortedCount(), expected.size());
    std::vector<uint32_t> slots;
    for (uint32_t i = 0; i < index.GetSortedCount(); ++i) {
      ASSERT_EQ(index.GetSorted(i), expected[i]) << "position " << i;
      slots.push_back(index.GetSortedSlot(i));
    }
    std::vector<uint32_t> shuffled = slots;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    index.SortSlots(shuffled);
    ASSERT_EQ(shuffled, slots);
  };
  check("first sort");
  auto anyRecord = [&] {
    auto it = index.GetRecords().Begin();
    for (uint32_t i = rng() % index.GetRecordCount(); i > 0; --i) ++it;
    return *it;
  };
  for (int round = 0; round < 300; ++round) {
    const int changes = round % 10 == 9 ? 40 : 1 + static_cast<int>(rng() % 4);
    for (int c = 0; c < changes; ++c) {
      switch (rng() % 5) {
        case 0: insert(randomName()); break;
        case 1: index.RemoveAsset(anyRecord()->kuid)->Release(); break;
        case 2: anyRecord()->SetOverrideName(Brov::String(randomName().c_str())); break;
        default: anyRecord()->SetUserName(Brov::String(randomName().c_str())); break;
      }
    }
    index.SortIndex();
    check("round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
  // Runs of names between the same two records, rising and falling.
  for (int i = 0; i < 200; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "c#m%05d", i);
    insert(name);
    std::snprintf(name, sizeof name, "c#n%05d", 1000 - i);
    insert(name);
    index.SortIndex();
  }
  check("runs");
}

// Records of equal names keep the order they have when records move around them; one appended
// with the same name comes after them.
TEST(AssetIndex, EqualNamesKeepTheirOrderWhenOthersArePutInPlace) {
  PrivateIndex p;
  AssetIndex& index = p.index;
  for (int i = 1; i <= 40; ++i) index.InsertRecord(NewRecord(KUID(8, i, 0), i % 2 ? "same" : "other"));
  index.SortIndex();
  auto sames = [&] {
    std::vector<KUID> out;
    for (uint32_t i = 0; i < index.GetSortedCount(); ++i)
      if (std::string(index.GetSorted(i)->GetDisplayName().Text()) == "same") out.push_back(index.GetSorted(i)->kuid);
    return out;
  };
  const std::vector<KUID> before = sames();
  index.LookUp(KUID(8, 2, 0))->SetUserName("zzz");
  index.LookUp(KUID(8, 4, 0))->SetUserName("aaa");
  index.InsertRecord(NewRecord(KUID(8, 100, 0), "same"));
  index.InsertRecord(NewRecord(KUID(8, 101, 0), "sam"));
  index.SortIndex();
  std::vector<KUID> expected = before;
  expected.push_back(KUID(8, 100, 0));
  EXPECT_EQ(sames(), expected);
  EXPECT_STREQ(index.GetSorted(0)->GetDisplayName().Text(), "aaa");
  EXPECT_EQ(index.GetSorted(index.GetSortedCount() - 1)->kuid, KUID(8, 2, 0));
}

TEST(AssetIndex, CreateAsset) {
  PrivateIndex p;
  struct Source : KELKUIDSource {
    KUID CreateKUID() override { return KUID(-2, ++next, 0); }
    void UpdateUserID() override { ++updates; }
    int next = 0;
    int updates = 0;
  } source;
  AssetIndexRec* created = p.index.CreateAsset(KUID(5, 6, 0));
  ASSERT_NE(created, nullptr);
  EXPECT_STREQ(created->categoryClass.Text(), "?");
  EXPECT_STREQ(created->userName.Text(), "New Asset");
  EXPECT_STREQ(created->GetSearchWords().Text(), "new;asset");
  EXPECT_EQ(p.index.CreateAsset(KUID(5, 6, 0)), nullptr);
  // Without a generator a null KUID gets no record; with one it gets a new KUID.
  EXPECT_EQ(p.index.CreateAsset(KUID()), nullptr);
  p.index.SetKUIDSource(&source);
  AssetIndexRec* fresh = p.index.CreateAsset(KUID());
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->kuid, KUID(-2, 1, 0));
  EXPECT_EQ(p.index.GetRecordCount(), 2u);
  EXPECT_TRUE(p.index.IsChanged());
  EXPECT_EQ(p.index.GetPendingChangeFlags(), 1u);
  ResourceTest::MemoryStream file;
  p.index.WriteDatabase(file.stream);
  EXPECT_EQ(source.updates, 1);
}

TEST(AssetIndex, ObsoleteTable) {
  const KUID a(1, 1, 0), b(1, 2, 0), c(1, 3, 0);
  {
    ObsoleteAssetHash table;
    EXPECT_TRUE(table.AddObsoletion(a, b));
    EXPECT_TRUE(table.AddObsoletion(b, c));
    EXPECT_EQ(table.FindReplacement(a), c);
    EXPECT_EQ(table.FindReplacement(b), c);
    EXPECT_EQ(table.FindEntry(a)->declared, b);
    KUIDList byC;
    table.GetObsoletedBy(c, byC);
    EXPECT_EQ(byC.Count(), 2u);
  }
  {
    ObsoleteAssetHash table;
    ASSERT_TRUE(table.AddObsoletion(a, b));
    EXPECT_FALSE(table.AddObsoletion(b, a));
    EXPECT_FALSE(table.AddObsoletion(KUID(), a));
    EXPECT_FALSE(table.AddObsoletion(a, KUID()));
    EXPECT_EQ(table.Count(), 1u);
    EXPECT_EQ(table.FindReplacement(a), b);
    EXPECT_TRUE(table.FindReplacement(b).IsNull());
    table.RemoveByReplacement(b);
    EXPECT_EQ(table.Count(), 0u);
  }
  {
    // Stored in table order: bucket 3 (3:0:0) before bucket 65 (1:2:0), whatever the filing order.
    ObsoleteAssetHash table;
    ASSERT_TRUE(table.AddObsoletion(KUID(1, 2, 0), c));
    ASSERT_TRUE(table.AddObsoletion(KUID(3, 0, 0), c));
    ResourceTest::MemoryStream out;
    table.Write(out.stream);
    EXPECT_EQ(out.Bytes(), ResourceTest::FromHex("00000000  03000000 01000000  00000000 03000000"
                                                 "          03000000 01000000  02000000 01000000"
                                                 "          FFFFFFFF FFFFFFFF"));
  }
}

// A configuration comes from the reader set at the time of the call: what was answered before a
// reader was set (none) is not what the new reader answers.
TEST(AssetIndex, AReaderSetAfterAReadIsAskedAgain) {
  PrivateIndex p;
  AssetIndexRec* record = NewRecord(KUID(100, 9, 0), "Hut");
  p.index.InsertRecord(record);
  EXPECT_FALSE(p.index.GetAssetConfig(record).IsValid());
  MemoryConfigs configs;
  configs.Set(record->kuid, ConfigObsoleting({KUID(100, 8, 0)}));
  p.index.SetConfigReader(&configs);
  EXPECT_TRUE(p.index.GetAssetConfig(record).IsValid());
  p.index.SetConfigReader(nullptr);
  EXPECT_FALSE(p.index.GetAssetConfig(record).IsValid());
}

TEST(AssetIndex, ObsoletionInfoFromConfigs) {
  PrivateIndex p;
  MemoryConfigs configs;
  p.index.SetConfigReader(&configs);
  AssetIndexRec* record = NewRecord(KUID(100, 7, 3), "Shed v3");
  record->localPath = "local/shed";
  p.index.InsertRecord(record);
  configs.Set(record->kuid, ConfigObsoleting({KUID(200, 1, 0), KUID(100, 8, 0), KUID(100, 7, 9)}));
  p.index.AddObsoletionInfo(record);
  EXPECT_FALSE(p.index.AreObsoleteFlagsValid());

  ObsoleteAssetHash& table = p.index.GetObsoleteTable();
  EXPECT_TRUE(table.FindReplacement(KUID(200, 1, 0)).IsNull());  // another author's asset
  EXPECT_TRUE(table.FindReplacement(KUID(100, 7, 9)).IsNull());  // its own content, another version
  EXPECT_EQ(table.FindReplacement(KUID(100, 8, 0)), record->kuid);
  for (int v = 0; v < 3; ++v) EXPECT_EQ(table.FindReplacement(KUID(100, 7, v)), record->kuid) << v;
  EXPECT_EQ(table.Count(), 4u);

  AssetIndexRec* old = NewRecord(KUID(100, 7, 1));
  p.index.InsertRecord(old);
  EXPECT_TRUE(p.index.IsObsolete(old));
  EXPECT_FALSE(p.index.IsObsolete(record));
  EXPECT_TRUE(p.index.AreObsoleteFlagsValid());
  EXPECT_EQ(p.index.GetReplacement(KUID(100, 7, 1)), record->kuid);
  EXPECT_EQ(p.index.GetReplacement(KUID(100, 9, 1)), KUID(100, 9, 1));

  // Current version: the version-0 KUID resolves to this record.
  old->localPath = "";
  EXPECT_TRUE(record->IsCurrentVersion());
  EXPECT_FALSE(old->IsCurrentVersion());

  p.index.RemoveObsoletionInfo(record);
  EXPECT_EQ(table.Count(), 0u);
}

TEST(AssetIndex, ResolveReplacementEndsOnCycles) {
  YWSetProductVersionNumber(3.5f);
  PrivateIndex p;
  const KUID a(1, 1, 0), b(1, 2, 0), c(1, 3, 0);
  for (const KUID& kuid : {a, b, c}) p.index.InsertRecord(NewRecord(kuid));
  ObsoleteAssetHash& table = p.index.GetObsoleteTable();
  ASSERT_TRUE(table.AddObsoletion(a, b));
  ASSERT_TRUE(table.AddObsoletion(b, c));
  EXPECT_EQ(p.index.ResolveReplacement(a), c);
  ASSERT_NE(p.index.LookUp(c), nullptr);
  p.index.LookUp(c)->flags0.Put(AssetIndexRec::ENABLED, false);
  EXPECT_EQ(p.index.ResolveReplacement(a), b);  // a disabled replacement does not count
  ASSERT_NE(p.index.LookUp(b), nullptr);
  p.index.LookUp(b)->build = 9.0f;
  EXPECT_EQ(p.index.ResolveReplacement(a), a);  // nor one this program cannot run

  // B by A after A by B, then B by C: the declared members now go round in a circle.
  ASSERT_TRUE(table.AddObsoletion(b, a));
  EXPECT_EQ(table.FindEntry(b)->declared, a);
  EXPECT_EQ(table.FindEntry(a)->declared, b);
  ASSERT_NE(p.index.LookUp(b), nullptr);
  p.index.LookUp(b)->build = 0.0f;
  EXPECT_EQ(p.index.ResolveReplacement(a), a);
  EXPECT_EQ(p.index.ResolveReplacement(b), b);

  // A version-1 table keeps the declared members it stores, which may go round in a circle.
  PrivateIndex q;
  for (const KUID& kuid : {a, b}) q.index.InsertRecord(NewRecord(kuid));
  ResourceTest::MemoryStream file;
  file.stream.WriteUInt(1);
  for (const KUID& kuid : {c, a, b, c, b, a}) kuid.Write(file.stream);
  KUID().Write(file.stream);
  file.Rewind();
  ASSERT_TRUE(q.index.GetObsoleteTable().Read(file.stream));
  EXPECT_EQ(q.index.GetObsoleteTable().FindEntry(a)->declared, b);
  EXPECT_EQ(q.index.GetObsoleteTable().FindEntry(b)->declared, a);
  EXPECT_EQ(q.index.GetObsoleteTable().FindReplacement(a), c);
  EXPECT_EQ(q.index.ResolveReplacement(a), a);
  EXPECT_EQ(q.index.ResolveReplacement(c), c);
}

// Packages may declare long chains of replacements: the deepest usable KUID of a chain of
// thousands wins.
TEST(AssetIndex, ResolveReplacementFollowsLongChains) {
  YWSetProductVersionNumber(3.5f);
  PrivateIndex p;
  constexpr int kChain = 3000;
  for (int i = 0; i < kChain; ++i) p.index.InsertRecord(NewRecord(KUID(2, i, 0)));
  ObsoleteAssetHash& table = p.index.GetObsoleteTable();
  for (int i = 0; i + 1 < kChain; ++i) ASSERT_TRUE(table.AddObsoletion(KUID(2, i, 0), KUID(2, i + 1, 0)));
  EXPECT_EQ(p.index.ResolveReplacement(KUID(2, 0, 0)), KUID(2, kChain - 1, 0));
  EXPECT_EQ(p.index.ResolveReplacement(KUID(2, 1234, 0)), KUID(2, kChain - 1, 0));
  ASSERT_NE(p.index.LookUp(KUID(2, kChain - 1, 0)), nullptr);
  p.index.LookUp(KUID(2, kChain - 1, 0))->flags0.Put(AssetIndexRec::ENABLED, false);
  EXPECT_EQ(p.index.ResolveReplacement(KUID(2, 0, 0)), KUID(2, kChain - 2, 0));
  EXPECT_EQ(p.index.ResolveReplacement(KUID(2, kChain - 1, 0)), KUID(2, kChain - 1, 0));
}

TEST(AssetIndex, RefreshClearsDependencyChecksUpThroughDependants) {
  PrivateIndex p;
  const KUID base(1, 1, 0), middle(1, 2, 0), top(1, 3, 0), unrelated(1, 4, 0);
  for (const KUID& kuid : {base, middle, top, unrelated}) {
    AssetIndexRec* record = NewRecord(kuid);
    record->flags1.Put(AssetIndexRec::MISSING_DEPENDENCIES_KNOWN | AssetIndexRec::HAS_MISSING_DEPENDENCIES |
                           AssetIndexRec::BROKEN_DEPENDENCIES_KNOWN,
                       true);
    p.index.InsertRecord(record);
  }
  KUIDList onBase, onMiddle, onTop;
  onBase.Add(KUID(1, 1, 5));  // another version of base
  onMiddle.Add(middle);
  onTop.Add(top);
  KELDependencyTable& deps = p.index.GetDependencyTable();
  deps.SetDependencies(middle, onBase);
  deps.SetDependencies(top, onMiddle);
  deps.SetDependencies(base, onTop);  // a cycle ends the walk too

  p.index.RefreshRecord(p.index.LookUp(base), false);
  for (const KUID& kuid : {base, middle, top}) {
    const AssetIndexRec* record = p.index.LookUp(kuid);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->flags1.Test(AssetIndexRec::MISSING_DEPENDENCIES_KNOWN)) << kuid.GetLogString().Text();
    EXPECT_FALSE(record->flags1.Test(AssetIndexRec::BROKEN_DEPENDENCIES_KNOWN)) << kuid.GetLogString().Text();
    EXPECT_TRUE(record->flags1.Test(AssetIndexRec::HAS_MISSING_DEPENDENCIES));
  }
  ASSERT_NE(p.index.LookUp(unrelated), nullptr);
  EXPECT_TRUE(p.index.LookUp(unrelated)->flags1.Test(AssetIndexRec::MISSING_DEPENDENCIES_KNOWN));
}

TEST(AssetIndex, FullRefreshFilesDependenciesAndObsoletions) {
  PrivateIndex p;
  MemoryConfigs configs;
  p.index.SetConfigReader(&configs);
  AssetIndexRec* record = NewRecord(KUID(7, 1, 1), "Loco");
  record->localPath = "local/loco";
  p.index.InsertRecord(record);
  TagContainer config = ConfigObsoleting({KUID(7, 9, 0)});
  config.SetKUID("bogey", KUID(8, 1, 0));
  config.SetString("engine", "<kuid2:8:2:1>");
  config.SetKUID("self", KUID(7, 1, 1));
  config.SetKUID("gone", KUID(7, 9, 0));
  configs.Set(record->kuid, config);

  p.index.RefreshRecord(record, true);
  KUIDList dependencies;
  p.index.GetDependencyTable().GetDependencies(record->kuid, dependencies, &p.index);
  ASSERT_EQ(dependencies.Count(), 2u);
  EXPECT_EQ(dependencies[0], KUID(8, 1, 0));
  EXPECT_EQ(dependencies[1], KUID(8, 2, 1));
  EXPECT_EQ(p.index.GetReplacement(KUID(7, 9, 0)), record->kuid);
  EXPECT_EQ(p.index.GetReplacement(KUID(7, 1, 0)), record->kuid);
  EXPECT_NE(record->lastModified, 0u);
  EXPECT_EQ(record->firstSeen, record->lastModified);
}

TEST(AssetIndex, TouchMovesTheIndexFileAsideOnce) {
  TempRoot root;
  std::ofstream(root / "assets.tdx") << "first";
  ::mkdir((root / "cache").c_str(), 0777);
  std::ofstream(root / "cache/assets.tdx") << "stale copy";
  AssetIndex index;
  EXPECT_FALSE(index.IsChanged());
  EXPECT_EQ(index.Touch(2), 2u);
  EXPECT_TRUE(index.IsChanged());
  EXPECT_FALSE(Exists(root / "assets.tdx"));
  EXPECT_FALSE(Exists(root / "cache/assets.tdx"));
  std::string moved;
  std::ifstream(root / "cache/assets.bku") >> moved;
  EXPECT_EQ(moved, "first");

  // Later changes leave a new file where it is.
  std::ofstream(root / "assets.tdx") << "second";
  EXPECT_EQ(index.Touch(4), 6u);
  EXPECT_TRUE(Exists(root / "assets.tdx"));
  EXPECT_EQ(index.TakePendingChangeFlags(), 6u);
  EXPECT_EQ(index.GetPendingChangeFlags(), 0u);

  // Once written, the next first change moves it again.
  index.SetUnchanged();
  index.Touch(1);
  EXPECT_FALSE(Exists(root / "assets.tdx"));
  std::ifstream(root / "cache/assets.bku") >> moved;
  EXPECT_EQ(moved, "second");
}

TEST(AssetIndex, ConcurrentTouchesMoveTheFileOnce) {
  TempRoot root;
  std::ofstream(root / "assets.tdx") << "first";
  AssetIndex index;
  std::vector<std::thread> threads;
  for (uint32_t i = 0; i < 8; ++i) {
    threads.emplace_back([&index, i] {
      for (int n = 0; n < 200; ++n) index.Touch(1u << i);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(index.IsChanged());
  EXPECT_EQ(index.GetPendingChangeFlags(), 0xFFu);
  std::string moved;
  std::ifstream(root / "cache/assets.bku") >> moved;
  EXPECT_EQ(moved, "first");
  EXPECT_FALSE(Exists(root / "assets.tdx"));
}

TEST(AssetIndex, ClearRunsHooksOfTheProcessIndex) {
  static int runs = 0;
  runs = 0;
  auto hook = [](AssetIndex&) { ++runs; };
  AssetIndex::AddClearHook(hook);
  PrivateIndex p;
  p.index.Clear();
  EXPECT_EQ(runs, 0);
  {
    AssetIndex processIndex;
    processIndex.Clear();
    EXPECT_EQ(runs, 1);
  }
  AssetIndex::RemoveClearHook(hook);
}

TEST(KELDependencyTable, DependenciesAndDependants) {
  KELDependencyTable table;
  const KUID shed(1, 1, 2), roof(1, 2, 0), door(1, 3, 0);
  KUIDList list;
  list.Add(roof);
  list.Add(KUID());
  list.Add(door);
  table.SetDependencies(shed, list);
  table.SetDependencies(KUID(), list);
  EXPECT_EQ(table.PairCount(), 2u);
  KUIDList dependants;
  table.GetDependants(KUID(1, 2, 7), dependants);  // another version of roof
  ASSERT_EQ(dependants.Count(), 1u);
  EXPECT_EQ(dependants[0], shed);
  list.Clear();
  list.Add(door);
  table.SetDependencies(shed, list);
  KUIDList dependencies;
  table.GetDependencies(shed, dependencies);
  ASSERT_EQ(dependencies.Count(), 1u);
  EXPECT_EQ(dependencies[0], door);
  table.RemoveAsset(shed);
  EXPECT_EQ(table.PairCount(), 0u);
}

// Many removals and replacements (enough to close the list up more than once) keep both ways of
// look-up and the written order in step with the pairs left.
TEST(KELDependencyTable, StaysInStepThroughRemovals) {
  KELDependencyTable table;
  const KUID base(5, 1, 0), base3(5, 1, 3), wall(5, 2, 0);
  KUIDList onBase, onBoth;
  onBase.Add(base);
  onBoth.Add(wall);
  onBoth.Add(base3);
  // 3000 assets on base; then all but every thousandth removed, and asset 1500 turned to
  // wall and base version 3.
  for (int i = 0; i < 3000; ++i) table.SetDependencies(KUID(7, i, 0), onBase);
  for (int i = 0; i < 3000; ++i)
    if (i % 1000 != 0) table.RemoveAsset(KUID(7, i, 0));
  table.SetDependencies(KUID(7, 1500, 0), onBoth);
  EXPECT_EQ(table.PairCount(), 5u);

  KUIDList dependants;
  table.GetDependants(base, dependants);  // version 3 too: any version of base
  ASSERT_EQ(dependants.Count(), 4u);
  EXPECT_EQ(dependants[0], KUID(7, 0, 0));
  EXPECT_EQ(dependants[1], KUID(7, 1000, 0));
  EXPECT_EQ(dependants[2], KUID(7, 2000, 0));
  EXPECT_EQ(dependants[3], KUID(7, 1500, 0));
  dependants.Clear();
  table.GetDependants(wall, dependants);
  ASSERT_EQ(dependants.Count(), 1u);
  EXPECT_EQ(dependants[0], KUID(7, 1500, 0));
  KUIDList dependencies;
  table.GetDependencies(KUID(7, 1500, 0), dependencies);
  ASSERT_EQ(dependencies.Count(), 2u);
  EXPECT_EQ(dependencies[0], wall);
  EXPECT_EQ(dependencies[1], base3);
  dependencies.Clear();
  table.GetDependencies(KUID(7, 999, 0), dependencies);
  EXPECT_EQ(dependencies.Count(), 0u);

  const std::vector<KELDependencyTable::Pair> pairs = table.GetPairs();
  const std::vector<KELDependencyTable::Pair> expected = {
      {KUID(7, 0, 0), base}, {KUID(7, 1000, 0), base}, {KUID(7, 2000, 0), base},
      {KUID(7, 1500, 0), wall}, {KUID(7, 1500, 0), base3}};
  EXPECT_EQ(pairs, expected);

  for (int i = 0; i < 3000; i += 1000) table.RemoveAsset(KUID(7, i, 0));
  table.RemoveAsset(KUID(7, 1500, 0));
  EXPECT_EQ(table.PairCount(), 0u);
  dependants.Clear();
  table.GetDependants(base, dependants);
  EXPECT_EQ(dependants.Count(), 0u);
}

// A table read from a file whose few assets name many more dependencies than they are (so that
// filing the dependencies outgrows the room first guessed) answers for each, and stays in step
// when the assets' pairs are taken out in the middle of each dependency's dependants.
TEST(KELDependencyTable, FileWithMoreDependenciesThanAssets) {
  const int kAssets = 3, kDependencies = 500;
  std::vector<KELDependencyTable::Pair> pairs;
  for (int a = 0; a < kAssets; ++a)
    for (int d = 0; d < kDependencies; ++d) pairs.push_back({KUID(9, a, 0), KUID(8, d, 0)});
  KELDependencyTable table;
  ASSERT_TRUE(ReadPairs(table, pairs));
  for (int d = 0; d < kDependencies; ++d) {
    KUIDList dependants;
    table.GetDependants(KUID(8, d, 0), dependants);
    ASSERT_EQ(dependants.Count(), 3u) << d;
    EXPECT_EQ(dependants[2], KUID(9, 2, 0));
  }
  table.RemoveAsset(KUID(9, 1, 0));
  for (int d = 0; d < kDependencies; d += 7) {
    KUIDList dependants;
    table.GetDependants(KUID(8, d, 0), dependants);
    ASSERT_EQ(dependants.Count(), 2u) << d;
    EXPECT_EQ(dependants[0], KUID(9, 0, 0));
    EXPECT_EQ(dependants[1], KUID(9, 2, 0));
  }
  KUIDList dependencies;
  table.GetDependencies(KUID(9, 2, 0), dependencies);
  ASSERT_EQ(dependencies.Count(), static_cast<uint32_t>(kDependencies));
  EXPECT_EQ(dependencies[499], KUID(8, 499, 0));
}

// A table read from a file, then changed and asked in a random order, answers as a plain list of
// pairs does: the same lists in the same order, the same pairs written. Few assets and
// dependencies, so lists meet, empty and fill again; enough steps to close the list up. Asked with
// its index, dependencies come resolved through the obsolete table as it stands at each call,
// however it changed in between: spells of frequent changes and of calm ones, pairs set with and
// without the index.
TEST(KELDependencyTable, AnswersAsAPlainListOfPairs) {
  using Pair = KELDependencyTable::Pair;
  // ZAL_DEPENDENCY_SEED=<n> replays a run printed before.
  const unsigned seed = testsupport::TestSeed("ZAL_DEPENDENCY_SEED", "dependency table");
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  auto pick = [&](uint32_t below) { return static_cast<uint32_t>(random() % below); };
  // 4 authors, 30 contents, versions 0-2: versions of one asset share a dependency key.
  auto anyKUID = [&] { return KUID(static_cast<int32_t>(1 + pick(4)), static_cast<int32_t>(pick(30)), static_cast<int32_t>(pick(3))); };

  // The model: live pairs in table order.
  std::vector<Pair> model;
  auto modelRemove = [&](const KUID& asset) {
    std::vector<Pair> kept;
    for (const Pair& pair : model)
      if (pair.asset != asset) kept.push_back(pair);
    model.swap(kept);
  };
  auto modelDependencies = [&](const KUID& asset, KUIDList& list) {
    for (const Pair& pair : model)
      if (pair.asset == asset && list.Find(pair.dependency) == list.End()) list.Add(pair.dependency);
  };
  auto modelDependants = [&](const KUID& asset, KUIDList& list) {
    for (const Pair& pair : model)
      if (pair.dependency.EqualsIgnoringVersion(asset) && list.Find(pair.asset) == list.End()) list.Add(pair.asset);
  };
  auto same = [](const KUIDList& a, const KUIDList& b) {
    if (a.Count() != b.Count()) return false;
    for (uint32_t i = 0; i < a.Count(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  };

  // The file: an asset's pairs mostly together, now and then split, as other writers may leave them.
  const uint32_t stored = 400 + pick(400);
  for (uint32_t i = 0; i < stored;) {
    const KUID asset = anyKUID();
    for (uint32_t n = 1 + pick(4); n > 0 && i < stored; --n, ++i) model.push_back(Pair{asset, anyKUID()});
  }
  PrivateIndex p;
  KELDependencyTable& table = p.index.GetDependencyTable();
  ObsoleteAssetHash& obsolete = p.index.GetObsoleteTable();
  for (int i = 0; i < 40; ++i) obsolete.AddObsoletion(anyKUID(), anyKUID());
  ASSERT_TRUE(ReadPairs(table, model));

  for (int step = 0; step < 20000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const KUID asset = anyKUID();
    if (pick((step / 2000) % 2 == 0 ? 10 : 500) == 0) {
      if (pick(2) == 0)
        obsolete.RemoveByReplacement(p.index.GetReplacement(anyKUID()));  // mostly one that replaces
      else
        obsolete.AddObsoletion(anyKUID(), anyKUID());
      continue;
    }
    KUIDList ours, theirs;
    // A list that already holds an entry keeps it first and does not repeat it.
    if (pick(4) == 0) {
      const KUID held = anyKUID();
      ours.Add(held);
      theirs.Add(held);
    }
    switch (pick(5)) {
      case 0: {
        KUIDList dependencies;
        for (uint32_t n = pick(5); n > 0; --n) dependencies.Add(pick(8) ? anyKUID() : KUID());
        table.SetDependencies(asset, dependencies, pick(2) ? &p.index : nullptr);
        modelRemove(asset);
        for (auto it = dependencies.Begin(); it != dependencies.End(); ++it)
          if (!it->IsNull()) model.push_back(Pair{asset, *it});
        break;
      }
      case 1:
        table.RemoveAsset(asset);
        modelRemove(asset);
        break;
      case 2:
        table.GetDependencies(asset, ours);
        modelDependencies(asset, theirs);
        ASSERT_TRUE(same(ours, theirs)) << "dependencies of " << asset.GetLogString().Text();
        break;
      case 3: {
        table.GetDependencies(asset, ours, &p.index);
        const KUID owner = p.index.GetReplacement(asset);
        for (const Pair& pair : model) {
          const KUID dependency = p.index.GetReplacement(pair.dependency);
          if (pair.asset == owner && theirs.Find(dependency) == theirs.End()) theirs.Add(dependency);
        }
        ASSERT_TRUE(same(ours, theirs)) << "resolved dependencies of " << asset.GetLogString().Text();
        break;
      }
      default:
        table.GetDependants(asset, ours);
        modelDependants(asset, theirs);
        ASSERT_TRUE(same(ours, theirs)) << "dependants of " << asset.GetLogString().Text();
        break;
    }
    ASSERT_EQ(table.PairCount(), model.size());
    if (step % 997 == 0) {
      ASSERT_EQ(table.GetPairs(), model);
    }
  }
  ASSERT_EQ(table.GetPairs(), model);

  // Written and read again: the same pairs, and the same answers from a fresh index.
  ResourceTest::MemoryStream out;
  table.Write(out.stream);
  out.Rewind();
  KELDependencyTable again;
  ASSERT_TRUE(again.Read(out.stream));
  EXPECT_EQ(again.GetPairs(), model);
  for (int i = 0; i < 200; ++i) {
    const KUID asset = anyKUID();
    KUIDList ours, theirs;
    again.GetDependants(asset, ours);
    modelDependants(asset, theirs);
    EXPECT_TRUE(same(ours, theirs)) << "dependants of " << asset.GetLogString().Text();
  }
}

// The pairs' notes of the obsolete table's answers follow its changes: an obsoletion filed or
// taken back after the notes were taken shows in the next answer, and after the notes are taken
// again.
TEST(KELDependencyTable, NotesFollowTheObsoleteTable) {
  PrivateIndex p;
  KELDependencyTable& table = p.index.GetDependencyTable();
  ObsoleteAssetHash& obsolete = p.index.GetObsoleteTable();
  const KUID shed(3, 1, 0), roof(3, 2, 0), newRoof(3, 3, 0), door(3, 4, 0), newDoor(3, 5, 0);
  auto dependencies = [&] {
    KUIDList list;
    table.GetDependencies(shed, list, &p.index);
    std::vector<KUID> found;
    for (auto it = list.Begin(); it != list.End(); ++it) found.push_back(*it);
    return found;
  };
  ASSERT_TRUE(obsolete.AddObsoletion(roof, newRoof));
  KUIDList set;
  set.Add(roof);
  set.Add(door);
  table.SetDependencies(shed, set);
  EXPECT_EQ(dependencies(), (std::vector<KUID>{newRoof, door}));
  ASSERT_TRUE(obsolete.AddObsoletion(door, newDoor));
  EXPECT_EQ(dependencies(), (std::vector<KUID>{newRoof, newDoor}));
  for (int call = 0; call < 200; ++call) dependencies();  // enough to take the notes again
  EXPECT_EQ(dependencies(), (std::vector<KUID>{newRoof, newDoor}));
  obsolete.RemoveByReplacement(newRoof);
  EXPECT_EQ(dependencies(), (std::vector<KUID>{roof, newDoor}));
  table.SetDependencies(shed, set, &p.index);
  for (int call = 0; call < 200; ++call) dependencies();
  EXPECT_EQ(dependencies(), (std::vector<KUID>{roof, newDoor}));
  table.SetDependencies(shed, set, &p.index);
  EXPECT_EQ(dependencies(), (std::vector<KUID>{roof, newDoor}));
}

// More replaced dependencies than the pairs' notes can name: the rest are resolved by asking, and
// every answer stays right, also for pairs set afterwards.
TEST(KELDependencyTable, MoreReplacedDependenciesThanNotesName) {
  PrivateIndex p;
  KELDependencyTable& table = p.index.GetDependencyTable();
  constexpr int32_t kReplaced = 70000;
  for (int32_t i = 0; i < kReplaced; ++i) ASSERT_TRUE(p.index.GetObsoleteTable().AddObsoletion(KUID(7, i, 0), KUID(8, i, 0)));
  for (int32_t a = 0; a < kReplaced / 4; ++a) {
    KUIDList dependencies;
    for (int32_t d = 0; d < 4; ++d) dependencies.Add(KUID(7, a * 4 + d, 0));
    dependencies.Add(KUID(6, a, 0));  // not obsolete
    table.SetDependencies(KUID(9, a, 0), dependencies);
  }
  auto check = [&](int32_t a) {
    KUIDList found;
    table.GetDependencies(KUID(9, a, 0), found, &p.index);
    ASSERT_EQ(found.Count(), 5u) << "asset " << a;
    for (int32_t d = 0; d < 4; ++d) EXPECT_EQ(found[d], KUID(8, a * 4 + d, 0)) << "asset " << a;
    EXPECT_EQ(found[4], KUID(6, a, 0)) << "asset " << a;
  };
  for (int32_t a = 0; a < kReplaced / 4; ++a) check(a);
  // Set again with the index while the notes hold, the last ones first.
  for (int32_t a = kReplaced / 4 - 1; a >= kReplaced / 4 - 100; --a) {
    KUIDList dependencies;
    for (int32_t d = 0; d < 4; ++d) dependencies.Add(KUID(7, a * 4 + d, 0));
    dependencies.Add(KUID(6, a, 0));
    table.SetDependencies(KUID(9, a, 0), dependencies, &p.index);
  }
  for (int32_t a = 0; a < kReplaced / 4; ++a) check(a);
}

}  // namespace
