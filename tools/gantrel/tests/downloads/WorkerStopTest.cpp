// Stopping the downloads panel's workers over the real network layer and a local server that
// can keep a request waiting: whatever a worker holds queued (held by the user, or after a
// connection problem) or has in flight, its stop returns within a bound, and one log line says
// what was dropped. The dependency worker's own transfer in flight is aborted.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "CapturedLog.h"
#include "DownloadTestSupport.h"
#include "DownloadsTestSupport.h"
#include "downloads/CQRLBannerDownloader.h"
#include "downloads/Transfers.h"
#include "lists/AssetListControl.h"
#include "panels/AssetListPanel.h"
#include "panels/CQRLDependencyExpander.h"
#include "panels/PanelAssetLookups.h"
#include "panels/PanelWorkerHost.h"

namespace {

using namespace gantrel;

// Holds the worker after a connection problem, as the program's host holds every panel worker.
struct HoldingHost : PanelWorkerHost {
  CQRLDependencyExpander* expander = nullptr;
  std::atomic<int> problems{0};
  void SetStatusText(const std::string&) override {}
  void SetStateText(const std::string&) override {}
  void PostToPanel(uint32_t, intptr_t) override {}
  void PostToList(uint32_t, intptr_t) override {}
  void RedrawItem(int) override {}
  void UpdateItemCount() override {}
  void RefreshInMainView(const KUID&) override {}
  void ConnectionProblem(uint32_t) override {
    expander->SetHeld(true);
    ++problems;
  }
};

enum class Before { UserHold, ConnectionProblem, InFlight };

class WorkerStop : public NetTest::DownloadTest {
 protected:
  void SetUp() override {
    DownloadTest::SetUp();
    server = StartHTTP("site");
    ASSERT_TRUE(server->Running());
    base = "http://127.0.0.1:" + std::to_string(server->Port());
  }
  void TearDown() override {
    server.reset();
    DownloadTest::TearDown();
  }
  // The stop, bounded with room for a loaded machine (the program asks for 2 s); the time it
  // took is kept in the test's report.
  void ExpectQuickStop(const std::string& what, const std::function<void()>& stop) {
    const auto start = std::chrono::steady_clock::now();
    stop();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(took, std::chrono::seconds(5)) << what;
    RecordProperty("stop ms, " + what, static_cast<int>(took.count()));
  }
  // The server saw a request holding part (it keeps a stalled one waiting from then on).
  bool Reached(const std::string& part) {
    return NetTest::WaitFor([&] { return !NetTest::RequestsWith(LogOf("site"), part).empty(); });
  }
  // Every task the workers opened has ended, a stalled one included: nothing was left running.
  bool TasksEnded() {
    return NetTest::WaitFor([&] {
      manager->Idle();
      return manager->GetTaskCount() == 0;
    });
  }

  std::unique_ptr<NetTest::TestServer> server;
  std::string base;
  gantrel_test::CapturedLog log;
};

TEST_F(WorkerStop, TheDependencyWorkersStopDropsWhatItHoldsAndAbortsItsTransfer) {
  const struct {
    const char* what;
    Before before;
    const char* first;  // the request the worker takes first (none for the user's hold)
    int queued;         // requests queued behind it
    const char* logged;
  } cases[] = {
      {"held by the user", Before::UserHold, nullptr, 3, "3 queued requests dropped, 0 transfers cancelled"},
      {"held after a connection problem", Before::ConnectionProblem, "/drop", 2,
       "2 queued requests dropped, 0 transfers cancelled"},
      {"mid-transfer", Before::InFlight, "/stall?id=1", 2, "2 queued requests dropped, 1 transfers cancelled"},
  };
  for (const auto& c : cases) {
    log.Clear();
    gantrel_test::FakeServices services;
    AssetListControl list;
    AssetListPanel panel(list, services);
    HoldingHost host;
    PanelAssetLookups lookups;
    auto* expander = new CQRLDependencyExpander(host, Transfers::Network(), lookups, "127.0.0.1");
    host.expander = expander;
    expander->AttachList(&list);
    ASSERT_TRUE(expander->Start()) << c.what;
    panel.AdoptExpander(expander);

    if (c.before == Before::UserHold) panel.PauseExpander();
    if (c.first) panel.SendToExpander(base + c.first, 0);
    // The worker has taken the first request (it failed and held the worker, or the server keeps
    // it waiting) before the others are queued behind it.
    if (c.before == Before::ConnectionProblem) {
      ASSERT_TRUE(NetTest::WaitFor([&] { return host.problems.load() == 1; })) << c.what;
    }
    if (c.before == Before::InFlight) {
      ASSERT_TRUE(Reached(c.first)) << c.what;
    }
    for (int i = 0; i < c.queued; ++i) panel.SendToExpander(base + "/files/queued" + std::to_string(i), 0);

    ExpectQuickStop(std::string("dependency worker, ") + c.what, [&] { panel.StopWorkers(); });
    EXPECT_EQ(panel.Expander(), nullptr) << c.what;
    const std::vector<std::string> said = log.Holding("CQRLDependencyExpander::Stop>");
    ASSERT_EQ(said.size(), 1u) << c.what;
    EXPECT_NE(said[0].find(c.logged), std::string::npos) << c.what << ": " << said[0];
    EXPECT_TRUE(NetTest::RequestsWith(LogOf("site"), "/files/queued").empty()) << c.what;
    EXPECT_TRUE(TasksEnded()) << c.what;
  }
}

TEST_F(WorkerStop, TheBannerWorkersStopDropsTheUnfetchedBannersAndLetsItsFetchGo) {
  const struct {
    const char* what;
    bool held;
    const char* logged;
  } cases[] = {
      {"held", true, "2 unfetched banners dropped, 0 fetches in flight let go"},
      {"mid-transfer", false, "2 unfetched banners dropped, 1 fetches in flight let go"},
  };
  for (const auto& c : cases) {
    log.Clear();
    auto* banners = new CQRLBannerDownloader(Transfers::Network(), root.File("db"));
    banners->SetHeld(c.held);
    ASSERT_TRUE(banners->CreateThread(true)) << c.what;
    ASSERT_TRUE(banners->ResumeThread()) << c.what;
    banners->AddBanner(NetTest::MakeURI(base + "/stall?id=2"));
    if (!c.held) {
      ASSERT_TRUE(Reached("/stall?id=2")) << c.what;
    }
    banners->AddBanner(NetTest::MakeURI(base + "/files/banner.jpg"));

    ExpectQuickStop(std::string("banner worker, ") + c.what, [&] {
      banners->SetEnding();
      banners->StopAndDelete();
    });
    const std::vector<std::string> said = log.Holding("CQRLBannerDownloader::Stop>");
    ASSERT_EQ(said.size(), 1u) << c.what;
    EXPECT_NE(said[0].find(c.logged), std::string::npos) << c.what << ": " << said[0];
    EXPECT_TRUE(NetTest::RequestsWith(LogOf("site"), "/files/banner.jpg").empty()) << c.what;
  }
}

}  // namespace
