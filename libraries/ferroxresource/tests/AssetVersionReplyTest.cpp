/*
 * Checks how a reply that offers asset downloads becomes a list of the downloads still wanted. The
 * fixture puts one installed and one merely listed asset in the index, and gathers numbered
 * entries in a shared reply. Each test fills that reply, parses it into a list and compares the
 * result. An entry drops out when its provider, or the provider's replacement, is installed, or
 * when the list already names that provider.
 */
#include "service/AssetVersionReply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  // Names entries by a running count, "0" for the first call and "1" for the next, because parsing
  // yields nothing from a reply without an entry "0".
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
  // This is the fourth entry: the second repeats a provider and the third is installed.
  EXPECT_EQ((++list.Begin())->latestVersion, kListedOnly);
  // The download size goes to the index only where the size was not counted.
  ASSERT_NE(index.LookUp(kListedOnly), nullptr);
  EXPECT_EQ(index.LookUp(kListedOnly)->size, 4321);
  ASSERT_NE(index.LookUp(kInstalled), nullptr);
  // The dropped entry offered 50, which must not reach this record.
  EXPECT_EQ(index.LookUp(kInstalled)->size, -1);
}

TEST_F(ReplyTest, ProviderAfterOneReplacementStep) {
  // kInstalled now stands in for kProvider and is present, so nothing is left to fetch.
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
  // The copied entry would be listed by itself, so the empty result comes from this tag.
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

// A long reply with every provider named several times, and a list that already holds one of
// them: each provider is listed once, at its first entry, after what the list held.
TEST_F(ReplyTest, LongReplyListsEachProviderOnceInReplyOrder) {
  constexpr int kProviders = 1500;
  auto provider = [](int n) { return KUID(6, n, 0); };
  for (int n = 0; n < 3 * kProviders; ++n) {
    const int p = (n * 7) % kProviders;  // every provider within each run of kProviders entries
    // The nine multiples of 500 give p as 0, 500 or 1000, so those three providers are never
    // named. The size n + 1 shows which entry a listed provider came from.
    Entry(KUID(7, n, 0), n % 500 == 0 ? kInstalled : provider(p), n + 1);
  }
  AssetVersionReplyList list;
  AssetVersionReply held;
  // Provider 7 comes up at n = 1 with size 2; the expected size of 0 shows that the held item is
  // not overwritten.
  held.latestVersion = provider(7);
  list.Add(held);
  KELParseAssetVersionReply(reply, list);
  std::vector<KUID> expected{provider(7)};
  std::vector<int> sizes{0};
  std::vector<bool> seen(kProviders);
  seen[7] = true;
  for (int n = 0; n < 3 * kProviders; ++n) {
    const int p = (n * 7) % kProviders;
    // Entry 0 is installed and entry 1 is held, so the first addition is n = 2: provider 14 with
    // size 3.
    if (n % 500 == 0 || seen[p]) continue;
    seen[p] = true;
    expected.push_back(provider(p));
    sizes.push_back(n + 1);
  }
  std::vector<KUID> got;
  std::vector<int> gotSizes;
  for (auto it = list.Begin(); it != list.End(); ++it) {
    got.push_back(it->latestVersion);
    gotSizes.push_back(it->latestVersionSize);
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(gotSizes, sizes);
}

}  // namespace
