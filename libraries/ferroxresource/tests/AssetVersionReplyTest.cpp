#include "service/AssetVersionReply.h"

#include <gtest/gtest.h>

#include <string>

#include "ProcessIndexTestSupport.h"

namespace {

using ResourceTest::kLocalCopy;
using ResourceTest::kNoCopy;

const KUID kNeeded(5, 1, 0);
const KUID kProvider(5, 2, 0);
const KUID kOther(5, 3, 0);
const KUID kInstalled(5, 4, 0);
const KUID kListedOnly(5, 5, 0);

struct ReplyTest : ResourceTest::ProcessIndexTest {
  TagContainer reply;
  int entries = 0;
  void SetUp() override {
    ProcessIndexTest::SetUp();
    reply.Create();
    Add(kInstalled, "Installed");
    Add(kListedOnly, "Listed", kNoCopy);
  }
  void Entry(const KUID& required, const KUID& latest, int size) {
    TagContainer entry;
    entry.Create();
    entry.SetKUID("requires", required);
    entry.SetKUID("latest-version", latest);
    entry.SetInt("latest-version-size", size);
    entry.SetString("latest-version-path", "http://127.0.0.1/get/x.cdp");
    entry.SetString("banner-uri", "http://127.0.0.1/banner.jpg");
    entry.SetString("asset-name", "Provider");
    entry.SetString("result", "ok");
    reply.SetSubContainer(std::to_string(entries++).c_str(), entry);
  }
};

TEST_F(ReplyTest, EntriesForProvidersStillNeeded) {
  Entry(kNeeded, kProvider, 1000);
  Entry(kOther, kProvider, 1000);     // the same provider again
  Entry(kNeeded, kInstalled, 50);     // present and complete: dropped
  Entry(kOther, kListedOnly, 4321);  // listed, not installed: needed
  AssetVersionReplyList list;
  KELParseAssetVersionReply(reply, list);
  ASSERT_EQ(list.Count(), 2u);
  const AssetVersionReply& first = *list.Begin();
  EXPECT_EQ(first.requiresKUID, kNeeded);
  EXPECT_EQ(first.latestVersion, kProvider);
  EXPECT_EQ(first.latestVersionSize, 1000);
  EXPECT_STREQ(first.latestVersionPath.host, "127.0.0.1");
  EXPECT_STREQ(first.bannerUri.path, "/banner.jpg");
  EXPECT_STREQ(first.assetName.Text(), "Provider");
  EXPECT_STREQ(first.result.Text(), "ok");
  EXPECT_EQ((++list.Begin())->latestVersion, kListedOnly);
  // The download size goes to the index only where the size was not counted.
  EXPECT_EQ(index.LookUp(kListedOnly)->size, 4321);
  EXPECT_EQ(index.LookUp(kInstalled)->size, -1);
}

TEST_F(ReplyTest, ProviderAfterOneReplacementStep) {
  ASSERT_TRUE(index.GetObsoleteTable().AddObsoletion(kProvider, kInstalled));
  Entry(kNeeded, kProvider, 1);
  AssetVersionReplyList list;
  KELParseAssetVersionReply(reply, list);
  EXPECT_EQ(list.Count(), 0u);
}

TEST_F(ReplyTest, NoneOrNoFirstEntryGivesNothing) {
  Entry(kNeeded, kProvider, 1);
  TagContainer none;
  none.CopyFrom(reply);
  none.SetString("none", "");
  AssetVersionReplyList list;
  KELParseAssetVersionReply(none, list);
  EXPECT_EQ(list.Count(), 0u);

  TagContainer gap;
  gap.Create();
  TagContainer entry;
  entry.Create();
  entry.SetKUID("latest-version", kProvider);
  gap.SetSubContainer("1", entry);
  KELParseAssetVersionReply(gap, list);
  EXPECT_EQ(list.Count(), 0u);
}

}  // namespace
