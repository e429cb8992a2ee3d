// The automatic log-in end to end: the real download manager as the process's, the community
// server and a proxy of the test servers.
#include "app/CGantrelApp.h"

#include "DownloadTestSupport.h"
#include "DownloadManager.h"

#include <cstdlib>
#include <filesystem>
#include <string>

using NetTest::RequestsWith;

namespace {

// Runs a log-in against a local site and proxy. The fixture first points the registry at a folder
// of the test's own, so the settings a test fills in stay apart from the user's. The test then
// calls AutoLogIn and opens the members page through the shared download manager. The page's text,
// the site's access log and the proxy's log together show that one log-in took place and which way
// it went.
class GantrelLogIn : public NetTest::DownloadTest {
 protected:
  void SetUp() override {
    DownloadTest::SetUp();
    const char* old = std::getenv("ZAL_REGISTRY_DIR");
    // Unset and set-but-empty are different states; the flag lets TearDown remove the variable
    // instead of leaving it empty.
    hadRegistry_ = old != nullptr;
    // Copied, because the setenv below may invalidate the pointer that getenv returned.
    if (old) oldRegistry_ = old;
    std::filesystem::create_directories(root.File("registry"));
    ::setenv("ZAL_REGISTRY_DIR", root.File("registry").c_str(), 1);
  }
  void TearDown() override {
    if (hadRegistry_) ::setenv("ZAL_REGISTRY_DIR", oldRegistry_.c_str(), 1);
    else ::unsetenv("ZAL_REGISTRY_DIR");
    DownloadTest::TearDown();
  }
  bool hadRegistry_ = false;
  std::string oldRegistry_;
};

TEST_F(GantrelLogIn, TheNextCommunityRequestLogsInWithTheRecordsNameThroughItsProxy) {
  const NetTest::Certificates& certificates = NetTest::GetCertificates();
  NetTest::TestServer site("community_server.py",
                           {"--cert", certificates.localCert, "--key", certificates.localKey, "--user", "bob",
                            "--password", "pw-1", "--access-log", LogOf("site")});
  ASSERT_TRUE(site.Running());
  NetTest::TestServer proxy("connect_proxy.py", {"--log", root.File("proxy.log")});
  ASSERT_TRUE(proxy.Running());
  const std::string port = std::to_string(site.Port());
  SetSettings([&](NetworkSettings& settings) { settings.communityProductionHost = "127.0.0.1:" + port; });
  ASSERT_EQ(gDownloadManager, manager);

  gantrel::CGantrelApp app;
  gantrel::UserSettings& r = *app.GetUserSettings();
  r.userName = "bob";
  r.password = "pw-1";
  r.useIE = false;
  r.useManual = true;
  r.proxyAddress = "127.0.0.1";
  r.proxyPort = std::to_string(proxy.Port());
  app.AutoLogIn();

  DownloadTask* members = Open("https://127.0.0.1:" + port + "/members");
  EXPECT_EQ(Result(members), "members");
  manager->CloseDownload(members);
  const auto logIns = RequestsWith(LogOf("site"), "remote_login.php");
  ASSERT_EQ(logIns.size(), 1u);
  // Each byte of the name travels as percent and hex, so b is %62 and o is %6F; the closing &
  // proves that nothing follows the name.
  EXPECT_NE(logIns[0].text.find("username=%62%6F%62&"), std::string::npos) << logIns[0].text;  // "bob"
  EXPECT_NE(NetTest::ReadWholeFile(root.File("proxy.log")).find("CONNECT 127.0.0.1:" + port), std::string::npos);
}

}  // namespace
