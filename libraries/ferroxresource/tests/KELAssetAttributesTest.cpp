/*
 * Checks the calls that read and write an asset's attributes by KUID, the keywords dump and the
 * texture file check. The fixture tests share one in-memory index: Add puts a record in it, the
 * call under test finds that record by KUID, and the checks read either the answer or the record
 * itself. Settle runs before a test looks at the index's change marks, so that only the calls
 * after it count. The last test goes without the fixture and opens, closes and reopens a database
 * on disk, because it is about what a close saves.
 */
#include "search/KELAssetAttributes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "DatabaseTestSupport.h"
#include "ProcessIndexTestSupport.h"
#include "search/KELCategoryList.h"
#include "search/KELDependencyQueries.h"
#include "search/KELSearchCriteria.h"

namespace {

using ResourceTest::kBuiltInCopy;
using ResourceTest::kEditingCopy;
using ResourceTest::kLocalCopy;
using ResourceTest::kNoCopy;

const KUID kArchivedShed(1, 2, 3);
const KUID kLoco(10, 1, 0);
// Never added to the index by a test here, so it stands both for an unknown asset and for a
// dependency that can't be met.
const KUID kAbsent(99, 99, 0);

struct AttributeTest : ResourceTest::ProcessIndexTest {
  // The archive table holds kArchivedShed.
  void ArchiveShed() {
    ResourceTest::MemoryStream bytes(ResourceTest::FromHex(R"(
      00000000 01000000  01000000 00 02000000  02000000 6100  02000000 6200
      05000000 01000000  02000000 01000006  654E4941)"));
    // A failed ASSERT leaves only this function; the test that called it carries on.
    ASSERT_TRUE(index.GetTables().slots[KEL_SLOT_ARCHIVES]->Read(bytes.stream));
  }
};

TEST_F(AttributeTest, AssetInfoOfAFullRecord) {
  AssetIndexRec* r = Add(kLoco, "Big Boy", kBuiltInCopy, "TR;LOCO");
  r->overrideName = "My Boy";
  r->region = "US";
  r->era = "1940;1950";
  r->size = 1200;
  r->rating = 4;
  r->firstSeen = 11;
  r->lastModified = 12;
  // With ARCHIVE_STATE_KNOWN set, the archive bits are taken from the record as they stand. The
  // edge cases below cover the state that isn't known.
  r->flags0.Set(AssetIndexRec::USER_FLAG | AssetIndexRec::RESKIN | AssetIndexRec::ON_DOWNLOAD_SERVICE |
                AssetIndexRec::IN_ORIGINAL_ARCHIVE | AssetIndexRec::ARCHIVE_STATE_KNOWN);
  r->flags1.Set(AssetIndexRec::BUILT_IN | AssetIndexRec::FAULTY | AssetIndexRec::PERMIT_EDIT);
  r->flags2.Set(0);
  // kAbsent has no record, which is what raises EDIT_MISSING_DEPENDENCIES below; no flag on the
  // record says so.
  Depends(kLoco, {kAbsent});

  KELAssetInfo info;
  info.status = 0x02;  // bit 1 is the caller's
  ASSERT_TRUE(KELGetAssetInfo(kLoco, info));
  // The override name wins over "Big Boy", the name the record was added with.
  EXPECT_STREQ(info.name.Text(), "My Boy");
  // Compared whole rather than bit by bit, so a stray extra bit fails too. The caller's 0x02 must
  // come through the call.
  EXPECT_EQ(info.status, KELAssetInfo::STATUS_CURRENT_VERSION | 0x02 | KELAssetInfo::STATUS_INSTALLED |
                             KELAssetInfo::STATUS_BUILT_IN | KELAssetInfo::STATUS_IN_ORIGINAL_ARCHIVE |
                             KELAssetInfo::STATUS_ON_DOWNLOAD_SERVICE);
  EXPECT_EQ(info.editStatus,
            KELAssetInfo::EDIT_FAULTY | KELAssetInfo::EDIT_MISSING_DEPENDENCIES | KELAssetInfo::EDIT_PERMIT_EDIT);
  EXPECT_STREQ(info.region.Text(), "US");
  EXPECT_STREQ(info.era.Text(), "1940;1950");
  EXPECT_EQ(info.size, 1200);
  EXPECT_EQ(info.authorId, 10);
  EXPECT_STREQ(info.classText, "Train");  // "TR;LOCO" falls under the class table's "TR" row
  EXPECT_STREQ(info.categoryClass.Text(), "TR;LOCO");
  // Of the five flags0 bits set above, only these two are passed on here; the download service and
  // original archive bits show up in the status instead.
  EXPECT_EQ(info.recordFlags, AssetIndexRec::USER_FLAG | AssetIndexRec::RESKIN);
  EXPECT_EQ(info.rating, 4);
  EXPECT_EQ(info.firstSeen, 11u);
  EXPECT_EQ(info.lastModified, 12u);
  EXPECT_TRUE(info.valid);
}

TEST_F(AttributeTest, AssetInfoEdgeCases) {
  struct Row {
    const char* label;
    std::function<void(AttributeTest&)> build;
    KUID asked;
    bool answer;
    // Gets the filled info and the index's own record, looked up after the call, so a row can also
    // check what the call wrote back to the record.
    std::function<void(const KELAssetInfo&, AssetIndexRec*)> check;
  };
  const Row rows[] = {
      {"a KUID the index lacks", [](AttributeTest&) {}, kAbsent, false,
       [](const KELAssetInfo& info, AssetIndexRec*) {
         // The stale name, size 5 and valid flag put in before the call must all be gone, even
         // though the call fails.
         EXPECT_FALSE(info.valid);
         EXPECT_EQ(info.size, -1);
         EXPECT_EQ(info.rating, 255);
         EXPECT_EQ(info.status, 1);
         EXPECT_TRUE(info.name.Text()[0] == 0);
       }},
      {"an editing copy only", [](AttributeTest& t) { t.Add(kLoco, "L", kEditingCopy); }, kLoco, true,
       [](const KELAssetInfo& info, AssetIndexRec*) {
         EXPECT_TRUE(info.status & KELAssetInfo::STATUS_INSTALLED);
         EXPECT_FALSE(info.status & KELAssetInfo::STATUS_LOCAL_COPY);
         EXPECT_TRUE(info.editStatus & KELAssetInfo::EDIT_OPEN);
       }},
      {"an unknown archive state is asked for",
       [](AttributeTest& t) {
         t.ArchiveShed();
         // Clearing the known bit makes the call consult the archive table. The answer goes into
         // the status and is also stored on the record, together with the known bit.
         t.Add(kArchivedShed, "S")->flags0.Put(AssetIndexRec::ARCHIVE_STATE_KNOWN, false);
       },
       kArchivedShed, true,
       [](const KELAssetInfo& info, AssetIndexRec* r) {
         EXPECT_TRUE(info.status & KELAssetInfo::STATUS_IN_USER_ARCHIVE);
         EXPECT_TRUE(r->flags0.Test(AssetIndexRec::IN_USER_ARCHIVE));
         EXPECT_TRUE(r->flags0.Test(AssetIndexRec::ARCHIVE_STATE_KNOWN));
       }},
      {"a known archive state is kept",
       [](AttributeTest& t) {
         t.ArchiveShed();
         t.Add(kArchivedShed, "S");
       },
       kArchivedShed, true,
       [](const KELAssetInfo& info, AssetIndexRec*) {
         // The archive table does hold this KUID, but the record's state counts as known, so the
         // table has no say.
         EXPECT_FALSE(info.status & KELAssetInfo::STATUS_IN_USER_ARCHIVE);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Rows reuse the same KUIDs, so each needs an index without the records of the row before.
    Reset();
    row.build(*this);
    KELAssetInfo info;
    info.name = "stale";
    info.valid = true;
    info.size = 5;
    EXPECT_EQ(KELGetAssetInfo(row.asked, info), row.answer);
    row.check(info, index.LookUp(row.asked));
  }
}

TEST_F(AttributeTest, GettersOfAKUIDTheIndexLacks) {
  // One real record, so that the count at the end shows the setters neither added nor removed any.
  Add(kLoco, "L");
  EXPECT_FALSE(KELIsAssetInstalled(kAbsent));
  EXPECT_FALSE(KELIsAssetBroken(kAbsent));
  EXPECT_FALSE(KELIsAssetEnabled(kAbsent));
  EXPECT_FALSE(KELIsAssetWritableCustomContent(kAbsent));
  EXPECT_FALSE(KELGetAssetUserFlag(kAbsent));
  EXPECT_FALSE(KELGetAssetSpareFlag(kAbsent));
  EXPECT_TRUE(KELGetAssetMapKUID(kAbsent).IsNull());
  for (const Brov::String& text :
       {KELGetAssetDisplayName(kAbsent), KELGetAssetKeywords(kAbsent), KELGetAssetFirstKeyword(kAbsent),
        KELGetAssetRegion(kAbsent), KELGetAssetRegionName(kAbsent), KELGetAssetEra(kAbsent), KELGetAssetType(kAbsent)})
    EXPECT_STREQ(text.Text(), "");
  EXPECT_EQ(KELGetAssetSize(kAbsent), -1);
  EXPECT_EQ(KELGetAssetLocalRating(kAbsent), 255);

  // Setters do nothing and mark nothing.
  Settle();
  KELSetAssetEnabled(kAbsent, false);
  KELSetAssetUserFlag(kAbsent, true);
  KELSetAssetSize(kAbsent, 5);
  KELSetAssetDescription(kAbsent, "d");
  KELSetAssetLocalRating(kAbsent, 3);
  KELSetAssetDisplayName(kAbsent, "n");
  KELSetAssetKeywords(kAbsent, "k");
  EXPECT_FALSE(index.IsChanged());
  EXPECT_EQ(index.GetRecordCount(), 1u);
}

TEST_F(AttributeTest, GettersOfAKnownAsset) {
  AssetIndexRec* r = Add(kLoco, "Loco", kLocalCopy, "TR;LOCO");
  r->keywords = "steam;big";
  r->region = "AU;NZ";
  // This KUID has no record in this test; the getter hands back the stored value regardless.
  r->mapKUID = kArchivedShed;
  r->flags0.Put(AssetIndexRec::SPARE_FLAG, true);
  EXPECT_TRUE(KELIsAssetInstalled(kLoco));
  EXPECT_TRUE(KELIsAssetEnabled(kLoco));
  EXPECT_TRUE(KELGetAssetSpareFlag(kLoco));
  EXPECT_EQ(KELGetAssetMapKUID(kLoco), kArchivedShed);
  EXPECT_STREQ(KELGetAssetFirstKeyword(kLoco).Text(), "steam");
  // Of the two codes in "AU;NZ", only the first is turned into a name.
  EXPECT_STREQ(KELGetAssetRegionName(kLoco).Text(), "Australia");
  EXPECT_STRNE(KELGetAssetType(kLoco).Text(), "");
  EXPECT_EQ(KELGetAssetCount(), 1u);

  // Writable custom content: made here (user id -2), not built in.
  Add(KUID(-2, 5, 0), "Mine");
  AssetIndexRec* builtIn = Add(KUID(-2, 6, 0), "Shipped");
  builtIn->flags1.Put(AssetIndexRec::BUILT_IN, true);
  // The three checks take the two conditions apart: the first asset meets both, the second has the
  // right user id but is built in, and kLoco has user id 10.
  EXPECT_TRUE(KELIsAssetWritableCustomContent(KUID(-2, 5, 0)));
  EXPECT_FALSE(KELIsAssetWritableCustomContent(KUID(-2, 6, 0)));
  EXPECT_FALSE(KELIsAssetWritableCustomContent(kLoco));
}

TEST_F(AttributeTest, Setters) {
  AssetIndexRec* r = Add(kLoco, "Loco");
  r->size = 1200;
  struct Row {
    const char* label;
    std::function<void()> set;
    std::function<bool()> changedAsExpected;
    uint32_t changeFlags;  // 0: the index is not marked changed
  };
  // The rows run in order on one record with no reset between them. The rating of 6 must come
  // first: it expects the untouched 255, showing that 6 is neither stored nor cut down to 5, and
  // the next row then stores 0.
  const Row rows[] = {
      {"a rating above 5", [] { KELSetAssetLocalRating(kLoco, 6); }, [r] { return r->rating == 255; }, 0},
      {"rating 0", [] { KELSetAssetLocalRating(kLoco, 0); }, [r] { return r->rating == 0; }, 1},
      {"a counted size stays", [] { KELSetAssetSize(kLoco, 7); }, [r] { return r->size == 1200; }, 2},
      {"enabled", [] { KELSetAssetEnabled(kLoco, false); },
       [r] { return !r->flags0.Test(AssetIndexRec::ENABLED); }, 1},
      {"user flag", [] { KELSetAssetUserFlag(kLoco, true); },
       [r] { return r->flags0.Test(AssetIndexRec::USER_FLAG); }, 1},
      {"description", [] { KELSetAssetDescription(kLoco, "about"); },
       [r] { return std::string(r->description.Text()) == "about"; }, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Clears the marks of the row before; the pending flags are compared exactly, so a leftover 1
    // would spoil the size row's 2.
    Settle();
    row.set();
    EXPECT_TRUE(row.changedAsExpected());
    EXPECT_EQ(index.IsChanged(), row.changeFlags != 0);
    EXPECT_EQ(index.GetPendingChangeFlags(), row.changeFlags);
  }
  // A size of -1 means not counted yet, and only then does the setter's value go in; the 1200
  // above stayed.
  r->size = -1;
  KELSetAssetSize(kLoco, 7);
  EXPECT_EQ(KELGetAssetSize(kLoco), 7);
}

TEST_F(AttributeTest, NameAndKeywordSettersRebuildTheSearchWords) {
  Add(kLoco, "Loco");
  KELSetAssetDisplayName(kLoco, "Old_Station (1950)");
  KELSetAssetKeywords(kLoco, "brick;red");
  EXPECT_STREQ(KELGetAssetDisplayName(kLoco).Text(), "Old_Station (1950)");
  EXPECT_STREQ(KELGetAssetKeywords(kLoco).Text(), "brick;red");
  // "Old_Station (1950)" must be found by "old", "station" and "1950", so underscore, space and
  // brackets part words and case doesn't matter. "brick;red" is found through the keywords.
  for (const char* expression : {"station", "1950", "brick;red", "old"}) {
    SCOPED_TRACE(expression);
    KELSearchCriteria criteria;
    criteria.keywordExpression = expression;
    KUIDList found;
    KELSearchAssets(&criteria, &found);
    EXPECT_EQ(found.Count(), 1u);
  }
}

TEST_F(AttributeTest, KeywordsDumpRoundTrip) {
  ResourceTest::TempRoot root;
  Add(kLoco, "Big Boy")->SetKeywords("steam");
  Add(kArchivedShed, "Shed");
  ASSERT_TRUE(KELWriteKeywordsDump());
  const std::string dump = root / "KeywordsDump.dat";
  const std::string text = DatabaseTest::ReadFile(dump);
  // The dump holds the search words, not the bare keywords: first "steam", then the name "Big Boy"
  // in lower case, split into words.
  EXPECT_NE(text.find("steam;big;boy"), std::string::npos);

  Reset();
  Add(kLoco, "Big Boy");
  // Given a keyword the dump doesn't have, to show that reading replaces the words instead of
  // adding to them: "old" must be gone afterwards.
  Add(kArchivedShed, "Shed")->SetKeywords("old");
  Settle();
  ASSERT_TRUE(KELReadKeywordsDump(dump.c_str()));
  // The whole dumped word list becomes the keywords, so the asset comes back with "steam;big;boy"
  // where it had "steam" before the dump.
  EXPECT_STREQ(KELGetAssetKeywords(kLoco).Text(), "steam;big;boy");
  ASSERT_NE(index.LookUp(kArchivedShed), nullptr);
  EXPECT_STREQ(index.LookUp(kArchivedShed)->GetSearchWords().Text(), "shed");
  EXPECT_TRUE(index.IsChanged());
  KELSearchCriteria criteria;
  criteria.keywordExpression = "steam";
  KUIDList found;
  KELSearchAssets(&criteria, &found);
  EXPECT_EQ(found.Count(), 1u);

  EXPECT_FALSE(KELReadKeywordsDump((root / "nothing.dat").c_str()));
}

TEST_F(AttributeTest, TextureFileExists) {
  ResourceTest::TempRoot root;
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // checks run.
  std::ofstream(root / "a.texture.txt") << "x";
  std::ofstream(root / "b.texture") << "x";
  struct Row {
    const char* name;
    bool exists;
  };
  // "a.texture" counts as existing through "a.texture.txt" alone, while "b.texture" is there under
  // its own name. "a.tga" has neither form.
  for (const Row& row : {Row{"a.texture", true}, Row{"b.texture", true}, Row{"c.texture", false}, Row{"a.tga", false}}) {
    SCOPED_TRACE(row.name);
    const std::string path = root / row.name;
    Brov::PString out;
    EXPECT_EQ(KELTextureFileExists(Brov::PString(""), path.c_str(), out), row.exists);
    // The path comes back as asked for, whether or not the file was found and without the ".txt"
    // that made "a.texture" match.
    EXPECT_STREQ(out.Text(), path.c_str());
  }
}

// The user's mark is saved even when nothing else changed before close.
TEST(AttributeDatabaseTest, UserFlagSurvivesClose) {
  ResourceTest::TempRoot root;
  DatabaseTest::UseOwnIPCNamespace("attributes");
  DatabaseTest::WriteIndexFile(root / "assets.tdx", {kLoco});
  DatabaseTest::OpenAndLoad(DatabaseTest::ParamsFor(root.path));
  ASSERT_TRUE(KELIsAssetEnabled(kLoco));
  KELSetAssetUserFlag(kLoco, true);
  KELCloseDatabase();
  // The index file isn't written again by the test, so the flag can only come from what the close
  // above saved.
  DatabaseTest::OpenAndLoad(DatabaseTest::ParamsFor(root.path));
  EXPECT_TRUE(KELGetAssetUserFlag(kLoco));
  KELCloseDatabase();
  DatabaseTest::RemoveIPCNamespaces();
}

}  // namespace
