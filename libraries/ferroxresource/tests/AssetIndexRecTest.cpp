/*
 * Checks index records one at a time, without an index file: their default values, the search
 * words built from keywords, names and class, and the rules for stored paths. Paths go in through
 * setters that make them relative to the root and come out through getters that refuse whatever
 * would leave it. Further tests cover the range and tri-state filters, the comparison of a
 * record's build with the product version, and the merging of two records for one KUID. The
 * product version is shared state, so its test saves and restores it.
 */
#include "index/AssetIndexRec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "ResourceTestSupport.h"
#include "database/AssetRef.h"
#include "index/AssetIndex.h"
#include "search/KELAssetInfo.h"
#include "values/VersionData.h"

namespace {

using ResourceTest::NewRecord;
using ResourceTest::TempRoot;

TEST(AssetIndexRec, FreshValues) {
  const AssetIndexRec record;
  EXPECT_TRUE(record.kuid.IsNull());
  EXPECT_TRUE(record.mapKUID.IsNull());
  EXPECT_EQ(record.size, -1);
  EXPECT_EQ(record.build, 0.0f);
  EXPECT_EQ(record.rating, 255);
  // Whole flag values are compared, so a change to any default bit shows here.
  EXPECT_EQ(record.flags0.Get(), 0x22);
  EXPECT_EQ(record.flags1.Get(), 0xC0);
  EXPECT_EQ(record.flags2.Get(), 0x01);
  EXPECT_EQ(record.firstSeen, 0u);
  EXPECT_FALSE(record.IsInstalled());
  EXPECT_STREQ(record.GetDisplayName().Text(), "");

  const KELAssetInfo info;
  EXPECT_EQ(info.status, 1);
  EXPECT_EQ(info.editStatus, 0);
  EXPECT_EQ(info.size, -1);
  EXPECT_EQ(info.rating, 255);
  EXPECT_EQ(info.classText, nullptr);
  EXPECT_FALSE(info.valid);
  // Fields are moved off their defaults first, so that Reset has something to undo.
  KELAssetInfo used;
  used.name = "x";
  used.status = 0xFF;
  used.valid = true;
  used.Reset();
  EXPECT_EQ(used.status, 1);
  EXPECT_STREQ(used.name.Text(), "");
  EXPECT_FALSE(used.valid);
}

// Search words are the keywords, then the display name in lower case, split at underscores, spaces
// and brackets, without repeats. The override name takes the user name's place: "My Uk Shed" adds
// my and shed, while uk is already there from the keywords.
TEST(AssetIndexRec, NamesAndSearchWords) {
  AssetIndexRec record;
  record.SetKeywords("steam;uk");
  record.SetUserName("Old_Station (1950)");
  EXPECT_STREQ(record.GetSearchWords().Text(), "steam;uk;old;station;1950");
  record.SetOverrideName("My Uk Shed");
  EXPECT_STREQ(record.GetDisplayName().Text(), "My Uk Shed");
  EXPECT_STREQ(record.GetSearchWords().Text(), "steam;uk;my;shed");

  // The class may add one word after those of the name; a plain "TR;TV" adds none.
  const struct {
    const char* categoryClass;
    const char* words;
  } classes[] = {
      {"BD;IND;ACTV;FIXD", "a;interactive"},
      {"TR;TV;LOCO", "a;locomotive"},
      {"TR;TV;TEND", "a;tender"},
      {"TR;TV;ROLL", "a;rollingstock"},
      {"TR;TV", "a"},
  };
  for (const auto& c : classes) {
    AssetIndexRec r;
    r.categoryClass = c.categoryClass;
    r.SetUserName("A");
    EXPECT_STREQ(r.GetSearchWords().Text(), c.words) << c.categoryClass;
  }
  // A class word the keywords hold already is not repeated.
  AssetIndexRec loco;
  loco.categoryClass = "TR;TV;LOCO";
  loco.SetKeywords("locomotive");
  EXPECT_STREQ(loco.GetSearchWords().Text(), "locomotive");
}

// The local path is split at its first slash, "local/abc" giving archive "local" and path "abc",
// and is then emptied. With nothing after the slash, or an original path already present, the
// record stays as it was.
TEST(AssetIndexRec, OriginalPathFromLocalPath) {
  const struct {
    const char* local;
    const char* original;
    const char* expectOriginal;
    const char* expectArchive;
    const char* expectLocal;
  } cases[] = {
      {"local/abc", "", "abc", "local", ""},
      {"local/", "", "", "", "local/"},
      {"local/abc", "kept", "kept", "", "local/abc"},
  };
  for (const auto& c : cases) {
    AssetIndexRec record;
    record.localPath = c.local;
    record.originalPath = c.original;
    record.SetOriginalPathFromLocalPath();
    EXPECT_STREQ(record.originalPath.Text(), c.expectOriginal) << c.local;
    EXPECT_STREQ(record.originalArchive.Length() ? record.originalArchive.Text() : "", c.expectArchive) << c.local;
    EXPECT_STREQ(record.localPath.Text(), c.expectLocal) << c.local;
  }
}

TEST(AssetIndexRec, PathsStayBelowTheRoot) {
  TempRoot root;
  AssetIndexRec record;
  record.SetLocalPath("", (root / "local/shed/").c_str());
  EXPECT_STREQ(record.localPath.Text(), "local/shed");
  // Both calls are ignored, the first for a folder outside the root, the second for naming an
  // archive, so the earlier path stays.
  record.SetLocalPath("", "/elsewhere/shed");
  record.SetLocalPath("arch", (root / "local/other").c_str());
  EXPECT_STREQ(record.localPath.Text(), "local/shed");

  record.SetEditingPath("", (root / "editing/shed").c_str());
  EXPECT_STREQ(record.editingPath.Text(), "editing/shed");
  EXPECT_NE(record.firstSeen, 0u);
  EXPECT_EQ(record.firstSeen, record.lastModified);

  // Starts with old text to show that a successful look-up empties the archive name.
  Brov::PString archive("stale");
  Brov::File::Path path;
  EXPECT_TRUE(record.GetLocalPath(archive, path));
  EXPECT_EQ(std::string(path.Text()), root / "local/shed");
  EXPECT_EQ(archive.Length(), 0u);

  // The last entry enters local, returns to the root and then climbs above it, so checking only
  // the start of a path would not catch it.
  const char* outside[] = {"../outside", "/etc", "c:/windows", "local/../../x"};
  for (const char* stored : outside) {
    record.localPath = stored;
    EXPECT_FALSE(record.GetLocalPath(archive, path)) << stored;
    // A refusal also empties the path, so the result of the earlier look-up cannot be used by
    // mistake.
    EXPECT_TRUE(path.IsEmpty()) << stored;
    record.originalPath = stored;
    EXPECT_FALSE(record.GetOriginalPath(archive, path)) << stored;
  }
  record.originalPath = "trains/x";
  // The archive name is checked as well: a good path inside an archive above the root is refused.
  record.originalArchive = "../up";
  EXPECT_FALSE(record.GetOriginalPath(archive, path));
  record.originalArchive = "world/base";
  EXPECT_TRUE(record.GetOriginalPath(archive, path));
  EXPECT_STREQ(archive.Text(), "world/base");
  // With an archive the path is returned as stored, not joined to the root as a local path is.
  EXPECT_STREQ(path.Text(), "trains/x");
}

TEST(AssetIndexRec, RangesAndTriStates) {
  // An end of 0 leaves the range open, and both bounds are included. The last row needs an
  // unsigned comparison: read as signed, its end would be negative and the value would fall
  // outside.
  const struct {
    uint64_t from, to, value;
    bool contains;
  } times[] = {{0, 0, 5, true}, {10, 0, 9, false}, {10, 0, 10, true}, {0, 10, 11, false}, {5, 10, 10, true},
               {0, 0x8000000000000000ull, 0x7FFFFFFFFFFFFFFFull, true}};
  for (const auto& c : times) EXPECT_EQ((KELTimeRange{c.from, c.to}.Contains(c.value)), c.contains) << c.value;

  // Bounds are included here too, and {0, -1} accepts 255 although its maximum is below its
  // minimum.
  const struct {
    int32_t min, max, value;
    bool contains;
  } ints[] = {{0, -1, 255, true}, {3, 3, 3, true}, {3, 3, 4, false}, {255, 255, 255, true}, {-5, -1, -5, true}};
  for (const auto& c : ints) EXPECT_EQ((KELIntRange{c.min, c.max}.Contains(c.value)), c.contains) << c.value;

  // 0 asks for true and 1 for false; other values, such as 2 and -7, match either.
  EXPECT_TRUE(KELTriStateMatches(0, true));
  EXPECT_FALSE(KELTriStateMatches(0, false));
  EXPECT_TRUE(KELTriStateMatches(1, false));
  EXPECT_FALSE(KELTriStateMatches(1, true));
  EXPECT_TRUE(KELTriStateMatches(2, false));
  EXPECT_TRUE(KELTriStateMatches(-7, true));
}

// A build read from an index file may be any float: one that is not a number or too large
// for the comparison in hundredths is not supported, a very negative one is.
TEST(AssetIndexRec, BuildsOfAnySizeCompareWithoutOverflow) {
  const float saved = YWProductVersionNumberIfSet();
  YWSetProductVersionNumber(3.5f);
  // With version 3.5, build 3.5 compares as 350 against 350 and passes, while 3.51 is 351 and
  // fails.
  const struct {
    float build;
    bool supported;
  } rows[] = {{3.5f, true},  {3.51f, false}, {1.3f, true}, {std::numeric_limits<float>::quiet_NaN(), false},
              {1e30f, false}, {std::numeric_limits<float>::infinity(), false}, {-1e30f, true}};
  for (const auto& row : rows) {
    AssetIndexRec record;
    record.build = row.build;
    EXPECT_EQ(record.IsBuildSupported(), row.supported) << row.build;
  }
  // With no version set no build is refused, except one the comparison cannot hold.
  YWClearProductVersionNumber();
  for (const auto& row : rows) {
    AssetIndexRec record;
    record.build = row.build;
    // NaN compares false with everything, so this expects refusal for NaN, 1e30 and infinity, and
    // now accepts 3.51.
    EXPECT_EQ(record.IsBuildSupported(), row.build < 1e30f) << row.build;
  }
  // A saved value not above zero is taken as no version set, and the version stays cleared.
  if (saved > 0) YWSetProductVersionNumber(saved);
}

TEST(AssetIndexRec, MergeRecordsRefusesConflictingPaths) {
  AssetIndexRec target;
  target.kuid = KUID(1, 2, 0);
  target.localPath = "local/a";
  target.flags0.Put(AssetIndexRec::ON_DOWNLOAD_SERVICE, true);

  // Same KUID but another local path: the merge is refused before the original path is copied.
  AssetIndexRec conflict(target);
  conflict.localPath = "local/b";
  conflict.originalPath = "o";
  EXPECT_FALSE(AssetIndex::MergeRecords(conflict, target));
  EXPECT_TRUE(target.originalPath.Text()[0] == 0);

  AssetIndexRec otherKUID(target);
  // Only the version differs, and the local path is emptied below, which leaves the KUID as the
  // reason for refusal.
  otherKUID.kuid = KUID(1, 2, 1);
  otherKUID.localPath = "";
  otherKUID.originalPath = "o";
  EXPECT_FALSE(AssetIndex::MergeRecords(otherKUID, target));

  // This record has only an original path and the target only a local one, so they complement each
  // other and the target ends with both.
  AssetIndexRec builtIn;
  builtIn.kuid = KUID(1, 2, 0);
  builtIn.originalPath = "o";
  builtIn.originalArchive = "world/base";
  builtIn.flags1.Put(AssetIndexRec::BUILT_IN, true);
  builtIn.flags0.Put(AssetIndexRec::ON_DOWNLOAD_SERVICE, false);
  // Set beforehand so that the merge can be seen to clear it.
  target.flags0.Put(AssetIndexRec::ARCHIVE_STATE_KNOWN, true);
  EXPECT_TRUE(AssetIndex::MergeRecords(builtIn, target));
  EXPECT_STREQ(target.localPath.Text(), "local/a");
  EXPECT_STREQ(target.originalPath.Text(), "o");
  EXPECT_STREQ(target.originalArchive.Text(), "world/base");
  EXPECT_TRUE(target.flags1.Test(AssetIndexRec::BUILT_IN));
  // The source has this flag off, yet the target keeps it: merging does not simply overwrite the
  // flags.
  EXPECT_TRUE(target.flags0.Test(AssetIndexRec::ON_DOWNLOAD_SERVICE));
  EXPECT_FALSE(target.flags0.Test(AssetIndexRec::ARCHIVE_STATE_KNOWN));
}

}  // namespace
