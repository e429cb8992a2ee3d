#pragma once
// The end of a downloads end-to-end run that fetched one asset's two missing dependencies: the
// queue's banner step shows the site's banner, and the site was asked once for the search,
// twice for packages and once for the banner.
#include <gtest/gtest.h>

#include <string>

#include "CQRLBannerDownloader.h"
#include "DownloadQueue.h"
#include "DownloadTestSupport.h"
#include "DownloadsTestSupport.h"

namespace gantrel_test {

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
