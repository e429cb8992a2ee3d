#pragma once
// The downloads end-to-end runs: the community test server plays the download service for one
// asset A whose two dependencies B and C are missing (the search reply, their packages, B's
// banner); at the end the queue's banner step shows the site's banner, and the site was asked
// once for the search, twice for packages and once for the banner.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "DownloadTestSupport.h"
#include "DownloadsTestSupport.h"
#include "downloads/CQRLBannerDownloader.h"
#include "downloads/DownloadQueue.h"
#include "tags/TagContainer.h"
#include "values/KUID.h"

namespace gantrel_test {

// The service's pages are on the community host, which the network layer logs in to first.
class DependencySiteTest : public NetTest::DownloadTest {
 protected:
  void SetUp() override {
    DownloadTest::SetUp();
    LogInTestUser();
  }
  void TearDown() override {
    site.reset();
    LogOutTestUser();
    DownloadTest::TearDown();
  }

  // Writes the package of an asset (its KUID and name) to a path.
  using PackageWriter = std::function<void(const KUID& kuid, const std::string& name, const std::string& path)>;

  // Starts the site answering the dependency search for a with b ("Asset B", with a banner)
  // and c ("Asset C"), each with its package's path and, when packageSize > 0, its size;
  // makes it the community host. Answers the host ("127.0.0.1:port").
  std::string StartDependencySite(int packageSize, const PackageWriter& writePackage) {
    const NetTest::Certificates& certificates = NetTest::GetCertificates();
    const std::string replies = root.File("replies.json");
    NetTest::WriteWholeFile(replies, "{}");
    site = std::make_unique<NetTest::TestServer>(
        "community_server.py", std::vector<std::string>{"--cert", certificates.localCert, "--key",
                                                        certificates.localKey, "--user", "u", "--password", "p",
                                                        "--access-log", LogOf("site"), "--replies", replies});
    EXPECT_TRUE(site->Running());
    const std::string host = "127.0.0.1:" + std::to_string(site->Port());
    const std::string base = "https://" + host;
    SetSettings([&](NetworkSettings& settings) { settings.communityProductionHost = host; });

    TagContainer reply;
    reply.Create();
    int n = 0;
    for (const KUID& k : {b, c}) {
      TagContainer entry;
      entry.Create();
      entry.SetKUID("requires", a);
      entry.SetKUID("latest-version", k);
      if (packageSize > 0) entry.SetInt("latest-version-size", packageSize);
      entry.SetString("latest-version-path", (base + "/files/" + std::to_string(k.contentid) + ".cdp").c_str());
      if (k == b) entry.SetString("banner-uri", (base + "/Banners/b.jpg").c_str());
      entry.SetString("asset-name", k == b ? "Asset B" : "Asset C");
      reply.SetSubContainer(std::to_string(n++).c_str(), entry);
    }
    const std::string replyFile = root.File("search.txt");
    EXPECT_TRUE(reply.Write(nullptr, replyFile.c_str(), "txt"));
    writePackage(b, "Asset B", root.File("b.cdp"));
    writePackage(c, "Asset C", root.File("c.cdp"));
    WriteFile(root.File("b.jpg"), JpegBytes(258, 48));
    NetTest::WriteWholeFile(
        replies, "{\"/ferrox/HMKT_Search_Text.php?Banners=1&SearchCriteria=100:200:3&textsearchID=1&DependencyLevel=5\": "
                 "{\"file\": \"" + replyFile + "\", \"open\": true},"
                 "\"/files/201.cdp\": {\"file\": \"" + root.File("b.cdp") + "\", \"open\": true},"
                 "\"/files/202.cdp\": {\"file\": \"" + root.File("c.cdp") + "\", \"open\": true},"
                 "\"/Banners/b.jpg\": {\"file\": \"" + root.File("b.jpg") + "\", \"open\": true}}");
    return host;
  }

  const KUID a{100, 200, 3}, b{100, 201, 0}, c{100, 202, 0};
  std::unique_ptr<NetTest::TestServer> site;
};

inline void ExpectTheBannerAndOneSearchTwoPackages(gantrel::DownloadQueue& queue,
                                                   gantrel::CQRLBannerDownloader& banners,
                                                   const RecordingView& view, const std::string& accessLog) {
  queue.OnBannerTimer();
  ASSERT_TRUE(NetTest::WaitFor([&] {
    banners.Step();
    queue.OnBannerTimer();
    return view.bannerShown;
  }));
  EXPECT_EQ(NetTest::RequestsWith(accessLog, "HMKT_Search_Text.php").size(), 1u);
  EXPECT_EQ(NetTest::RequestsWith(accessLog, ".cdp").size(), 2u);
  EXPECT_EQ(NetTest::RequestsWith(accessLog, "/Banners/").size(), 1u);
}

}  // namespace gantrel_test
