// The uploads panel: the uploader's set and request, its worker step, and the panel's start and
// end of an upload (agreement, busy state, results, the user's page).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Wait.h"
#include "downloads/CQRLAssetUploader.h"
#include "lists/CContentLabelItem.h"
#include "log/ResultsLog.h"
#include "panels/UploadsLogic.h"

namespace {

using namespace gantrel;

std::vector<KUID> Kuids(const KUIDList& list) {
  std::vector<KUID> out;
  for (auto it = list.Begin(); it != list.End(); ++it) out.push_back(*it);
  return out;
}

// Waits until the condition holds; false after a minute (a hang, not a timing check).
bool WaitFor(const std::function<bool()>& condition) {
  return testsupport::WaitUntil(condition, std::chrono::seconds(60), std::chrono::milliseconds(10));
}

TEST(AssetUploader, TheSetHoldsEachKUIDOnceAndOneRequestAtATime) {
  std::vector<std::vector<KUID>> uploads;
  CQRLAssetUploader uploader([&](const KUIDList& set, ResultsLog& log) {
    uploads.push_back(Kuids(set));
    log.AddResult(ResultsLog::kInformation, ObjectRef(), "done");
  });
  const KUID a(1234, 1, 0), b(1234, 2, 0);
  uploader.AddKUID(a);
  uploader.AddKUID(b);
  uploader.AddKUID(a);
  uploader.AddKUID(KUID());
  EXPECT_EQ(Kuids(uploader.GetKUIDs()), (std::vector<KUID>{a, b}));

  EXPECT_FALSE(uploader.IsBusy());
  EXPECT_TRUE(uploader.StartUpload());
  EXPECT_TRUE(uploader.IsBusy());
  EXPECT_FALSE(uploader.StartUpload());
  // The set does not change under a requested upload.
  uploader.ClearKUIDs();
  uploader.AddKUID(KUID(1234, 3, 0));
  EXPECT_EQ(Kuids(uploader.GetKUIDs()), (std::vector<KUID>{a, b}));

  // A held worker leaves the request alone.
  uploader.SetHeld(true);
  uploader.SingleStep();
  EXPECT_TRUE(uploads.empty());
  uploader.SetHeld(false);
  uploader.SingleStep();
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0], (std::vector<KUID>{a, b}));
  EXPECT_FALSE(uploader.IsBusy());
  EXPECT_EQ(uploader.GetLog().MessageCount(), 1);
  // No request, no upload; the next one starts with an empty log.
  uploader.SingleStep();
  EXPECT_EQ(uploads.size(), 1u);
}

TEST(AssetUploader, RunsOnItsThreadAndTheOwnerWaitsForARunningStep) {
  std::atomic<bool> release{false};
  std::atomic<int> runs{0};
  std::mutex lock;
  std::vector<std::string> order;
  auto note = [&](const char* what) {
    std::lock_guard<std::mutex> guard(lock);
    order.push_back(what);
  };
  auto* uploader = new CQRLAssetUploader([&](const KUIDList&, ResultsLog&) {
    ++runs;
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    note("step ends");
  });
  ASSERT_TRUE(uploader->CreateThread(true));
  ASSERT_TRUE(uploader->ResumeThread());
  uploader->AddKUID(KUID(1234, 1, 0));
  ASSERT_TRUE(uploader->StartUpload());
  ASSERT_TRUE(WaitFor([&] { return runs.load() == 1; }));
  EXPECT_GT(uploader->BusyCounter().load(), 0);
  std::thread closer([&] {
    StopAndDeleteUploader(uploader);
    note("owner returns");
  });
  // The owner has asked the worker to end: from here it may only wait for the running step.
  EXPECT_TRUE(WaitFor([&] { return uploader->IsEnding(); }));
  release.store(true);
  closer.join();
  EXPECT_EQ(order, (std::vector<std::string>{"step ends", "owner returns"}));
  EXPECT_EQ(runs.load(), 1);
}

struct FakeUploadsHost : UploadsHost {
  bool agree = true;
  int agreements = 0;
  std::vector<bool> states;
  std::vector<int32_t> shownMessages;
  std::vector<std::string> opened;
  bool RunAgreement() override {
    ++agreements;
    return agree;
  }
  void SetUploading(bool uploading) override { states.push_back(uploading); }
  void ShowResults(const ResultsLog& log) override { shownMessages.push_back(log.MessageCount()); }
  void OpenURL(const std::string& url) override { opened.push_back(url); }
  std::string CommunityHost() override { return "127.0.0.1:8443"; }
};

TEST(UploadsLogic, StartsOnlyWhenIdleAndAgreedAndOpensTheProfileOnlyAfterASuccess) {
  const struct {
    const char* what;
    int32_t type;  // the entry the upload logs
    bool opens;
  } cases[] = {
      {"a completed upload", ResultsLog::kInformation, true},
      {"a refused upload", ResultsLog::kError, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<KUID>> uploads;
    CQRLAssetUploader uploader([&](const KUIDList& set, ResultsLog& log) {
      uploads.push_back(Kuids(set));
      log.AddResult(c.type, ObjectRef(), "outcome");
    });
    FakeUploadsHost host;
    UploadsLogic logic(host, uploader);
    const KUID a(1234, 1, 0), b(1234, 2, 0);

    // An empty list: no agreement asked, nothing uploaded.
    EXPECT_FALSE(logic.OnUpload({}));
    EXPECT_EQ(host.agreements, 0);
    EXPECT_FALSE(uploader.IsBusy());

    // Declined: nothing changes.
    host.agree = false;
    EXPECT_FALSE(logic.OnUpload({a, b}));
    EXPECT_TRUE(host.states.empty());
    EXPECT_FALSE(uploader.IsBusy());

    host.agree = true;
    ASSERT_TRUE(logic.OnUpload({a, b, a}));
    EXPECT_EQ(host.states, std::vector<bool>{true});
    // Pressing Upload again while busy asks nothing and starts nothing.
    EXPECT_FALSE(logic.OnUpload({a}));
    EXPECT_EQ(host.agreements, 2);
    // The timer waits for the worker.
    EXPECT_FALSE(logic.OnTimer());
    uploader.SingleStep();
    EXPECT_TRUE(logic.OnTimer());
    EXPECT_EQ(uploads, (std::vector<std::vector<KUID>>{{a, b}}));
    EXPECT_EQ(host.states, (std::vector<bool>{true, false}));
    EXPECT_EQ(host.shownMessages.size(), 1u);
    EXPECT_EQ(host.opened, c.opens ? std::vector<std::string>{"https://127.0.0.1:8443/skyrow/YC_main_f.php?menuchoice=profile"}
                                   : std::vector<std::string>{});
    EXPECT_FALSE(logic.OnTimer());
  }
}

TEST(UploadsLogic, OnlyTheSignedInUsersRowsAreTaken) {
  CContentLabelItem mine, others, mineToo;
  mine.kuid = KUID(1234, 1, 0);
  others.kuid = KUID(77, 2, 0);
  mineToo.kuid = KUID(1234, 3, 1);
  EXPECT_EQ(OwnRows({&mine, &others, &mineToo}, 1234), (std::vector<const CContentLabelItem*>{&mine, &mineToo}));
  EXPECT_TRUE(OwnRows({&others}, 1234).empty());
}

}  // namespace
