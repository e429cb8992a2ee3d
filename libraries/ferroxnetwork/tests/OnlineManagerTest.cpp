// The community log-in, HTTPS requests to the community site, and the user-id query, against
// the community server of tests/servers.
#include <filesystem>
#include <string>

#include "DownloadTestSupport.h"
#include "HTTPCookieJar.h"
#include "OnlineManager.h"
#include "values/KUID.h"

using NetTest::DownloadTest;
using NetTest::RequestsWith;
using NetTest::WaitFor;

namespace {

// Runs the download manager against a local HTTPS community server and checks when a log-in is
// made, reused, refused or forgotten, and how the user-id query follows it. Each test calls
// StartSite first, because the settings need the port the server chose, then sets the name and
// password through OnlineManager's static calls before opening a download. Results come back as
// text from Result, while the site's access log tells which requests really reached the server.
// Work that is not tied to an open download, the user-id query and the prefetch, moves on only as
// the tests call NetworkIdle.
class CommunityTest : public DownloadTest {
 protected:
  // Starts the site with the given user's credentials and makes it the production host
  // (127.0.0.1) with "localhost" as the test host.
  bool StartSite(const std::vector<std::string>& extra = {}) {
    const NetTest::Certificates& certificates = NetTest::GetCertificates();
    std::vector<std::string> args{"--cert",     certificates.localCert, "--key",        certificates.localKey,
                                  "--user",     kUser,                  "--password",   kPassword,
                                  "--access-log", LogOf("site")};
    args.insert(args.end(), extra.begin(), extra.end());
    site = std::make_unique<NetTest::TestServer>("community_server.py", args);
    if (!site->Running()) return false;
    // The port is known only once the server runs, so the settings follow the start; a failed
    // start returns before they are touched.
    const std::string port = std::to_string(site->Port());
    SetSettings([&](NetworkSettings& settings) {
      settings.communityProductionHost = "127.0.0.1:" + port;
      settings.communityTestHost = "localhost:" + port;
    });
    return true;
  }
  std::string Site(const char* host = "127.0.0.1") const {
    return std::string("https://") + host + ":" + std::to_string(site->Port());
  }
  // Counts requests in the access log, so an attempt that the server refused counts as well.
  size_t LogIns() const { return RequestsWith(LogOf("site"), "remote_login.php").size(); }

  // Name and password hold what a query value cannot carry as it stands.
  static constexpr const char* kUser = "a b&c";
  static constexpr const char* kPassword = "p%#&x y";
  std::unique_ptr<NetTest::TestServer> site;
};

}  // namespace

TEST_F(CommunityTest, AnHTTPSRequestLogsInOnceAndTheUserIdIsQueriedOnce) {
  ASSERT_TRUE(StartSite());
  OnlineManager::SetUserName(kUser);
  OnlineManager::SetPassword(kPassword);
  // The watch has to exist before the first request, or the log-in's own lines would be missed.
  NetTest::LogWatch watch;
  DownloadTask* members = Open(Site() + "/members");
  EXPECT_EQ(Result(members), "members");
  manager->CloseDownload(members);

  // The request for /members made this log-in by itself; the ASSERT on the size guards the index
  // that follows.
  const auto logIns = RequestsWith(LogOf("site"), "remote_login.php");
  ASSERT_EQ(logIns.size(), 1u);
  EXPECT_EQ(logIns[0].text, std::string("GET http://127.0.0.1/skyrow/iferrox/remote_login.php?username=") +
                                URIEscapeAll(kUser).Text() + "&password=" + URIEscapeAll(kPassword).Text() +
                                "&screenwidth=0&language=english HTTP/1.1");
  EXPECT_TRUE(OnlineManager::IsLoggedIn());
  EXPECT_EQ(std::string(OnlineManager::GetCookie().Text()), "c0ffee");
  HTTPCookieJar jar;
  // The jar is filed under the bare host name, without the port that the production host setting
  // carries.
  jar.SetHost("127.0.0.1");
  ASSERT_TRUE(manager->GetCookies(jar));
  EXPECT_STREQ(jar.GetCookieValue(0), "c0ffee");
  // The password shows in no log line, and the reply that held the cookie is gone.
  EXPECT_TRUE(watch.Contains("password=***"));
  for (const std::string& line : watch.Lines()) {
    // Both spellings are searched for, since the escaped password in a logged URL would not match
    // the plain one.
    EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    EXPECT_EQ(line.find(URIEscapeAll(kPassword).Text()), std::string::npos) << line;
  }
  for (const auto& file : std::filesystem::directory_iterator(CacheFolder()))
    EXPECT_EQ(NetTest::ReadWholeFile(file.path()).find("cookie \""), std::string::npos) << file.path();

  // HTTPS connections are not kept, and their results are not recorded as finished.
  EXPECT_EQ(manager->GetPooledHTTPCount(), 0u);
  EXPECT_NE(manager->GetCacheIndex().GetSubContainer((Site() + "/members").c_str()).GetInt("cachestate", 0), 3);

  // The next idle steps open the user-id query once; its answer becomes the local user id.
  ASSERT_TRUE(WaitFor([] {
    NetworkIdle();
    return gLocalUserID == 12345;
  }));
  // Further idle steps give a repeated query the chance to show up before the log is counted.
  for (int i = 0; i < 5; ++i) NetworkIdle();
  EXPECT_EQ(RequestsWith(LogOf("site"), "user_lookup.php").size(), 1u);
  KUID kuid;
  kuid.userid = 12345;
  EXPECT_TRUE(kuid.IsLocalUser());
  // The user-id query went out under the log-in already made, so the count is still one.
  EXPECT_EQ(LogIns(), 1u);

  // A new password forgets the stored jars: the next request logs in again.
  OnlineManager::SetPassword(kPassword);
  // Setting the same password again is enough to drop the jars; the value need not differ.
  EXPECT_FALSE(manager->GetCookies(jar));
  // The added query gives this request a URL of its own, apart from the one fetched above.
  DownloadTask* again = Open(Site() + "/members?again=1");
  EXPECT_EQ(Result(again), "members");
  manager->CloseDownload(again);
  EXPECT_EQ(LogIns(), 2u);
}

TEST_F(CommunityTest, AMissingOrRefusedLogInStopsTheRequest) {
  ASSERT_TRUE(StartSite());
  // logIns is the number of log-in requests that one download causes: none when the name or the
  // password is missing, one when the server has to refuse it.
  const struct {
    const char* user;
    const char* password;
    size_t logIns;
  } cases[] = {
      {kUser, "", 0},
      {"", kPassword, 0},
      {kUser, "wrong", 1},
  };
  for (const auto& c : cases) {
    // Without this the counts below would include the requests of the earlier cases.
    std::filesystem::remove(LogOf("site"));
    OnlineManager::SetUserName(c.user);
    OnlineManager::SetPassword(c.password);
    DownloadTask* login = Open("skrlogin://", DownloadTask::kOptionDoNotKeep);
    EXPECT_EQ(Result(login), "<failed 4/3>") << c.password;
    manager->CloseDownload(login);
    DownloadTask* members = Open(Site() + "/members");
    EXPECT_EQ(Result(members), "<failed 4/0>") << c.password;
    CloseAndIdle(members);
    // Two downloads were opened, so a wrong password gives 2 * 1 = 2 log-ins: a refusal is not
    // remembered, and the second download tries again. A missing name or password gives 2 * 0 = 0.
    EXPECT_EQ(LogIns(), 2 * c.logIns) << c.password;
    EXPECT_TRUE(RequestsWith(LogOf("site"), "/members").empty()) << c.password;
    EXPECT_FALSE(OnlineManager::IsLoggedIn());
  }
}

TEST_F(CommunityTest, OnlyCommunityHostsAreAskedOverHTTPS) {
  ASSERT_TRUE(StartSite());
  OnlineManager::SetUserName(kUser);
  OnlineManager::SetPassword(kPassword);
  SetSettings([](NetworkSettings& settings) { settings.communityTestHost = ""; });
  DownloadTask* other = Open(Site("localhost") + "/members");
  EXPECT_EQ(Result(other), "<failed 4/0>");
  manager->CloseDownload(other);
  // An empty log shows that not even a log-in was tried, unlike the request below.
  EXPECT_TRUE(NetTest::ReadAccessLog(LogOf("site")).empty());

  // The test host logs in on the production host, then finds no jar stored for its own name.
  SetSettings([&](NetworkSettings& settings) { settings.communityTestHost = "localhost:1"; });
  // The setting names port 1 while this URL carries the site's real port; that a log-in still
  // happens shows the host is matched without its port.
  DownloadTask* test = Open(Site("localhost") + "/members?test=1");
  EXPECT_EQ(Result(test), "<failed 4/0>");
  manager->CloseDownload(test);
  EXPECT_EQ(LogIns(), 1u);
  EXPECT_TRUE(RequestsWith(LogOf("site"), "/members").empty());
}

TEST_F(CommunityTest, TheLogInWorksThroughTheTunnelOfAProxy) {
  ASSERT_TRUE(StartSite());
  NetTest::TestServer proxy("connect_proxy.py", {"--log", root.File("proxy.log")});
  ASSERT_TRUE(proxy.Running());
  manager->SetHTTPProxy("127.0.0.1", proxy.Port());
  OnlineManager::SetUserName(kUser);
  OnlineManager::SetPassword(kPassword);
  DownloadTask* members = Open(Site() + "/members");
  EXPECT_EQ(Result(members), "members");
  manager->CloseDownload(members);
  EXPECT_EQ(LogIns(), 1u);
  // The proxy's log must name the site's host and port as a tunnel target; the search does not
  // count how many tunnels were opened.
  const std::string tunnels = NetTest::ReadWholeFile(root.File("proxy.log"));
  EXPECT_NE(tunnels.find("CONNECT 127.0.0.1:" + std::to_string(site->Port())), std::string::npos);
}

TEST_F(CommunityTest, ARelativeRedirectStaysOnTheSite) {
  ASSERT_TRUE(StartSite());
  OnlineManager::SetUserName(kUser);
  OnlineManager::SetPassword(kPassword);
  DownloadTask* members = Open(Site() + "/redirect?to=members");
  EXPECT_EQ(Result(members), "members");
  EXPECT_EQ(std::string(members->GetCurrentURI().host), "127.0.0.1");
  manager->CloseDownload(members);
  // The first request reads "/redirect?to=members", which does not contain "/members", so the one
  // match is the request that followed the redirect.
  EXPECT_EQ(RequestsWith(LogOf("site"), "/members").size(), 1u);
}

TEST_F(CommunityTest, TheAlreadyOnlinePageIsPrefetched) {
  ASSERT_TRUE(StartSite());
  URI page;
  OnlineManager::GetAlreadyOnlineURI(page);
  EXPECT_EQ(std::string(page.GetString().Text()), Site() + "/games/gamefiles/ferrox/alreadyonline.html");
  // Not a page that needs the log-in cookie, but the site is asked over HTTPS all the same.
  OnlineManager::SetUserName(kUser);
  OnlineManager::SetPassword(kPassword);
  OnlineManager::OpenAlreadyOnlinePage();
  // Waits until the prefetched page is held as a cached task; opening it earlier could start a
  // download of its own.
  ASSERT_TRUE(WaitFor([&] {
    NetworkIdle();
    return manager->GetCachedTaskCount() == 1;
  }));
  // Counted before the page is opened below, so this request can only be the prefetch's.
  EXPECT_EQ(RequestsWith(LogOf("site"), "alreadyonline.html").size(), 1u);
  DownloadTask* task = manager->OpenDownload(page, 0);
  EXPECT_EQ(Result(task), "<html><body>online</body></html>");
  manager->CloseDownload(task);
}

TEST_F(CommunityTest, AUserIdAKUIDCannotHoldIsIgnored) {
  // 16777216 is 2^24, the first number that does not fit in 24 bits.
  ASSERT_TRUE(StartSite({"--userid", "16777216"}));
  OnlineManager::SetUserName(kUser);
  OnlineManager::SetPassword(kPassword);
  DownloadTask* members = Open(Site() + "/members");
  EXPECT_EQ(Result(members), "members");
  manager->CloseDownload(members);
  // Both conditions are needed: GetQuery is also null before the query starts, and the log line
  // can appear before the answer has been handled. Only together do they show that the id arrived
  // and was passed over.
  ASSERT_TRUE(WaitFor([&] {
    NetworkIdle();
    return RequestsWith(LogOf("site"), "user_lookup.php").size() == 1 && !OnlineManager::GetQuery();
  }));
  EXPECT_EQ(gLocalUserID, -2);
}
