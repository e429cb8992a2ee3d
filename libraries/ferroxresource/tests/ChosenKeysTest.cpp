// Keys chosen against the fixed hashes the asset database's tables once used, fed through the
// tables as files and callers feed them: whoever writes an index file, an asset list or a
// profile table can choose such keys, and under a fixed hash they all fall into one bucket or one
// run of slots, so that every look-up walks all of them. The keyed tables must spread them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "IndexFileGenerator.h"
#include "ResourceTestSupport.h"
#include "database/AssetObjectManager.h"
#include "index/AssetIndex.h"
#include "index/ObsoleteAssetHash.h"
#include "search/AssetSearchIndex.h"
#include "search/KELDependencyTable.h"
#include "service/KELProfileTable.h"
#include "values/KUIDKey.h"

namespace {

using ResourceTest::MemoryStream;
using ResourceTest::NewRecord;
using ResourceTest::PrivateIndex;

// A look-up into a keyed table of a few thousand keys walks a few dozen slots at worst; a bucket
// holds a handful. Chosen keys under a fixed hash give runs and buckets of thousands.
constexpr uint32_t kLongestRun = 64;
constexpr size_t kLargestBucket = 16;

void WriteKUID(TStream& stream, const KUID& kuid) { kuid.Write(stream); }

// Reads an index file holding one record for each KUID, in that order, each named by its place.
void ReadIndexOf(const std::vector<KUID>& kuids, AssetIndex& into) {
  PrivateIndex written;
  for (size_t i = 0; i < kuids.size(); ++i)
    written.index.InsertRecord(NewRecord(kuids[i], std::to_string(i).c_str()));
  MemoryStream file;
  ASSERT_TRUE(written.index.WriteDatabase(file.stream));
  file.Rewind();
  ASSERT_TRUE(into.ReadDatabase(file.stream));
}

// The bucket count a standard table of size_t-sized keys has after count distinct keys are
// filed one by one, as the tables under test file them.
size_t BucketsAfter(size_t count) {
  std::unordered_map<uint64_t, int> probe;
  for (size_t i = 0; i < count; ++i) probe.emplace(i, 0);
  return probe.bucket_count();
}

TEST(ChosenKeys, RecordsOfAnIndexFileChosenAgainstTheFixedMixSpread) {
  // 4,000 KUIDs whose KUIDMix agrees in its low 16 bits: under a slot taken from those bits they
  // all share one home in the table of 8,192 slots the reader reserves.
  const std::vector<KUID> kuids = fixtures::MixCollidingKUIDs(4000, 16);
  ASSERT_EQ(kuids.size(), 4000u);
  for (const KUID& kuid : kuids) ASSERT_EQ(KUIDMix(kuid) & 0xFFFF, 0u);
  PrivateIndex read;
  ReadIndexOf(kuids, read.index);
  EXPECT_LT(read.index.GetKUIDTable().LongestProbe(), kLongestRun);
  for (size_t i = 0; i < kuids.size(); ++i) {
    const AssetIndexRec* record = read.index.FindAsset(kuids[i]);
    ASSERT_NE(record, nullptr) << i;
    EXPECT_EQ(std::string(record->userName.Text()), std::to_string(i));
  }
}

TEST(ChosenKeys, ManyRecordsOfOneKUIDInAnIndexFileMakeNoRun) {
  // A damaged or hostile file holds 3,000 records of one KUID among 3,000 others. Each is filed
  // (the index keeps what the file holds); the first is found until it leaves, then the next in
  // file order. None of them may make a run that filing or finding any KUID has to walk.
  const KUID same(5, 6, 0);
  const std::vector<KUID> others = fixtures::RandomKUIDs(3000, 7);
  std::vector<KUID> kuids;
  for (const KUID& other : others) {
    kuids.push_back(same);
    kuids.push_back(other);
  }
  PrivateIndex read;
  ReadIndexOf(kuids, read.index);
  EXPECT_EQ(read.index.GetRecordCount(), 6000u);
  EXPECT_EQ(read.index.GetKUIDTable().Count(), 6000u);
  EXPECT_LT(read.index.GetKUIDTable().LongestProbe(), kLongestRun);
  for (size_t i = 1; i < kuids.size(); i += 2) {
    const AssetIndexRec* record = read.index.FindAsset(kuids[i]);
    ASSERT_NE(record, nullptr) << i;
    EXPECT_EQ(std::string(record->userName.Text()), std::to_string(i));
  }
  for (size_t i = 0; i < 6; i += 2) {
    AssetIndexRec* first = read.index.FindAsset(same);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first->userName.Text()), std::to_string(i));
    read.index.RemoveAsset(same)->Release();
  }
  EXPECT_EQ(read.index.GetKUIDTable().Count(), 5997u);
}

TEST(ChosenKeys, ObsoleteEntriesChosenAgainstTheFixedMixSpread) {
  // The stored table: version, then replacement and obsolete KUID per entry, ended by a null
  // KUID. Obsolete KUIDs and replacements alike agree in the low 16 bits of KUIDMix.
  const std::vector<KUID> kuids = fixtures::MixCollidingKUIDs(6000, 16);
  MemoryStream file;
  file.stream.WriteUInt(0);
  for (size_t i = 0; i + 1 < kuids.size(); i += 2) {
    WriteKUID(file.stream, kuids[i + 1]);
    WriteKUID(file.stream, kuids[i]);
  }
  WriteKUID(file.stream, KUID());
  file.Rewind();
  ObsoleteAssetHash table;
  ASSERT_TRUE(table.Read(file.stream));
  EXPECT_EQ(table.Count(), 3000u);
  EXPECT_LT(table.LongestProbe(), kLongestRun);
  for (size_t i = 0; i + 1 < kuids.size(); i += 2) ASSERT_EQ(table.FindReplacement(kuids[i]), kuids[i + 1]) << i;
  // The stored order stays that of the fixed bucket hash.
  const std::vector<const ObsoleteAssetHash::Entry*> entries = table.Entries();
  for (size_t i = 1; i < entries.size(); ++i)
    ASSERT_LE(KUIDHash(entries[i - 1]->obsolete) % ObsoleteAssetHash::kBuckets,
              KUIDHash(entries[i]->obsolete) % ObsoleteAssetHash::kBuckets) << i;
}

// The fixed 64-bit finaliser the dependency table's position lists once took their slot from.
uint64_t FixedFinaliser(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

TEST(ChosenKeys, DependencyPairsChosenAgainstTheFixedFinaliserSpread) {
  // KUIDs of version 0 whose author and content id, as one word, finalise to the same low 12
  // bits: under that slot the 4,000 assets and their 4,000 dependencies fall into two runs of
  // the 8,192 slots each index reserves.
  std::vector<KUID> kuids;
  for (int32_t content = 1; kuids.size() < 4000; ++content)
    if ((FixedFinaliser(uint64_t{7} << 32 | static_cast<uint32_t>(content)) & 0xFFF) == 0) kuids.emplace_back(7, content, 0);
  MemoryStream file;
  file.stream.WriteUInt(0);
  file.stream.WriteUInt(static_cast<uint32_t>(kuids.size()));
  for (size_t i = 0; i < kuids.size(); ++i) {
    WriteKUID(file.stream, kuids[i]);
    WriteKUID(file.stream, kuids[(i + 1) % kuids.size()]);
  }
  file.Rewind();
  KELDependencyTable table;
  ASSERT_TRUE(table.Read(file.stream));
  for (size_t i = 0; i < kuids.size(); ++i) {
    KUIDList dependencies, dependants;
    table.GetDependencies(kuids[i], dependencies);
    table.GetDependants(kuids[(i + 1) % kuids.size()], dependants);
    ASSERT_EQ(dependencies.Count(), 1u);
    EXPECT_EQ(dependencies[0], kuids[(i + 1) % kuids.size()]);
    ASSERT_EQ(dependants.Count(), 1u);
    EXPECT_EQ(dependants[0], kuids[i]);
  }
  EXPECT_LT(table.LongestProbe(), kLongestRun);
}

TEST(ChosenKeys, SearchWordsAndAuthorsChosenAgainstTheStandardHashesSpread) {
  // 1,000 records, each with one search word and one author: words whose standard string hash
  // falls into one bucket of the table the words end in, and user ids that are multiples of its
  // bucket count (the standard hash of an integer is the integer).
  constexpr size_t kRecords = 1000;
  const size_t buckets = BucketsAfter(kRecords);
  std::vector<std::string> words;
  std::string word = "waaaaaa";
  for (uint32_t n = 0; words.size() < kRecords; ++n) {
    for (int i = 0; i < 6; ++i) word[6 - i] = static_cast<char>('a' + (n >> (4 * i) & 15));
    if (std::hash<std::string_view>()(word) % buckets == 0) words.push_back(word);
  }
  AssetSearchIndex index;
  index.Reset();
  for (uint32_t slot = 0; slot < kRecords; ++slot)
    index.Add(slot, words[slot].c_str(), static_cast<int32_t>((slot + 1) * buckets), "name");
  EXPECT_LE(index.LargestBucket(), kLargestBucket);
  AssetSearchIndex::Bits hits;
  for (uint32_t slot = 0; slot < kRecords; slot += 97) {
    index.MatchKeywords(words[slot].c_str(), hits);
    EXPECT_TRUE(AssetSearchIndex::Test(hits, slot)) << slot;
    index.MatchAuthor(static_cast<int32_t>((slot + 1) * buckets), hits);
    EXPECT_TRUE(AssetSearchIndex::Test(hits, slot)) << slot;
  }
}

TEST(ChosenKeys, AuthorProfilesChosenAgainstTheIdentityHashSpread) {
  // A stored profile table (version 0, count, name, profile id and user id per entry) of 2,000
  // authors whose user ids are multiples of the bucket count the table by user id ends with.
  constexpr uint32_t kAuthors = 2000;
  const size_t buckets = BucketsAfter(kAuthors);
  MemoryStream file;
  file.stream.WriteUInt(0);
  file.stream.WriteUInt(kAuthors);
  for (uint32_t i = 0; i < kAuthors; ++i) {
    const std::string name = "author" + std::to_string(i);
    file.stream.WriteUInt(static_cast<uint32_t>(name.size() + 1));
    file.stream.Write(name.c_str(), static_cast<uint32_t>(name.size() + 1));
    file.stream.WriteInt(static_cast<int32_t>(i + 1));
    file.stream.WriteInt(static_cast<int32_t>((i + 1) * buckets));
  }
  file.Rewind();
  KELProfileTable table;
  ASSERT_TRUE(table.Read(file.stream));
  for (uint32_t i = 0; i < kAuthors; i += 41)
    EXPECT_STREQ(table.GetAuthorName(static_cast<int32_t>((i + 1) * buckets)).Text(), ("author" + std::to_string(i)).c_str());
  EXPECT_LE(table.LargestUserBucket(), kLargestBucket);
}

TEST(ChosenKeys, AssetObjectsChosenAgainstTheFixedBucketHashSpread) {
  // 2,000 KUIDs of one author whose KUIDHash falls into one of the 4,093 buckets.
  std::vector<KUID> kuids;
  for (int32_t content = 1; kuids.size() < 2000; ++content)
    if (KUIDHash(KUID(7, content, 0)) % SpecsManager::kBuckets == 5) kuids.emplace_back(7, content, 0);
  SpecsManager manager;
  std::vector<QuibbetSpec*> specs;
  for (const KUID& kuid : kuids) {
    specs.push_back(new QuibbetSpec(kuid, Brov::PString(), Brov::PString(), Brov::PString(), 0, TagContainer()));
    manager.Add(specs.back());
  }
  EXPECT_LE(manager.LargestBucket(), kLargestBucket);
  for (size_t i = 0; i < kuids.size(); i += 37) EXPECT_EQ(manager.FindSpec(kuids[i]), specs[i]) << i;
}

}  // namespace
