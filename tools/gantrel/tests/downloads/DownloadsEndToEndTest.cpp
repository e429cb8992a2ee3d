// The downloads panel's workers over the real network layer: the community test server plays
// the download service (search reply, packages, banner); the dependency worker turns one
// queued asset into its two missing dependencies, the queue fetches and installs both, the
// banner worker fetches the one banner. The asset database is played by the test.
#include <filesystem>
#include <string>
#include <vector>

#include "DownloadTestSupport.h"
#include "DownloadsEndToEndSupport.h"
#include "DownloadsTestSupport.h"
#include "downloads/CQRLBannerDownloader.h"
#include "downloads/DownloadQueue.h"
#include "downloads/Transfers.h"
#include "lists/AssetListControl.h"
#include "panels/AssetListPanel.h"
#include "panels/CQRLDependencyExpander.h"
#include "tags/TagContainer.h"

namespace {

using namespace gantrel;

// Reads replies as the program does; parses them without the database's filter.
struct ReplyLookups : PanelAssetLookups {
  // Entries are subcontainers keyed "0", "1", "2" and so on, and reading stops at the first absent
  // or empty one, so a reply with keys 0, 1 and 3 yields two records. Records are appended to what
  // the caller's vector already holds.
  void ParseReply(const TagContainer& reply, std::vector<DependencyRecord>& records) override {
    for (int n = 0;; ++n) {
      const TagContainer entry = reply.GetSubContainer(std::to_string(n).c_str());
      if (entry.IsNull() || entry.GetSubTagCount() == 0) break;
      DependencyRecord r;
      r.requires_ = entry.GetAsKUID("requires", KUID());
      r.latest = entry.GetAsKUID("latest-version", KUID());
      r.size = entry.GetInt("latest-version-size", 0);
      r.path.Set(entry.GetString("latest-version-path").Text());
      r.banner.Set(entry.GetString("banner-uri").Text());
      // Text() can be null, and a std::string must not be assigned a null pointer, so a missing
      // name becomes an empty string.
      r.name = entry.GetString("asset-name").Text() ? entry.GetString("asset-name").Text() : "";
      records.push_back(r);
    }
  }
  // These answers are fixed and do not follow the installs kept by FakeServices: through this
  // interface b and c stay absent even after the queue has finished.
  std::vector<KUID> GetDependencies(const KUID&) override { return {}; }
  bool HasMissingDependencies(const KUID&, bool) override { return false; }
  bool IsInstalled(const KUID&) override { return false; }
  bool IsArchived(const KUID&) override { return false; }
  void Fill(CContentLabelItem& row, const KUID& kuid) override { row.kuid = kuid; }
};

using gantrel_test::QuietHost;

using DownloadsEndToEnd = gantrel_test::DependencySiteTest;

TEST_F(DownloadsEndToEnd, OneQueuedAssetBringsItsMissingDependenciesAndTheirBanner) {
  // Each package is one line of plain text holding its KUID, not a real content package, which is
  // enough because FakeServices takes the installer's place.
  const std::string host = StartDependencySite(8, [](const KUID& kuid, const std::string&, const std::string& path) {
    gantrel_test::WriteFile(path, "package " + std::string(kuid.GetString().Text()));
  });
  ASSERT_TRUE(site->Running());

  gantrel_test::FakeServices services;
  AssetListControl list;
  AssetListPanel panel(list, services);
  gantrel_test::RecordingView view;
  DownloadQueue queue(panel, view, services, Transfers::Network());
  CQRLBannerDownloader banners(Transfers::Network(), root.File("db"));
  queue.SetBannerWorker(&banners);
  ReplyLookups lookups;
  QuietHost workerHost;
  CQRLDependencyExpander expander(workerHost, Transfers::Network(), lookups, host);
  expander.AttachList(&list);

  auto* row = new CContentLabelItem;  // A, queued from the main list
  row->kuid = a;
  row->Checked = true;
  // The row goes straight into the list instead of through the queue's AddItems, so the lookup
  // flag is set by hand. Left false, the wait below could end on its first poll with nothing
  // looked up.
  row->NeedsDependantLookup = true;
  list.AddItem(row, nullptr, true);
  // The wait is also the expander's clock, since each poll calls Step once. Both conditions
  // matter: the flag must be cleared and no transfer may still be open before the rows are
  // counted.
  ASSERT_TRUE(NetTest::WaitFor([&] {
    expander.Step();
    return !row->NeedsDependantLookup && expander.OpenTransfers() == 0;
  })) << NetTest::ReadWholeFile(LogOf("site")) << " problems " << workerHost.problems.size();
  // The queued row plus its two dependencies; the queue run below needs all three, so a wrong
  // count ends the test here.
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_TRUE(workerHost.problems.empty());

  queue.OnStartStop();
  // No timer runs in the test, so each poll plays one tick. The queue has to stop by itself, as
  // OnStartStop is not called again.
  ASSERT_TRUE(NetTest::WaitFor([&] {
    queue.OnStepTimer();
    return !queue.IsRunning();
  }));
  EXPECT_TRUE(services.IsAssetInstalled(b));
  EXPECT_TRUE(services.IsAssetInstalled(c));
  EXPECT_EQ(services.sounds.back(), "Download Complete");

  gantrel_test::ExpectTheBannerAndOneSearchTwoPackages(queue, banners, view, LogOf("site"));
}

TEST_F(DownloadsEndToEnd, AnFTPServerRefusingTheLogInStopsTheQueueAsFull) {
  std::filesystem::create_directories(root.File("ftp"));
  // The requested file does exist on the server, so a failure cannot come from a missing file.
  gantrel_test::WriteFile(root.File("ftp/b.cdp"), "package <kuid:100:201>");
  NetTest::TestServer ftp("ftp_server.py", {"--user", "someone", "--password", "secret", "--folder", root.File("ftp")});
  ASSERT_TRUE(ftp.Running());

  gantrel_test::FakeServices services;
  AssetListControl list;
  AssetListPanel panel(list, services);
  gantrel_test::RecordingView view;
  DownloadQueue queue(panel, view, services, Transfers::Network());
  auto* row = new CContentLabelItem;
  row->kuid = KUID(100, 201, 0);
  row->Checked = true;
  // The URI names no user while the server expects a particular account, which is what gets the
  // log-in refused. The port is known only once the server is running.
  row->SetDownloadURI(NetTest::MakeURI("ftp://127.0.0.1:" + std::to_string(ftp.Port()) + "/b.cdp"));
  list.AddItem(row, nullptr, true);

  queue.OnStartStop();
  ASSERT_TRUE(NetTest::WaitFor([&] {
    queue.OnStepTimer();
    return !queue.IsRunning();
  }));
  // Exactly one notice is expected, and the assertion also guards the index on the next line.
  ASSERT_EQ(services.colouredNotices.size(), 1u);
  EXPECT_EQ(services.colouredNotices[0].text,
            "Unable to download, the server appears to be full, please try again later...");
  // A failed row is marked as such but keeps its check mark.
  EXPECT_EQ(row->ExtraOptions, kRowFailed);
  EXPECT_TRUE(row->Checked);
  EXPECT_FALSE(services.IsAssetInstalled(row->kuid));
}

}  // namespace
