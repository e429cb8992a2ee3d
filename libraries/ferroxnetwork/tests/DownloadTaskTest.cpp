// Download tasks against the HTTP and FTP servers of tests/servers: creation and the cache,
// local files, redirects, retries on dropped connections, the limit of running transfers and
// the flush at the program's end.
#include <chrono>
#include <filesystem>
#include <string>

#include "DownloadTestSupport.h"
#include "FTPConnection.h"
#include "HTTPConnection.h"
#include "OnlineManager.h"
#include "TCPTransport.h"
#include "Wait.h"
#include "tags/TagContainer.h"

using NetTest::DownloadTest;
using NetTest::MakeURI;
using NetTest::RequestsWith;
using NetTest::WaitFor;

namespace {

std::string Base(const NetTest::TestServer& server, const char* host = "127.0.0.1") {
  return std::string("http://") + host + ":" + std::to_string(server.Port());
}

// Asks the server for a path on a connection of its own (outside the download limits).
void Ask(const NetTest::TestServer& server, const std::string& target) {
  HTTPConnection connection(new TCPTransport("127.0.0.1", server.Port()));
  connection.SetHost("127.0.0.1");
  ASSERT_TRUE(connection.RequestGET(nullptr, "%s", target.c_str()));
  ASSERT_TRUE(connection.ReadHeader());
}

// Escapes what a query value must not hold as it stands.
std::string QueryValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '?' || c == '&' || c == '=' || c == '%') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

TEST(DownloadExtension, IsTheLastSegmentsShortAlphanumericSuffix) {
  const struct {
    const char* uri;
    const char* extension;
  } cases[] = {
      {"http://h/a/b.txt", "txt"},      {"http://h/x.tar.gz", "gz"},        {"http://h/download", ""},
      {"http://h/v1.2/get", ""},        {"http://h/a.php?x=1.zip", "php"},  {"http://h/f.t-x", ""},
      {"http://h/f.", ""},              {"http://h/f.abcdefghijklmnop", "abcdefghijklmnop"},
      {"http://h/f.abcdefghijklmnopq", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DownloadExtension(MakeURI(c.uri)), c.extension) << c.uri;
}

TEST_F(DownloadTest, CreationNamesAFreshCacheFileAndConsultsTheIndex) {
  auto server = StartHTTP("h");
  ASSERT_TRUE(server->Running());
  const std::string uri = Base(*server) + "/counted.bin";

  DownloadTask* miss = Open(uri);
  const std::filesystem::path local = miss->GetLocalPath();
  EXPECT_EQ(local.parent_path().string(), CacheFolder());
  EXPECT_EQ(local.extension().string(), ".bin");
  EXPECT_EQ(manager->GetCacheIndex().GetSubContainer(MakeURI(uri).GetDisplayString().Text()).GetInt("cachestate", -1),
            0);
  // The server does not know the path: the failed download's entry goes once it is retired.
  EXPECT_EQ(Result(miss), "<failed 4/0>");
  CloseAndIdle(miss);
  EXPECT_FALSE(manager->GetCacheIndex().HasSubTag(MakeURI(uri).GetDisplayString().Text()));

  // A query or POST data bypasses the cache: state 1 and no entry.
  DownloadTask* query = Open(Base(*server) + "/counted?n=3");
  EXPECT_EQ(query->GetOptions() & DownloadTask::kOptionBypassCache, 1u);
  EXPECT_EQ(Result(query), NetTest::Pattern(3));
  manager->CloseDownload(query);

  // Entries made by earlier downloads: finished gives state 3, unfinished state 2 (resumed).
  const std::string finishedFile = CacheFolder() + "/done.dat";
  NetTest::WriteWholeFile(finishedFile, "cached");
  manager->StoreCacheEntry(MakeURI("http://example.test/done.dat"), finishedFile.c_str(), true);
  DownloadTask* hit = Open("http://example.test/done.dat");
  EXPECT_EQ(hit->GetState(), DownloadTask::kStateDone);
  EXPECT_TRUE(hit->IsFromCache());
  EXPECT_EQ(Result(hit), "cached");
  manager->CloseDownload(hit);

  const std::string partFile = CacheFolder() + "/part.dat";
  NetTest::WriteWholeFile(partFile, "pa");
  manager->StoreCacheEntry(MakeURI(Base(*server) + "/part.dat"), partFile.c_str(), false);
  DownloadTask* resume = Open(Base(*server) + "/part.dat");
  EXPECT_TRUE(resume->IsFromCache());
  EXPECT_EQ(std::string(resume->GetLocalPath()), partFile);
  WaitEnded(resume);
  EXPECT_EQ(RequestsWith(LogOf("h"), "/part.dat").size(), 1u);
  manager->CloseDownload(resume);
}

TEST_F(DownloadTest, RetiringAFailedTaskKeepsAnEntryThatNamesAnotherFile) {
  auto server = StartHTTP("h");
  ASSERT_TRUE(server->Running());
  const URI uri = MakeURI(Base(*server) + "/missing.bin");
  DownloadTask* failed = manager->OpenDownload(uri, 0);
  EXPECT_EQ(Result(failed), "<failed 4/0>");
  // Meanwhile a newer download of the address finished into a file of its own.
  const std::string newer = CacheFolder() + "/newer.bin";
  NetTest::WriteWholeFile(newer, "newer");
  manager->StoreCacheEntry(uri, newer.c_str(), true);
  CloseAndIdle(failed);
  EXPECT_TRUE(manager->GetCacheIndex().HasSubTag(uri.GetDisplayString().Text()));
  EXPECT_EQ(NetTest::ReadWholeFile(newer), "newer");
}

// Replies that break the protocol (a chunk-size line without a size after half the body, a
// head that never ends, an FTP greeting that never ends) fail the task with the receive
// error, and nothing of them is kept: the next open asks the server again.
TEST_F(DownloadTest, BrokenRepliesFailTheTaskAndNothingOfThemIsKept) {
  for (const char* mode : {"bad-chunk", "endless-head"}) {
    NetTest::TestServer hostile("hostile_server.py", {"--mode", mode, "--access-log", LogOf(mode)});
    ASSERT_TRUE(hostile.Running());
    const std::string address = Base(hostile) + "/package.cdp";
    for (size_t round = 1; round <= 2; ++round) {
      DownloadTask* task = Open(address);
      EXPECT_FALSE(task->IsFromCache()) << mode;
      EXPECT_EQ(Result(task), "<failed 4/7>") << mode;
      CloseAndIdle(task);
      EXPECT_FALSE(manager->GetCacheIndex().HasSubTag(MakeURI(address).GetDisplayString().Text())) << mode;
      EXPECT_EQ(RequestsWith(LogOf(mode), "/package.cdp").size(), round) << mode;
    }
  }
  NetTest::TestServer greeting("hostile_server.py", {"--mode", "endless-greeting"});
  ASSERT_TRUE(greeting.Running());
  DownloadTask* ftp = Open("ftp://someone:secret@127.0.0.1:" + std::to_string(greeting.Port()) + "/package.cdp");
  EXPECT_EQ(Result(ftp), "<failed 4/7>");
  CloseAndIdle(ftp);
}

// Removing an address's cache entry (a package that would not install, a broken banner)
// makes the next open ask the server, whether the finished task was kept, is still held, or
// bypassed the index.
TEST_F(DownloadTest, RemovingACacheEntryMakesTheNextOpenAskTheServer) {
  auto server = StartHTTP("h");
  ASSERT_TRUE(server->Running());
  const std::string address = Base(*server) + "/files/package.cdp";
  const auto fetches = [&] { return RequestsWith(LogOf("h"), "/files/package.cdp").size(); };

  DownloadTask* first = Open(address);
  EXPECT_EQ(Result(first), NetTest::Pattern(64));
  CloseAndIdle(first);
  ASSERT_EQ(manager->GetCachedTaskCount(), 1u);
  manager->RemoveCacheEntry(MakeURI(address));
  EXPECT_EQ(manager->GetCachedTaskCount(), 0u);
  DownloadTask* second = Open(address);
  EXPECT_FALSE(second->IsFromCache());
  EXPECT_EQ(Result(second), NetTest::Pattern(64));
  EXPECT_EQ(fetches(), 2u);

  // Removed while its caller still holds the finished task.
  manager->RemoveCacheEntry(MakeURI(address));
  DownloadTask* third = Open(address);
  EXPECT_NE(third, second);
  EXPECT_EQ(Result(third), NetTest::Pattern(64));
  EXPECT_EQ(fetches(), 3u);
  CloseAndIdle(second);
  CloseAndIdle(third);
  EXPECT_EQ(manager->GetCachedTaskCount(), 1u);
  char path[DownloadTask::kPathSize];
  int32_t state = 0;
  ASSERT_TRUE(manager->LookupCache(MakeURI(address), path, state));
  EXPECT_EQ(std::string(path), third->GetLocalPath());
  EXPECT_EQ(NetTest::ReadWholeFile(path), NetTest::Pattern(64));

  // An address with a query is not answered from the index, but its finished task is kept.
  const std::string queried = Base(*server) + "/counted?n=4";
  DownloadTask* kept = Open(queried);
  EXPECT_EQ(Result(kept), NetTest::Pattern(4));
  CloseAndIdle(kept);
  manager->RemoveCacheEntry(MakeURI(queried));
  DownloadTask* again = Open(queried);
  EXPECT_EQ(Result(again), NetTest::Pattern(4));
  CloseAndIdle(again);
  EXPECT_EQ(RequestsWith(LogOf("h"), "/counted?n=4").size(), 2u);
}

TEST_F(DownloadTest, FileAddressesServeOnlyFilesOfTheCacheFolder) {
  std::filesystem::create_directories(DataRoot() + "/settings");
  NetTest::WriteWholeFile(DataRoot() + "/settings/userd.txt", "secret settings");
  NetTest::WriteWholeFile(CacheFolder() + "/kept.dat", "kept");
  NetTest::WriteWholeFile(CacheFolder() + "/empty.dat", "");
  const struct {
    const char* uri;
    const char* result;
  } cases[] = {
      {"file://ferrox/cache/internet/kept.dat", "kept"},
      {"file://FERROX/CACHE/internet/kept.dat", "kept"},
      {"file://ferrox/cache/../settings/userd.txt", "<failed 4/0>"},
      {"file://ferrox/settings/userd.txt", "<failed 4/0>"},
      {"file://other/cache/internet/kept.dat", "<failed 4/0>"},
      {"file://ferrox/cache/internet/empty.dat", "<failed 4/4>"},
      {"file://ferrox/cache/internet/missing.dat", "<failed 4/4>"},
  };
  for (const auto& c : cases) {
    DownloadTask* task = Open(c.uri);
    EXPECT_EQ(Result(task), c.result) << c.uri;
    manager->CloseDownload(task);
  }
}

TEST_F(DownloadTest, AnAddressWithAQueryIsFetchedEachTimeOneWithoutOnce) {
  auto server = StartHTTP("h");
  ASSERT_TRUE(server->Running());
  const std::string withQuery = Base(*server) + "/counted?n=100";
  const std::string plain = Base(*server) + "/files/data.bin";
  // A new manager reads the index again: only the plain address is answered from it.
  for (int run = 0; run < 2; ++run) {
    DownloadTask* queried = Open(withQuery);
    EXPECT_EQ(Result(queried), NetTest::Pattern(100));
    CloseAndIdle(queried);
    DownloadTask* cached = Open(plain);
    EXPECT_EQ(cached->IsFromCache(), run == 1);
    EXPECT_EQ(Result(cached), NetTest::Pattern(64));
    CloseAndIdle(cached);
    RestartManager();
  }
  EXPECT_EQ(RequestsWith(LogOf("h"), "/counted?n=100").size(), 2u);
  EXPECT_EQ(RequestsWith(LogOf("h"), "/files/data.bin").size(), 1u);
  // The query's result is recorded all the same.
  const TagContainer index = manager->GetCacheIndex();
  EXPECT_EQ(index.GetSubContainer(MakeURI(withQuery).GetDisplayString().Text()).GetInt("cachestate", -1), 3);
  EXPECT_EQ(index.GetSubContainer(MakeURI(plain).GetDisplayString().Text()).GetInt("cachefilesize", -1), 64);
}

TEST_F(DownloadTest, RedirectsToTheSameHostReuseTheConnectionOthersStartANewTransfer) {
  auto server = StartHTTP("h");
  ASSERT_TRUE(server->Running());
  // Same host: both requests on one client port; the redirect's empty body is not waited for.
  DownloadTask* same = Open(Base(*server) + "/redirect?to=" + QueryValue("/redirect?to=" + QueryValue("/counted?n=20")));
  EXPECT_EQ(Result(same), NetTest::Pattern(20));
  manager->CloseDownload(same);
  auto log = NetTest::ReadAccessLog(LogOf("h"));
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].port, log[1].port);
  EXPECT_EQ(log[1].port, log[2].port);

  // Another host: a new connection, and the first one goes back to the pool.
  std::filesystem::remove(LogOf("h"));
  DownloadTask* other =
      Open(Base(*server) + "/redirect?to=" + QueryValue(Base(*server, "localhost") + "/counted?n=30"));
  EXPECT_EQ(Result(other), NetTest::Pattern(30));
  manager->CloseDownload(other);
  log = NetTest::ReadAccessLog(LogOf("h"));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].port, log[1].port);
  EXPECT_EQ(manager->GetPooledHTTPCount(), 2u);
  EXPECT_EQ(std::string(other->GetCurrentURI().host), "localhost");
}

// A relative location is read at the address that answered it, never as a host name.
TEST_F(DownloadTest, RelativeRedirectsResolveAgainstTheAddressThatSentThem) {
  auto server = StartHTTP("h");
  ASSERT_TRUE(server->Running());
  const std::string here = Base(*server);
  const std::string other = Base(*server, "localhost");
  struct Case {
    std::string location;
    std::string request;
    size_t size;
  };
  const Case cases[] = {
      {"other.txt", here + "/files/other.txt", 64},
      {"../sized/5/x.bin", here + "/sized/5/x.bin", 5},
      {"./a.bin?x=1#part", here + "/files/a.bin?x=1", 64},
      {"//localhost:" + std::to_string(server->Port()) + "/counted?n=9", other + "/counted?n=9", 9},
  };
  for (const Case& c : cases) {
    DownloadTask* task = Open(here + "/files/redirect?to=" + QueryValue(c.location));
    EXPECT_EQ(Result(task), NetTest::Pattern(c.size)) << c.location;
    CloseAndIdle(task);
    EXPECT_EQ(RequestsWith(LogOf("h"), "GET " + c.request).size(), 1u) << c.location;
  }
}

TEST_F(DownloadTest, RedirectsAreCappedAndNeverLeadToLocalFiles) {
  auto server = StartHTTP("h");
  ASSERT_TRUE(server->Running());
  NetTest::WriteWholeFile(CacheFolder() + "/kept.dat", "kept");
  // Ten redirects are followed, on one connection or across hosts; the eleventh fails the task.
  for (int flip : {0, 1}) {
    for (int hops : {10, 11}) {
      DownloadTask* task =
          Open(Base(*server) + "/hops?n=" + std::to_string(hops) + "&flip=" + std::to_string(flip));
      EXPECT_EQ(Result(task), hops == 10 ? NetTest::Pattern(7) : "<failed 4/0>") << hops << " " << flip;
      manager->CloseDownload(task);
    }
  }
  for (const char* local : {"file://ferrox/cache/internet/kept.dat", "/../kept.dat"}) {
    DownloadTask* task = Open(Base(*server) + "/redirect?to=" + QueryValue(local));
    const std::string result = Result(task);
    EXPECT_NE(result, "kept") << local;
    manager->CloseDownload(task);
  }
}

TEST_F(DownloadTest, AKeptConnectionTheServerDroppedIsRetriedOnceOnAFreshOne) {
  auto server = StartHTTP("h");
  ASSERT_TRUE(server->Running());
  DownloadTask* first = Open(Base(*server) + "/counted?n=5");
  EXPECT_EQ(Result(first), NetTest::Pattern(5));
  manager->CloseDownload(first);
  ASSERT_EQ(manager->GetPooledHTTPCount(), 1u);

  DownloadTask* second = Open(Base(*server) + "/dropfirst?id=a");
  EXPECT_EQ(Result(second), NetTest::Pattern(5));
  manager->CloseDownload(second);
  const auto counted = RequestsWith(LogOf("h"), "/counted");
  const auto dropped = RequestsWith(LogOf("h"), "/dropfirst");
  ASSERT_EQ(dropped.size(), 2u);
  EXPECT_EQ(dropped[0].port, counted[0].port);
  EXPECT_NE(dropped[1].port, dropped[0].port);
}

TEST_F(DownloadTest, AtMostTenHTTPTransfersRunAndARedirectChainHoldsOneUnit) {
  auto server = StartHTTP("h");
  ASSERT_TRUE(server->Running());
  std::vector<DownloadTask*> stalled;
  for (int i = 0; i < 10; ++i) stalled.push_back(Open(Base(*server) + "/stall?id=" + std::to_string(i)));
  ASSERT_TRUE(WaitFor([&] { return RequestsWith(LogOf("h"), "/stall").size() == 10; }));

  // The eleventh waits for its turn (it says so) without asking the server; a release lets
  // it run.
  DownloadTask* eleventh = Open(Base(*server) + "/counted?n=11");
  ASSERT_TRUE(WaitFor([&] { return eleventh->IsWaitingForUnit() || eleventh->IsDone(); }));
  EXPECT_TRUE(eleventh->IsWaitingForUnit());
  EXPECT_FALSE(eleventh->IsDone());
  EXPECT_TRUE(RequestsWith(LogOf("h"), "/counted").empty());
  Ask(*server, "/release?id=0");
  EXPECT_EQ(Result(eleventh), NetTest::Pattern(11));
  EXPECT_FALSE(eleventh->IsWaitingForUnit());
  const auto log = NetTest::ReadAccessLog(LogOf("h"));
  size_t release = 0, counted = 0;
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i].text.find("/release?id=0") != std::string::npos) release = i;
    if (log[i].text.find("/counted?n=11") != std::string::npos) counted = i;
  }
  EXPECT_LT(release, counted);
  manager->CloseDownload(eleventh);

  // Nine stalled: a chain between two hosts still has the one unit it needs at each step.
  ASSERT_TRUE(WaitEnded(stalled[0]));
  const std::string chain = Base(*server) + "/redirect?to=" +
                            QueryValue(Base(*server, "localhost") + "/redirect?to=" +
                                       QueryValue(Base(*server) + "/counted?n=9"));
  DownloadTask* redirected = Open(chain);
  EXPECT_EQ(Result(redirected), NetTest::Pattern(9));
  manager->CloseDownload(redirected);

  for (int i = 1; i < 10; ++i) Ask(*server, "/release?id=" + std::to_string(i));
  for (DownloadTask* task : stalled) {
    EXPECT_EQ(Result(task), "s");
    manager->CloseDownload(task);
  }
}

TEST_F(DownloadTest, SharedTasksAbortOnlyOnTheLastCloseAndOnlyWhenTheyBypassTheCache) {
  auto server = StartHTTP("h");
  ASSERT_TRUE(server->Running());
  // State 1 (a query): the first close leaves it running, the last one aborts it.
  DownloadTask* a = Open(Base(*server) + "/stall?id=x");
  DownloadTask* b = Open(Base(*server) + "/stall?id=x");
  EXPECT_EQ(a, b);
  ASSERT_TRUE(WaitFor([&] { return RequestsWith(LogOf("h"), "/stall?id=x").size() == 1; }));
  manager->CloseDownload(a);
  EXPECT_EQ(a->GetErrorCode(), 0);
  manager->CloseDownload(b);
  EXPECT_EQ(a->GetErrorCode(), DownloadTask::kErrorCancelled);
  ASSERT_TRUE(WaitEnded(a));
  char path[DownloadTask::kPathSize];
  EXPECT_FALSE(a->GetDownloadedFile(path, nullptr));
  // A cancelled task is passed over: the address gets a new task.
  DownloadTask* fresh = Open(Base(*server) + "/stall?id=x");
  EXPECT_NE(fresh, a);
  manager->CloseDownload(fresh);

  // State 0 (no query): the last close does not abort it; it runs on to its end.
  DownloadTask* cached = Open(Base(*server) + "/stall");
  // (The cancelled task may or may not have sent its request.)
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& request : NetTest::ReadAccessLog(LogOf("h")))
      if (request.text.size() >= 6 && request.text.compare(request.text.size() - 6, 6, "/stall") == 0) return true;
    return false;
  }));
  EXPECT_EQ(cached->GetState(), DownloadTask::kStateCache);
  manager->CloseDownload(cached);
  EXPECT_EQ(cached->GetErrorCode(), 0);
  Ask(*server, "/release");
  EXPECT_EQ(Result(cached), "s");
  manager->Idle();
  EXPECT_EQ(manager->GetCachedTaskCount(), 1u);
}

// A finished task opened not to be kept, closed by its only holder, must not answer the next
// open of its address before the idle step retires it: that open asks for a fresh reply.
TEST_F(DownloadTest, AReleasedUnkeptTaskIsNotHandedToTheNextOpen) {
  auto server = StartHTTP("h");
  ASSERT_TRUE(server->Running());
  for (int i = 0; i < 3; ++i) {
    DownloadTask* first = Open(Base(*server) + "/counted?n=5", DownloadTask::kOptionDoNotKeep);
    EXPECT_EQ(Result(first), NetTest::Pattern(5));
    manager->CloseDownload(first);
    DownloadTask* second = Open(Base(*server) + "/counted?n=5", DownloadTask::kOptionDoNotKeep);
    EXPECT_NE(second, first);
    EXPECT_EQ(Result(second), NetTest::Pattern(5));
    CloseAndIdle(second);
    manager->Idle();
  }
  EXPECT_EQ(RequestsWith(LogOf("h"), "/counted?n=5").size(), 6u);
}

TEST_F(DownloadTest, FinishedTasksAreKeptForReuseUpToAHundred) {
  auto server = StartHTTP("h");
  ASSERT_TRUE(server->Running());
  DownloadTask* task = Open(Base(*server) + "/counted?n=8");
  EXPECT_EQ(Result(task), NetTest::Pattern(8));
  CloseAndIdle(task);
  ASSERT_EQ(manager->GetCachedTaskCount(), 1u);
  // Options 2 makes a new task and fetches again; options 0 finds the kept one.
  DownloadTask* notKept = Open(Base(*server) + "/counted?n=8", DownloadTask::kOptionDoNotKeep);
  EXPECT_NE(notKept, task);
  EXPECT_EQ(Result(notKept), NetTest::Pattern(8));
  CloseAndIdle(notKept);
  EXPECT_EQ(Open(Base(*server) + "/counted?n=8"), task);
  manager->CloseDownload(task);
  manager->Idle();
  EXPECT_EQ(RequestsWith(LogOf("h"), "/counted?n=8").size(), 2u);
  EXPECT_EQ(manager->GetCachedTaskCount(), 1u);

  // 101 finished tasks: one Idle drops the oldest, once per call.
  std::vector<DownloadTask*> files;
  for (int i = 0; i < 100; ++i) {
    const std::string name = "f" + std::to_string(i) + ".dat";
    NetTest::WriteWholeFile(CacheFolder() + "/" + name, "x");
    files.push_back(Open("file://ferrox/cache/internet/" + name));
  }
  for (DownloadTask* file : files) {
    WaitEnded(file);
    manager->CloseDownload(file);
  }
  manager->Idle();
  EXPECT_EQ(manager->GetCachedTaskCount(), 100u);
  manager->Idle();
  EXPECT_EQ(manager->GetCachedTaskCount(), 100u);
  EXPECT_EQ(Open("file://ferrox/cache/internet/f0.dat"), files[0]);
  manager->CloseDownload(files[0]);
}

TEST_F(DownloadTest, PrefetchesAndPostsMakeTheirOwnTasks) {
  auto server = StartHTTP("h");
  ASSERT_TRUE(server->Running());
  const URI prefetched = MakeURI(Base(*server) + "/counted?n=12");
  manager->CacheDownload(prefetched);
  manager->CacheDownload(prefetched);
  ASSERT_EQ(manager->GetTaskCount(), 1u);
  ASSERT_TRUE(WaitFor([&] {
    manager->Idle();
    return manager->GetCachedTaskCount() == 1;
  }));
  DownloadTask* found = manager->OpenDownload(prefetched, 0);
  EXPECT_EQ(found->GetRefCount(), 1);
  EXPECT_EQ(Result(found), NetTest::Pattern(12));
  manager->CloseDownload(found);
  EXPECT_EQ(RequestsWith(LogOf("h"), "/counted?n=12").size(), 1u);

  TagContainer form;
  form.SetString("field", "value");
  DownloadTask* post1 = manager->OpenPostCall(MakeURI(Base(*server) + "/form"), form);
  DownloadTask* post2 = manager->OpenPostCall(MakeURI(Base(*server) + "/form"), form);
  EXPECT_NE(post1, post2);
  EXPECT_EQ(post1->GetOptions() & DownloadTask::kOptionBypassCache, 1u);
  EXPECT_EQ(Result(post1), "ok");
  EXPECT_EQ(Result(post2), "ok");
  manager->CloseDownload(post1);
  manager->CloseDownload(post2);
  EXPECT_EQ(RequestsWith(LogOf("h"), "POST /form").size(), 2u);
  EXPECT_NE(NetTest::ReadWholeFile(RawLogOf("h")).find("name=\"field\"\r\n\r\nvalue\r\n"), std::string::npos);
}

TEST_F(DownloadTest, PooledConnectionsMatchHostAndPortAndGiveUpTheOldest) {
  auto server = StartHTTP("h");
  ASSERT_TRUE(server->Running());
  DownloadTask* first = Open(Base(*server, "localhost") + "/counted?n=1");
  EXPECT_EQ(Result(first), NetTest::Pattern(1));
  manager->CloseDownload(first);
  DownloadTask* upper = Open(Base(*server, "LOCALHOST") + "/counted?n=2");
  EXPECT_EQ(Result(upper), NetTest::Pattern(2));
  manager->CloseDownload(upper);
  auto log = NetTest::ReadAccessLog(LogOf("h"));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].port, log[1].port);

  // Ten transfers at once leave ten idle connections; a request that matches none drops
  // the oldest before it makes its own.
  std::vector<DownloadTask*> tasks;
  for (int i = 0; i < 10; ++i) tasks.push_back(Open(Base(*server) + "/stall?id=p" + std::to_string(i)));
  ASSERT_TRUE(WaitFor([&] { return RequestsWith(LogOf("h"), "/stall").size() == 10; }));
  for (int i = 0; i < 10; ++i) Ask(*server, "/release?id=p" + std::to_string(i));
  for (DownloadTask* task : tasks) {
    EXPECT_EQ(Result(task), "s");
    manager->CloseDownload(task);
  }
  EXPECT_EQ(manager->GetPooledHTTPCount(), 11u);
  auto second = StartHTTP("second");
  ASSERT_TRUE(second->Running());
  DownloadTask* otherPort = Open(Base(*second) + "/counted?n=1");
  EXPECT_EQ(Result(otherPort), NetTest::Pattern(1));
  manager->CloseDownload(otherPort);
  EXPECT_EQ(manager->GetPooledHTTPCount(), 11u);
}

TEST_F(DownloadTest, ThroughAProxyOneConnectionServesEveryHostWithItsOwnHostAndNoOtherCookies) {
  auto server = StartHTTP("h");
  ASSERT_TRUE(server->Running());
  NetTest::TestServer proxy("connect_proxy.py", {"--log", root.File("proxy.log")});
  ASSERT_TRUE(proxy.Running());
  manager->SetHTTPProxy("127.0.0.1", proxy.Port());
  DownloadTask* first = Open(Base(*server) + "/cookie?a=1&n=3");
  EXPECT_EQ(Result(first), NetTest::Pattern(3));
  manager->CloseDownload(first);
  DownloadTask* second = Open(Base(*server, "localhost") + "/counted?n=4");
  EXPECT_EQ(Result(second), NetTest::Pattern(4));
  manager->CloseDownload(second);
  const auto log = NetTest::ReadAccessLog(LogOf("h"));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].port, log[1].port);
  const std::string raw = NetTest::ReadWholeFile(RawLogOf("h"));
  const size_t secondHead = raw.find("GET http://localhost");
  ASSERT_NE(secondHead, std::string::npos);
  EXPECT_NE(raw.find("Host: localhost\r\n", secondHead), std::string::npos);
  EXPECT_EQ(raw.find("Cookie:", secondHead), std::string::npos);
}

TEST_F(DownloadTest, PlainHTTPNeverCarriesStoredCookieJars) {
  auto server = StartHTTP("h");
  ASSERT_TRUE(server->Running());
  HTTPCookieJar jar;
  jar.SetHost("127.0.0.1");
  jar.SetCookie("skrsession", "private");
  manager->SetCookies(jar);
  DownloadTask* task = Open(Base(*server) + "/counted?n=3");
  EXPECT_EQ(Result(task), NetTest::Pattern(3));
  manager->CloseDownload(task);
  EXPECT_EQ(NetTest::ReadWholeFile(RawLogOf("h")).find("private"), std::string::npos);

  // One jar per host, whatever the case of its name.
  HTTPCookieJar upper;
  upper.SetHost("127.0.0.1");
  upper.SetCookie("skrsession", "newer");
  manager->SetCookies(upper);
  HTTPCookieJar probe;
  probe.SetHost("127.0.0.1");
  ASSERT_TRUE(manager->GetCookies(probe));
  EXPECT_STREQ(probe.GetCookieValue(0), "newer");
  HTTPCookieJar named;
  named.SetHost("Site.Example");
  manager->SetCookies(named);
  HTTPCookieJar lower;
  lower.SetHost("site.example");
  EXPECT_TRUE(manager->GetCookies(lower));
  manager->ClearCookies();
  EXPECT_FALSE(manager->GetCookies(lower));
}

TEST_F(DownloadTest, AnFTPDownloadCutHalfWayResumesWhereItStopped) {
  NetTest::TempDir remote;
  const std::string data = NetTest::Pattern(200000);
  NetTest::WriteWholeFile(remote.File("data.bin"), data);
  NetTest::TestServer ftp("ftp_server.py", {"--user", "tester", "--password", "pw", "--folder", remote.Path(),
                                            "--cut-after", "60000", "--log", root.File("ftp.log")});
  ASSERT_TRUE(ftp.Running());
  const std::string uri = "ftp://tester:pw@127.0.0.1:" + std::to_string(ftp.Port()) + "/data.bin";
  DownloadTask* cut = Open(uri);
  EXPECT_EQ(Result(cut).substr(0, 8), "<failed ");
  const std::string partial = NetTest::ReadWholeFile(cut->GetLocalPath());
  ASSERT_GT(partial.size(), 0u);
  ASSERT_LT(partial.size(), data.size());
  CloseAndIdle(cut);

  DownloadTask* resumed = Open(uri);
  EXPECT_TRUE(resumed->IsFromCache());
  EXPECT_EQ(Result(resumed), data);
  const std::string commands = NetTest::ReadWholeFile(root.File("ftp.log"));
  EXPECT_NE(commands.find("rest " + std::to_string(partial.size())), std::string::npos) << commands;
  // The second download reused the pooled control connection after probing it.
  EXPECT_NE(commands.find("PWD"), std::string::npos);
  manager->CloseDownload(resumed);
  const TagContainer entry = manager->GetCacheIndex().GetSubContainer(
      ("ftp://tester@127.0.0.1:" + std::to_string(ftp.Port()) + "/data.bin").c_str());
  EXPECT_EQ(entry.GetInt("cachestate", -1), 0);
}

TEST_F(DownloadTest, FlushDownloadsEndsEveryTaskAndConnectionThenSavesTheIndex) {
  auto server = StartHTTP("h");
  ASSERT_TRUE(server->Running());
  DownloadTask* done = Open(Base(*server) + "/counted?n=2");
  EXPECT_EQ(Result(done), NetTest::Pattern(2));
  manager->CloseDownload(done);
  Open(Base(*server) + "/stall");  // state 0, still referenced
  Open(Base(*server) + "/stall?id=f");
  ASSERT_TRUE(WaitFor([&] { return RequestsWith(LogOf("h"), "/stall").size() == 2; }));
  std::filesystem::remove(CacheFolder() + "/cachefile.txt");
  manager->FlushDownloads();
  EXPECT_EQ(manager->GetTaskCount(), 0u);
  EXPECT_EQ(manager->GetCachedTaskCount(), 0u);
  EXPECT_EQ(manager->GetPooledHTTPCount(), 0u);
  EXPECT_TRUE(std::filesystem::exists(CacheFolder() + "/cachefile.txt"));
}

TEST_F(DownloadTest, FlushDownloadsEndsATransferStillSettingUpItsConnection) {
  // A log-in to a community host that takes the connection and never answers the handshake.
  NetTest::Listener mute;
  // Time-outs far beyond the test's patience: only the flush's cancel ends the handshake.
  SetSettings([&](NetworkSettings& settings) {
    settings.communityProductionHost = "127.0.0.1:" + std::to_string(mute.Port());
    settings.connectTimeoutSeconds = 120;
    settings.ioTimeoutSeconds = 120;
  });
  OnlineManager::SetUserName("tester");
  OnlineManager::SetPassword("secret");
  Open("skrlogin://", DownloadTask::kOptionDoNotKeep);
  ASSERT_TRUE(mute.HasWaiting(static_cast<int>(testsupport::kPatienceMs)));
  const auto start = std::chrono::steady_clock::now();
  manager->FlushDownloads();
  EXPECT_LT(std::chrono::steady_clock::now() - start, testsupport::kPatience / 2);
  EXPECT_EQ(manager->GetTaskCount(), 0u);
}
