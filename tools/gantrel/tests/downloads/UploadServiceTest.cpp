// The uploads panel against the community test server playing the download service: the
// uploader's worker posts the listed assets once, and the panel opens the user's page only
// after the service took them; the worker's stop ends at once whatever it was doing.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "AssetDataRoot.h"
#include "ServiceTestSupport.h"
#include "database/KELDatabase.h"
#include "downloads/CQRLAssetUploader.h"
#include "files/TFile.h"
#include "gtest/gtest.h"
#include "log/ResultsLog.h"
#include "packages/ContentPackage.h"
#include "panels/UploadsLogic.h"

namespace {

using namespace gantrel;

constexpr const char* kUpload = "/games/gamefiles/ferrox/scripts/HMK_CDP_upload.php";
const KUID kMine(1234, 500, 0);
const KUID kMine2(1234, 501, 0);

struct PanelHost : UploadsHost {
  std::vector<std::string> opened;
  int shown = 0;
  bool RunAgreement() override { return true; }
  void SetUploading(bool) override {}
  void ShowResults(const ResultsLog&) override { ++shown; }
  void OpenURL(const std::string& url) override { opened.push_back(url); }
  std::string CommunityHost() override { return "community.test"; }
};

class UploadService : public ServiceTest::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    if (HasFatalFailure()) return;
    savedUser = gLocalUserID.load();
    gLocalUserID.store(1234);
    Asset("mine", "<kuid:1234:500>");
    Asset("mine2", "<kuid:1234:501>");
  }
  void TearDown() override {
    gLocalUserID.store(savedUser);
    ServiceTest::TearDown();
  }
  void Asset(const std::string& folder, const std::string& kuid) {
    const std::string path = DataRoot() + "/local/" + folder;
    fixtures::WriteBytes(path + "/config.txt",
                         fixtures::ConfigText({"kuid " + kuid, "kind scenery", "username \"" + folder + "\""}));
    fixtures::WriteBytes(path + "/body.im", folder + " body");
    KELDatabaseLock lock(true);
    ASSERT_TRUE(KELGetAssetIndex().ParseAsset(nullptr, ("local/" + folder).c_str(), 1));
  }
  // One upload through the panel's decisions on the worker's thread, until the timer sees it done.
  void Upload(PanelHost& host, const std::vector<KUID>& rows) {
    auto* uploader = new CQRLAssetUploader();
    ASSERT_TRUE(uploader->CreateThread(true));
    ASSERT_TRUE(uploader->ResumeThread());
    UploadsLogic logic(host, *uploader);
    ASSERT_TRUE(logic.OnUpload(rows));
    bool done = false;
    for (int i = 0; i < 1200 && !done; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      done = logic.OnTimer();
    }
    EXPECT_TRUE(done);
    StopAndDeleteUploader(uploader);
  }
  int32_t savedUser = 0;
};

TEST_F(UploadService, ListedAssetsArePostedOnceAndTheProfileOpensAfterASuccess) {
  NetTest::WriteWholeFile(root.File("upload.json"), R"({"status": 200, "body": "message \"thanks\"\r\n"})");
  PanelHost host;
  Upload(host, {kMine, kMine2, kMine});
  EXPECT_EQ(Requests(kUpload).size(), 1u);
  TFile file(root.File("upload-1-UL_File.bin").c_str(), Brov::File::kModeRead);
  ContentPackage package;
  ReadPackageFromStream(package, file);
  EXPECT_EQ(package.GetAssetCount(), 2);
  EXPECT_GE(package.FindAsset(kMine), 0);
  EXPECT_GE(package.FindAsset(kMine2), 0);
  EXPECT_EQ(host.shown, 1);
  EXPECT_EQ(host.opened, std::vector<std::string>{"https://community.test/skyrow/YC_main_f.php?menuchoice=profile"});
}

TEST_F(UploadService, ADuplicateReplyOpensNothing) {
  NetTest::WriteWholeFile(root.File("upload.json"), R"({"body": "result \"duplicate\"\r\n"})");
  PanelHost host;
  Upload(host, {kMine});
  EXPECT_EQ(Requests(kUpload).size(), 1u);
  EXPECT_EQ(host.shown, 1);
  EXPECT_TRUE(host.opened.empty());
}

// The panel's stop of the uploader whatever it holds: an upload requested while the worker is
// held is dropped, and one whose post the service never answers is cancelled, its transfer
// aborted; either way one log line says so.
TEST_F(UploadService, TheUploadersStopEndsAtOnceWhetherTheUploadWaitsOrIsInFlight) {
  NetTest::WriteWholeFile(root.File("upload.json"), R"({"silent": true})");
  const struct {
    const char* what;
    bool held;
    const char* logged;
  } cases[] = {
      {"requested while held", true, "1 queued uploads dropped (2 assets), 0 uploads cancelled"},
      {"posted, never answered", false, "0 queued uploads dropped (0 assets), 1 uploads cancelled"},
  };
  for (const auto& c : cases) {
    log->Clear();
    auto* uploader = new CQRLAssetUploader();
    ASSERT_TRUE(uploader->CreateThread(true));
    ASSERT_TRUE(uploader->ResumeThread());
    uploader->SetHeld(c.held);
    uploader->AddKUID(kMine);
    uploader->AddKUID(kMine2);
    ASSERT_TRUE(uploader->StartUpload());
    // The service has the whole post and keeps it waiting.
    if (!c.held) {
      ASSERT_TRUE(NetTest::WaitFor([&] { return std::filesystem::exists(root.File("upload-1.txt")); })) << c.what;
    }

    const auto start = std::chrono::steady_clock::now();
    StopAndDeleteUploader(uploader);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The stop asks for no more than 2 s; the bound leaves room for a loaded machine.
    EXPECT_LT(took, std::chrono::seconds(5)) << c.what;
    RecordProperty(std::string("stop ms, ") + c.what, static_cast<int>(took.count()));
    EXPECT_EQ(log->Count("CQRLAssetUploader::Stop>"), 1u) << c.what;
    EXPECT_EQ(log->Count(c.logged), 1u) << c.what;
    EXPECT_TRUE(NetTest::WaitFor([&] {
      manager->Idle();
      return manager->GetTaskCount() == 0;
    })) << c.what;
  }
  EXPECT_EQ(Requests(kUpload).size(), 1u);  // the held upload was never posted
}

}  // namespace
