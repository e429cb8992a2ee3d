/*
 * Writes small gzip asset lists to a temporary folder, has a private index parse them, and checks
 * which fields of installed records change and which lines make new records. Missing, damaged and
 * oversized lists must fail and leave the index unchanged. The size limit and the log hook outlive
 * a test, so the test that alters them puts them back. Two shorter tests cover folder sizes and
 * the removal of configuration entries from a file list.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "AssetDataRoot.h"
#include "index/AssetIndex.h"
#include "packages/KELAssetFolderReader.h"
#include "ResourceTestSupport.h"
#include "log/LogChannel.h"

namespace {

using ResourceTest::PrivateIndex;
using ResourceTest::TempRoot;

// The hook's lambda captures nothing, so the lines it sees go through this static list.
std::vector<std::string>& Logged() {
  static std::vector<std::string> lines;
  return lines;
}

// Replaces the log hook for its own scope and restores the earlier one on destruction. The list is
// emptied first, so lines of an earlier capture cannot satisfy a test.
struct LogCapture {
  Ferrox::LogChannelHook previous;
  LogCapture() {
    Logged().clear();
    previous = Ferrox::SetLogChannelHook([](const char*, int, const char* text) { Logged().push_back(text ? text : ""); });
  }
  ~LogCapture() { Ferrox::SetLogChannelHook(previous); }
};

// A failed ASSERT returns from this helper only; the calling test runs on.
void WriteGzip(const std::string& path, const std::string& text) {
  gzFile file = gzopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  if (!text.empty()) {
    ASSERT_EQ(gzwrite(file, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
  }
  gzclose(file);
}

TEST(AssetList, InstalledAssetsLearnOfTheServiceAndNewOnesGetRecords) {
  TempRoot root;
  PrivateIndex p;
  AssetIndexRec* installed = ResourceTest::NewRecord(KUID(5, 1, 0), "Mine", "SY;SCEN");
  installed->localPath = "local/mine";
  p.index.InsertRecord(installed);
  AssetIndexRec* dated = ResourceTest::NewRecord(KUID(5, 2, 0), "Dated", "SY;SCEN");
  dated->localPath = "local/dated";
  dated->firstSeen = 77;
  p.index.InsertRecord(dated);
  // Mixed line ends, a blank line, a quoted name with trailing spaces, a bad KUID and a line cut
  // short after its code: two installed and two new assets make 4 records.
  const std::string list =
      "<kuid:5:1> BR 1200 Other name\r\n"
      "\r\n"
      "<kuid:5:2> BR 1300 Dated elsewhere\n"
      "<kuid:6:1> AD 1400 \"New_locomotive\"  \n"
      "not-a-kuid BR 1500 Ignored\n"
      "<kuid:6:2> BR\n";
  WriteGzip(root / "list.gz", list);
  ASSERT_TRUE(p.index.ParseAssetIndexGZIP((root / "list.gz").c_str()));
  EXPECT_TRUE(p.index.IsChanged());
  EXPECT_EQ(p.index.GetRecordCount(), 4u);
  // Installed: only the service flag and a first-seen date of zero change.
  EXPECT_TRUE(installed->flags0.Test(AssetIndexRec::ON_DOWNLOAD_SERVICE));
  EXPECT_EQ(installed->firstSeen, 1200u);
  EXPECT_STREQ(installed->userName.Text(), "Mine");
  EXPECT_STREQ(installed->categoryClass.Text(), "SY;SCEN");
  EXPECT_EQ(dated->firstSeen, 77u);
  // Not installed: a record of the list's own.
  AssetIndexRec* fresh = p.index.LookUp(KUID(6, 1, 0));
  ASSERT_NE(fresh, nullptr);
  EXPECT_STREQ(fresh->categoryClass.Text(), "TR;TV;LOC;ELEC");
  EXPECT_STREQ(fresh->userName.Text(), "New_locomotive");
  EXPECT_TRUE(fresh->flags0.Test(AssetIndexRec::ON_DOWNLOAD_SERVICE));
  EXPECT_EQ(fresh->firstSeen, 1400u);
  EXPECT_FALSE(fresh->IsInstalled());
  AssetIndexRec* bare = p.index.LookUp(KUID(6, 2, 0));
  ASSERT_NE(bare, nullptr);
  // The cut-short line still makes a record, with date 0 and a default name.
  EXPECT_EQ(bare->firstSeen, 0u);
  EXPECT_STREQ(bare->userName.Text(), "Untitled");
}

TEST(AssetList, BadFilesFail) {
  TempRoot root;
  PrivateIndex p;
  EXPECT_FALSE(p.index.ParseAssetIndexGZIP((root / "missing.gz").c_str()));
  // A damaged stream: a gzip header and then garbage.
  fixtures::WriteBytes(root / "damaged.gz", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03garbage-garbage", 26));
  EXPECT_FALSE(p.index.ParseAssetIndexGZIP((root / "damaged.gz").c_str()));
  EXPECT_EQ(p.index.GetRecordCount(), 0u);
  EXPECT_FALSE(p.index.IsChanged());
}

TEST(AssetList, InflatingPastTheLimitFailsWithALogLine) {
  TempRoot root;
  PrivateIndex p;
  // These bytes pack into a small file, yet inflate to about three times the limit of 65,536.
  WriteGzip(root / "zeros.gz", std::string(200000, '\0'));
  AssetIndex::SetAssetListLimit(65536);
  LogCapture log;
  EXPECT_FALSE(p.index.ParseAssetIndexGZIP((root / "zeros.gz").c_str()));
  // Zero lifts the small limit; left at 65536, the second parse below would fail too.
  AssetIndex::SetAssetListLimit(0);
  bool logged = false;
  for (const std::string& line : Logged()) logged |= line.find("inflates past 65536 bytes") != std::string::npos;
  EXPECT_TRUE(logged);
  EXPECT_FALSE(p.index.IsChanged());
  // Below the limit the same list is read (it holds no lines).
  EXPECT_TRUE(p.index.ParseAssetIndexGZIP((root / "zeros.gz").c_str()));
}

TEST(FolderSize, SumsInSixtyFourBitsAndStopsAtTheLargestStoredSize) {
  TempRoot root;
  // Each file is 1,610,612,736 bytes long, so the two sum to 3,221,225,472, past the 2,147,483,647
  // where the result stops.
  for (const char* name : {"big/a.bin", "big/sub/b.bin"}) {
    fixtures::WriteBytes(root / name, "");
    ASSERT_EQ(::truncate((root / name).c_str(), 1536ll << 20), 0);  // sparse: no disk used
  }
  fixtures::WriteBytes(root / "small/a.bin", "12345");
  fixtures::WriteBytes(root / "small/sub/deeper/b.bin", "123");
  EXPECT_EQ(KELGetFolderSize(nullptr, (root / "big").c_str()), 0x7FFFFFFF);
  EXPECT_EQ(KELGetFolderSize(nullptr, (root / "small").c_str()), 8);
  EXPECT_EQ(KELGetFolderSize(nullptr, (root / "missing").c_str()), 0);
}

TEST(ConfigEntries, RemovedFromAFileList) {
  TagContainer files;
  files.Create();
  // config.txt is set twice, and no entry of that name may survive.
  for (const char* name : {"config.txt", "mesh.im", "config.chump", "config.txt"}) files.SetInt(name, 1);
  KELRemoveConfigEntries(files);
  EXPECT_EQ(files.GetSubTagCount(), 1);
  EXPECT_TRUE(files.HasSubTag("mesh.im"));
}

}  // namespace
