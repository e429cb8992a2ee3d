// The banner worker: one record per address, rotation, fetching into the banner cache under
// names of its own, damaged or oversized images, and failed fetches tried again later.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DownloadsTestSupport.h"
#include "GantrelTestEnv.h"
#include "Wait.h"
#include "files/RootPath.h"
#include "downloads/CQRLBannerDownloader.h"
#include "platform/Clock.h"

namespace {

using namespace gantrel;
using gantrel_test::ScriptedTransfers;
namespace fs = std::filesystem;

class BannerDownloaderTest : public gantrel_test::GantrelEnv {
 protected:
  void SetUp() override {
    GantrelEnv::SetUp();
    platform::SetClock(&clock);
    worker = std::make_unique<CQRLBannerDownloader>(transfers, (root_ / "db").string());
  }
  void TearDown() override {
    worker.reset();
    platform::SetClock(nullptr);
    GantrelEnv::TearDown();
  }
  static URI Address(const std::string& text) {
    URI uri;
    uri.Set(text.c_str());
    return uri;
  }
  // A file the transfer of the address hands back.
  void Serve(const std::string& address, const std::string& bytes) {
    const fs::path file = root_ / "served" / std::to_string(served++);
    gantrel_test::WriteFile(file, bytes);
    transfers.Script(address, {file.string(), 0, false, static_cast<uint32_t>(bytes.size())});
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) worker->Step();
  }

  platform::ManualClock clock;
  ScriptedTransfers transfers;
  std::unique_ptr<CQRLBannerDownloader> worker;
  int served = 0;
};

TEST_F(BannerDownloaderTest, FetchedBannersRotateAndOneRemovedLeavesTheRest) {
  const char* addresses[] = {"http://127.0.0.1/Banners/one.jpg", "http://127.0.0.1/Banners/two.jpg",
                             "http://127.0.0.1/Banners/three.jpg"};
  for (const char* a : addresses) {
    Serve(a, gantrel_test::JpegBytes(8, 8));
    worker->AddBanner(Address(a));
  }
  worker->AddBanner(Address("HTTP://127.0.0.1/BANNERS/ONE.JPG"));  // the same address in capitals
  ASSERT_EQ(worker->GetBannerCount(), 3u);
  Steps(8);
  EXPECT_EQ(transfers.requests.size(), 3u);
  EXPECT_EQ(transfers.openCount.load(), 0);

  std::string paths[3];
  for (std::string& p : paths) p = worker->GetNextBannerPath();
  for (const std::string& p : paths) {
    ASSERT_FALSE(p.empty());
    EXPECT_TRUE(fs::exists(p)) << p;
  }
  EXPECT_NE(paths[0], paths[1]);
  EXPECT_EQ(worker->GetNextBannerPath(), paths[0]);
  EXPECT_EQ(worker->GetNextBannerPath(), paths[1]);
  EXPECT_EQ(worker->GetNextBannerPath(), paths[2]);
  worker->RemoveLastBanner();  // the last record's turn: the first comes next
  EXPECT_EQ(worker->GetBannerCount(), 2u);
  EXPECT_EQ(worker->GetNextBannerPath(), paths[0]);
  EXPECT_EQ(worker->GetNextBannerPath(), paths[1]);
}

TEST_F(BannerDownloaderTest, CacheFilesAreNamedByTheAddressHashBelowTheBannerFolder) {
  const struct {
    const char* address;
    bool kept;
  } cases[] = {
      {"http://127.0.0.1/Banners/../../../../escape.jpg", true},
      {"http://127.0.0.1/banner.php?file=../../x&id=1", true},
      {"http://127.0.0.1/images/plain.jpg", true},
      {"http://127.0.0.1/Banners/huge.jpg", false},
  };
  for (const auto& c : cases) {
    const bool huge = std::string(c.address).find("huge") != std::string::npos;
    Serve(c.address, huge ? std::string(5 * 1024 * 1024, 'x') : gantrel_test::JpegBytes(4, 4));
    worker->AddBanner(Address(c.address));
  }
  worker->AddBanner(Address("http://127.0.0.1/a"));  // too short a path to be fetched
  Steps(12);
  EXPECT_EQ(transfers.requests.size(), 4u);
  EXPECT_EQ(worker->GetBannerCount(), 4u);  // the oversized image left the list
  const fs::path folder = worker->CacheFolder();
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root_ / "db")) {
    if (!entry.is_regular_file()) continue;
    ++files;
    EXPECT_EQ(entry.path().parent_path(), folder);
    EXPECT_EQ(entry.path().filename().string().size(), 20u) << entry.path();
    EXPECT_LE(entry.file_size(), CQRLBannerDownloader::kMaxBannerBytes);
  }
  EXPECT_EQ(files, 3u);
  EXPECT_FALSE(fs::exists(root_ / "escape.jpg"));
  EXPECT_EQ(CQRLBannerDownloader::CacheNameFor(Address("http://127.0.0.1/Banners/A.jpg")),
            CQRLBannerDownloader::CacheNameFor(Address("HTTP://127.0.0.1/banners/a.JPG")));
}

TEST_F(BannerDownloaderTest, AFailedFetchWaitsBehindTheOthersAndForThirtySeconds) {
  const std::string failing = "http://127.0.0.1/Banners/failing.jpg";
  const std::string good = "http://127.0.0.1/Banners/good.jpg";
  transfers.Script(failing, {"", 2, false, 0});
  Serve(good, gantrel_test::JpegBytes(4, 4));
  worker->AddBanner(Address(failing));
  worker->AddBanner(Address(good));
  Steps(6);
  ASSERT_EQ(transfers.requests.size(), 2u);
  EXPECT_EQ(transfers.requests[0].address, failing);
  EXPECT_EQ(transfers.requests[1].address, good);
  EXPECT_EQ(transfers.requests[0].options, 0u);  // a cached copy may serve
  clock.SetMonotonicNanoseconds(29ull * 1000 * 1000 * 1000);
  Steps(3);
  EXPECT_EQ(transfers.requests.size(), 2u);
  Serve(failing, gantrel_test::JpegBytes(4, 4));
  clock.SetMonotonicNanoseconds(31ull * 1000 * 1000 * 1000);
  Steps(3);
  ASSERT_EQ(transfers.requests.size(), 3u);
  EXPECT_FALSE(worker->GetNextBannerPath().empty());
  EXPECT_FALSE(worker->GetNextBannerPath().empty());
}

// With no root given and no database open nothing is cached, in the working folder either.
TEST_F(BannerDownloaderTest, WithoutARootNothingIsCached) {
  const std::string saved = KELRootPathIfOpen();
  KELSetRootPath("");
  const fs::path work = root_ / "work";
  fs::create_directories(work);
  const fs::path previous = fs::current_path();
  fs::current_path(work);
  CQRLBannerDownloader rootless(transfers, "");
  EXPECT_EQ(rootless.CacheFolder(), "");
  const std::string address = "http://127.0.0.1/Banners/rootless.jpg";
  Serve(address, gantrel_test::JpegBytes(4, 4));
  rootless.AddBanner(Address(address));
  for (int i = 0; i < 6; ++i) rootless.Step();
  EXPECT_EQ(transfers.requests.size(), 1u);
  EXPECT_TRUE(rootless.GetNextBannerPath().empty());
  fs::current_path(previous);
  EXPECT_TRUE(fs::is_empty(work));
  KELSetRootPath(saved.c_str());
}

TEST_F(BannerDownloaderTest, HeldWorkerFetchesNothingAndTheThreadEndsWithItsTransferClosed) {
  transfers.Script("http://127.0.0.1/Banners/slow.jpg", {"", 0, true, 0});
  worker->AddBanner(Address("http://127.0.0.1/Banners/slow.jpg"));
  worker->SetHeld(true);
  Steps(2);
  EXPECT_TRUE(transfers.requests.empty());
  worker->SetHeld(false);
  auto* thread = worker.release();
  ASSERT_TRUE(thread->CreateThread(false));
  // The worker thread records its requests under the transfers' lock.
  const bool asked = testsupport::WaitUntil([&] {
    std::lock_guard<std::mutex> guard(transfers.lock);
    return !transfers.requests.empty();
  });
  thread->StopAndDelete();
  EXPECT_TRUE(asked);
  EXPECT_EQ(transfers.openCount.load(), 0);
}

}  // namespace
