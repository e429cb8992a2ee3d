/*
 * Runs ObsoleteAssetHash side by side with BucketModel, a plain reimplementation whose answers
 * serve as the expected ones. The random test feeds the same operations to both and compares
 * return values, entries, replacement lists and, from time to time, the stored bytes. Bucket order
 * and filing order are part of the contract, because they decide the byte layout. The second test
 * fixes that layout with a small hand-worked table that does not depend on the model.
 */
#include "index/ObsoleteAssetHash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ResourceTestSupport.h"
#include "TestSeed.h"
#include "values/KUIDKey.h"

namespace {

// The obsolete table as it was first built: the entries filed in two tables of 97 buckets, by
// obsolete KUID and by replacement, each bucket a list in filing order that every question
// walks. The table must answer as this does and store the same bytes.
class BucketModel {
 public:
  // declared is what the caller asked to have stored; replacement is the end of the chain, and
  // moves on when that KUID becomes obsolete in turn.
  struct Entry {
    KUID obsolete, declared, replacement;
  };

  // Keeps chains flat: no replacement in the table is itself obsolete, so one lookup reaches the
  // end. With A to B filed, adding B to C turns A's replacement into C; adding D to A then files D
  // under C. Adding C to A is refused, since A already leads to C. Refusals come before the first
  // change, so a false return leaves the table as it was.
  bool Add(const KUID& obsolete, const KUID& declared, const KUID& stored) {
    if (obsolete.IsNull() || declared.IsNull()) return false;
    KUID replacement = declared;
    if (const Entry* step = Find(declared)) replacement = step->replacement;
    if (replacement == obsolete) return false;
    std::vector<int> refile;
    // The ids are collected first because the loop below edits these lists, and the old and new
    // replacement may share a bucket.
    for (int id : m_byReplacement[Bucket(obsolete)])
      if (m_entries[id].replacement == obsolete) refile.push_back(id);
    for (int id : refile) {
      // Erasing and appending puts a refiled entry last among those of its new replacement. Its
      // place in m_byObsolete stays, so the stored order does not change.
      Erase(m_byReplacement[Bucket(obsolete)], id);
      m_entries[id].replacement = replacement;
      m_byReplacement[Bucket(replacement)].push_back(id);
    }
    // An entry already filed for this KUID is dropped and a new one appended, so filing again
    // moves it to the end of both buckets.
    if (const int old = FindId(obsolete); old >= 0) Remove(old);
    const int id = m_nextId++;
    m_entries[id] = Entry{obsolete, stored, replacement};
    m_byObsolete[Bucket(obsolete)].push_back(id);
    m_byReplacement[Bucket(replacement)].push_back(id);
    return true;
  }

  const Entry* Find(const KUID& kuid) const {
    const int id = FindId(kuid);
    return id >= 0 ? &m_entries.at(id) : nullptr;
  }

  // A bucket holds entries of other KUIDs that hash alike, hence the comparison. The result is in
  // filing order.
  std::vector<KUID> ObsoletedBy(const KUID& kuid) const {
    std::vector<KUID> out;
    for (int id : m_byReplacement[Bucket(kuid)])
      if (m_entries.at(id).replacement == kuid) out.push_back(m_entries.at(id).obsolete);
    return out;
  }

  void RemoveByReplacement(const KUID& kuid) {
    // Remove edits the list being walked, so the scan starts over after each removal and ends when
    // no match is left.
    for (;;) {
      int found = -1;
      for (int id : m_byReplacement[Bucket(kuid)])
        if (m_entries[id].replacement == kuid) {
          found = id;
          break;
        }
      if (found < 0) return;
      Remove(found);
    }
  }

  // m_nextId runs on, which is harmless: ids are just handles, and order comes from the bucket
  // lists.
  void Clear() {
    m_entries.clear();
    for (auto& bucket : m_byObsolete) bucket.clear();
    for (auto& bucket : m_byReplacement) bucket.clear();
  }

  size_t Count() const { return m_entries.size(); }

  // Layout: a version number, then records of replacement and obsolete KUID, with the declared
  // KUID third from version 1 on, closed by a null KUID. Records go through Add, so one it refuses
  // fails the read. A failed read, short or refused, leaves the table empty and does not bring
  // back the earlier contents.
  bool Read(TStream& stream) {
    Clear();
    uint32_t version = 0;
    stream.ReadUInt(version);
    for (;;) {
      KUID first;
      first.Read(stream);
      if (stream.HadShortRead()) break;
      if (first.IsNull()) return true;
      KUID obsolete;
      obsolete.Read(stream);
      KUID stored = first;
      if (version >= 1) stored.Read(stream);
      if (stream.HadShortRead()) break;
      if (!Add(obsolete, first, stored)) break;
    }
    Clear();
    return false;
  }

  // Version 0 has no room for declared. If A was declared replaced by B and now leads to C, the
  // record is C, A, and after reading back A's declared KUID is C.
  void Write(TStream& stream) const {
    stream.WriteUInt(0);
    for (const auto& bucket : m_byObsolete)
      for (int id : bucket) {
        m_entries.at(id).replacement.Write(stream);
        m_entries.at(id).obsolete.Write(stream);
      }
    KUID().Write(stream);
  }

 private:
  static uint32_t Bucket(const KUID& kuid) { return KUIDHash(kuid) % 97; }
  static void Erase(std::vector<int>& list, int id) {
    for (auto it = list.begin(); it != list.end(); ++it)
      if (*it == id) {
        list.erase(it);
        return;
      }
  }
  int FindId(const KUID& kuid) const {
    for (int id : m_byObsolete[Bucket(kuid)])
      if (m_entries.at(id).obsolete == kuid) return id;
    return -1;
  }
  void Remove(int id) {
    // Both buckets are worked out from the entry's own KUIDs, so the entry itself must go last.
    Erase(m_byObsolete[Bucket(m_entries[id].obsolete)], id);
    Erase(m_byReplacement[Bucket(m_entries[id].replacement)], id);
    m_entries.erase(id);
  }

  std::map<int, Entry> m_entries;
  std::vector<std::vector<int>> m_byObsolete = std::vector<std::vector<int>>(97);
  std::vector<std::vector<int>> m_byReplacement = std::vector<std::vector<int>>(97);
  int m_nextId = 0;
};

std::vector<uint8_t> Written(const ObsoleteAssetHash& table) {
  ResourceTest::MemoryStream out;
  table.Write(out.stream);
  return out.Bytes();
}

std::vector<uint8_t> Written(const BucketModel& model) {
  ResourceTest::MemoryStream out;
  model.Write(out.stream);
  return out.Bytes();
}

std::vector<KUID> ObsoletedBy(const ObsoleteAssetHash& table, const KUID& kuid) {
  KUIDList list;
  table.GetObsoletedBy(kuid, list);
  std::vector<KUID> out;
  for (auto it = list.Begin(); it != list.End(); ++it) out.push_back(*it);
  return out;
}

// KUIDs that crowd a few of the 97 buckets: content ids 0, 97 and 194 hash alike (97 * 32 is a
// multiple of 97), and users and versions only flip the low bits.
std::vector<KUID> Universe() {
  // This gives 3 * 5 * 3 = 45 KUIDs, few enough that 6000 steps keep meeting entries filed earlier
  // and build chains and refusals.
  std::vector<KUID> out;
  for (int32_t user : {1, 2, -2})
    for (int32_t content : {0, 1, 97, 98, 194})
      for (int32_t version : {0, 1, 2}) out.emplace_back(user, content, version);
  return out;
}

void ExpectSameState(const ObsoleteAssetHash& table, const BucketModel& model, const std::vector<KUID>& universe) {
  ASSERT_EQ(table.Count(), model.Count());
  for (const KUID& kuid : universe) {
    SCOPED_TRACE(kuid.GetString().Text());
    const ObsoleteAssetHash::Entry* entry = table.FindEntry(kuid);
    const BucketModel::Entry* expected = model.Find(kuid);
    // Must be fatal: the lines below read expected whenever entry is set. An ASSERT leaves only
    // this function, so the caller has to check for it.
    ASSERT_EQ(entry != nullptr, expected != nullptr);
    if (entry) {
      EXPECT_EQ(entry->obsolete, kuid);
      EXPECT_EQ(entry->declared, expected->declared);
      EXPECT_EQ(entry->replacement, expected->replacement);
    }
    EXPECT_EQ(table.FindReplacement(kuid), expected ? expected->replacement : KUID());
    EXPECT_EQ(ObsoletedBy(table, kuid), model.ObsoletedBy(kuid));
  }
}

TEST(ObsoleteAssetHash, RandomOperationsAnswerAndStoreAsTheBucketTables) {
  // ZAL_OBSOLETE_SEED=<n> replays a run printed before.
  const unsigned seed = testsupport::TestSeed("ZAL_OBSOLETE_SEED", "obsolete table");
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const std::vector<KUID> universe = Universe();
  // About one pick in 60 is null, to reach the refusals of null KUIDs.
  auto pick = [&]() -> KUID { return random() % 60 == 0 ? KUID() : universe[random() % universe.size()]; };

  ObsoleteAssetHash table;
  BucketModel model;
  for (int step = 0; step < 6000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const uint32_t what = random() % 100;
    if (what < 55) {
      const KUID obsolete = pick(), declared = pick();
      // The two-argument form must act as if the declared KUID had also been passed as the stored
      // one.
      ASSERT_EQ(table.AddObsoletion(obsolete, declared), model.Add(obsolete, declared, declared));
    } else if (what < 65) {
      const KUID obsolete = pick(), declared = pick(), stored = pick();
      ASSERT_EQ(table.AddObsoletion(obsolete, declared, stored), model.Add(obsolete, declared, stored));
    } else if (what < 85) {
      const KUID kuid = pick();
      table.RemoveByReplacement(kuid);
      model.RemoveByReplacement(kuid);
    } else if (what < 90) {
      // A stored table read back, whole or cut short.
      std::vector<uint8_t> bytes = Written(model);
      // The new length is 0 to size - 1, so a cut table lacks at least its last byte and both
      // reads must fail and end empty.
      if (random() % 3 == 0) bytes.resize(random() % bytes.size());
      // Two streams over the same bytes, since reading one moves its position.
      ResourceTest::MemoryStream a(bytes), b(bytes);
      ASSERT_EQ(table.Read(a.stream), model.Read(b.stream));
    } else if (what < 95) {
      // A version-1 table of random triples, which may refuse an entry on the way.
      ResourceTest::MemoryStream file;
      file.stream.WriteUInt(1);
      const uint32_t entries = random() % 12;
      // Three KUIDs make a record: replacement, obsolete, declared. When the first two come out
      // equal and the KUID is not yet obsolete, Add refuses the record and the whole read fails.
      for (uint32_t i = 0; i < entries * 3; ++i) universe[random() % universe.size()].Write(file.stream);
      KUID().Write(file.stream);
      const std::vector<uint8_t> bytes = file.Bytes();
      ResourceTest::MemoryStream a(bytes), b(bytes);
      ASSERT_EQ(table.Read(a.stream), model.Read(b.stream));
    } else if (what < 96) {
      table.Clear();
      model.Clear();
    } else {
      ASSERT_EQ(Written(table), Written(model));
    }
    ASSERT_NO_FATAL_FAILURE(ExpectSameState(table, model, universe));
    // The EXPECT checks do not stop the test, so it ends here at the first difference instead of
    // repeating it in later steps.
    if (HasFailure()) return;
  }
  EXPECT_EQ(Written(table), Written(model));
}

TEST(ObsoleteAssetHash, StoredOrderIsByBucketThenFilingAndRefiledEntriesGoLast) {
  // a, b and c share bucket 1 (hash 1, 3105 and 6209); r (hash 162) lies in bucket 65.
  const KUID a(1, 0, 0), b(1, 97, 0), c(1, 194, 0), r(2, 5, 0), s(2, 6, 0);
  ObsoleteAssetHash table;
  // r cannot replace itself, so its turn in the list files 2:5:9 instead. Filing order is then
  // 2:5:9, a, b, c.
  for (const KUID& kuid : {r, a, b, c}) ASSERT_TRUE(table.AddObsoletion(kuid == r ? KUID(2, 5, 9) : kuid, r));
  ASSERT_TRUE(table.AddObsoletion(b, s));  // b filed again: last in its bucket
  ASSERT_TRUE(table.AddObsoletion(r, s));  // what r replaced is now replaced by s, in its order
  // b was filed under s first; 2:5:9, a and c follow in the order they had under r, and r's own
  // entry comes last.
  EXPECT_EQ(ObsoletedBy(table, s), (std::vector<KUID>{b, KUID(2, 5, 9), a, c, r}));
  EXPECT_EQ(ObsoletedBy(table, r), std::vector<KUID>{});
  // Refiling moved the replacement to s but must leave the declared KUID alone.
  EXPECT_EQ(table.FindEntry(a)->declared, r);
  EXPECT_EQ(table.FindReplacement(KUID(2, 5, 9)), s);

  struct Expected {
    KUID obsolete, replacement;
  };
  // Bucket 1 (a, c, b), bucket 65 (r), bucket 74 (2:5:9, hash 171).
  const std::vector<Expected> order = {{a, s}, {c, s}, {b, s}, {r, s}, {KUID(2, 5, 9), s}};
  // Refiling left a and c where they were in bucket 1, while b, filed anew, went behind them.
  const std::vector<const ObsoleteAssetHash::Entry*> entries = table.Entries();
  ASSERT_EQ(entries.size(), order.size());
  ResourceTest::MemoryStream expected;
  expected.stream.WriteUInt(0);
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(entries[i]->obsolete, order[i].obsolete) << i;
    EXPECT_EQ(entries[i]->replacement, order[i].replacement) << i;
    order[i].replacement.Write(expected.stream);
    order[i].obsolete.Write(expected.stream);
  }
  KUID().Write(expected.stream);
  EXPECT_EQ(Written(table), expected.Bytes());

  // Removing what s replaces leaves nothing behind, and the table fills again as new.
  table.RemoveByReplacement(s);
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_EQ(table.FindEntry(a), nullptr);
  EXPECT_EQ(ObsoletedBy(table, s), std::vector<KUID>{});
  ASSERT_TRUE(table.AddObsoletion(c, r));
  ASSERT_TRUE(table.AddObsoletion(a, r));
  EXPECT_EQ(ObsoletedBy(table, r), (std::vector<KUID>{c, a}));
  // c and a share bucket 1, so c in front shows that filing order counts, not content id.
  EXPECT_EQ(table.Entries().front()->obsolete, c);
}

}  // namespace
