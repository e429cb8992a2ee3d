// The transports: look-up, connecting directly and through a proxy's tunnel, TLS peer
// verification, time-outs, cancelling the set-up, aborting a blocked read, sends to a closed
// peer, and the process-wide lock table.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CheckCapture.h"
#include "HTTPConnection.h"
#include "NetCancelScope.h"
#include "NetTestSupport.h"
#include "NetworkSettings.h"
#include "SSLTransport.h"
#include "TCPTransport.h"
#include "Wait.h"
#include "gtest/gtest.h"

namespace {

uint32_t Address(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[4] = {a, b, c, d};
  uint32_t address;
  std::memcpy(&address, bytes, 4);
  return address;
}

// Sends one byte and waits, bounded, until the peer's reset has reached the socket. Seeing the
// end of the peer's stream is not enough: a peer that has only shut its sending side (a server
// that shuts down before it closes) still takes megabytes into its buffers, so a send fails for
// certain only once the connection is gone. The byte makes the peer's kernel answer with a reset
// as soon as its socket is closed, whether that has happened already or happens later.
bool WaitForReset(NetTransport& transport) {
  const char probe = 'p';
  transport.NCSend(&probe, 1);
  pollfd entry{transport.GetSocket(), 0, 0};
  const auto deadline = std::chrono::steady_clock::now() + testsupport::kPatience;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    const int ready = poll(&entry, 1, static_cast<int>(left.count()));
    if (ready > 0 && (entry.revents & (POLLERR | POLLHUP))) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// A port on 127.0.0.1 that nothing listens on.
uint16_t ClosedPort() {
  NetTest::Listener listener;
  return listener.Port();
}

// A listening socket on 127.0.0.1 whose queue is full: the kernel drops further connection
// requests, so a connect to it waits until its own time-out.
class FullListener {
 public:
  FullListener() : m_listener(0) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_listener.Port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Fillers until one is left waiting: the queue is full from then on.
    for (int i = 0; i < 8 && !m_full; ++i) {
      const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      m_fillers.push_back(filler);
      if (connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) continue;
      pollfd entry{filler, POLLOUT, 0};
      m_full = errno == EINPROGRESS && poll(&entry, 1, 500) == 0;
    }
  }
  ~FullListener() {
    for (int filler : m_fillers) close(filler);
  }
  bool Full() const { return m_full; }
  uint16_t Port() const { return m_listener.Port(); }

 private:
  NetTest::Listener m_listener;
  bool m_full = false;
  std::vector<int> m_fillers;
};

class SettingsScope {
 public:
  explicit SettingsScope(const NetworkSettings& settings) { SetNetworkSettings(settings); }
  ~SettingsScope() { SetNetworkSettings(NetworkSettings()); }
};

NetworkSettings WithCA() {
  NetworkSettings settings;
  settings.caFile = NetTest::GetCertificates().caFile;
  return settings;
}

}  // namespace

TEST(Transport, NameToIPAddress) {
  struct Case {
    const char* host;
    uint32_t address;
    bool dotted;
  };
  const Case cases[] = {
      {"127.0.0.1", Address(127, 0, 0, 1), true},
      {"10.0.0.255", Address(10, 0, 0, 255), true},
      {"1.2.3", 0, true},
      {"300.1.1.1", 0, true},
      {"1.2.3.4.5", 0, true},
      {"1..3.4", 0, true},
      {"0001.2.3.4", 0, true},
      {"localhost", Address(127, 0, 0, 1), false},
      {"", 0, false},
  };
  for (const Case& c : cases) {
    NetTest::LogWatch watch;
    EXPECT_EQ(NameToIPAddress(c.host), c.address) << c.host;
    EXPECT_EQ(watch.Contains("NameToIPAddress> we're connecting with an ip address"), c.dotted) << c.host;
  }
}

// Each step of a connection's set-up gives up once the thread's cancel scope is raised, long
// before its own time-out: a connect the server never takes, a proxy that never answers the
// tunnel, a TLS server that never answers the handshake. A raised scope also ends a look-up.
TEST(Transport, ARaisedCancelScopeEndsEveryStepOfTheSetUp) {
  NetworkSettings settings = WithCA();
  settings.connectTimeoutSeconds = 120;
  settings.ioTimeoutSeconds = 120;
  SettingsScope scope(settings);
  FullListener full;
  ASSERT_TRUE(full.Full());
  NetTest::Listener silent;
  struct Case {
    const char* name;
    std::function<int32_t()> connect;
    int32_t error;
  };
  const Case cases[] = {
      {"connect", [&] { return TCPTransport("127.0.0.1", full.Port()).GetError(); }, NetTransport::kErrorServer},
      {"tunnel", [&] { return TCPTransport("localhost", 80, "127.0.0.1", silent.Port()).GetError(); },
       NetTransport::kErrorProxy},
      {"handshake", [&] { return SSLTransport("127.0.0.1", silent.Port()).GetError(); }, NetTransport::kErrorServer},
  };
  for (const Case& c : cases) {
    std::atomic<bool> cancelled{false};
    std::promise<int32_t> result;
    std::future<int32_t> ended = result.get_future();
    std::thread worker([&] {
      const NetCancelScope cancel(cancelled);
      result.set_value(c.connect());
    });
    // Not ended by anything but the cancel: the step is still waiting a moment later.
    EXPECT_EQ(ended.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout) << c.name;
    cancelled = true;
    const bool endedInTime = ended.wait_for(testsupport::kPatience) == std::future_status::ready;
    worker.join();
    ASSERT_TRUE(endedInTime) << c.name;
    EXPECT_EQ(ended.get(), c.error) << c.name;
    // The next step's connection joins the silent one's queue; take this one away.
    if (silent.HasWaiting(0)) silent.Accept();
  }
  // A look-up under a scope answers as one without; a raised scope gives up on it.
  std::atomic<bool> cancelled{false};
  {
    const NetCancelScope cancel(cancelled);
    EXPECT_TRUE(NetCancelScope::Active());
    EXPECT_EQ(NameToIPAddress("localhost"), Address(127, 0, 0, 1));
    cancelled = true;
    NetTest::LogWatch watch;
    EXPECT_EQ(NameToIPAddress("localhost"), 0u);
    EXPECT_TRUE(watch.Contains("NameToIPAddress> the look-up of 'localhost' was cancelled"));
    // A dotted address needs no look-up.
    EXPECT_EQ(NameToIPAddress("127.0.0.1"), Address(127, 0, 0, 1));
  }
  EXPECT_FALSE(NetCancelScope::Active());
  EXPECT_FALSE(NetCancelScope::Cancelled());
}

TEST(Transport, ConnectFailuresGiveTheirErrors) {
  const uint16_t closed = ClosedPort();
  TCPTransport server("127.0.0.1", closed);
  EXPECT_EQ(server.GetError(), NetTransport::kErrorServer);
  EXPECT_EQ(server.GetSocket(), -1);
  TCPTransport proxy("127.0.0.1", 80, "127.0.0.1", closed);
  EXPECT_EQ(proxy.GetError(), NetTransport::kErrorProxy);
  SSLTransport tls("127.0.0.1", closed);
  EXPECT_EQ(tls.GetError(), NetTransport::kErrorServer);

  const std::string longName(NetTransport::kMaxHostLength + 1, 'a');
  EXPECT_EQ(TCPTransport(longName.c_str(), 80).GetError(), NetTransport::kErrorServer);
  EXPECT_EQ(TCPTransport("127.0.0.1", 80, longName.c_str(), 8080).GetError(), NetTransport::kErrorProxy);
  EXPECT_EQ(SSLTransport(longName.c_str(), 443).GetError(), NetTransport::kErrorServer);
}

TEST(Transport, RecordsTheHostItConnectedToAndOpensSecondaries) {
  NetTest::Listener listener;
  TCPTransport direct("127.0.0.1", listener.Port());
  ASSERT_EQ(direct.GetError(), 0);
  EXPECT_STREQ(direct.GetHost(), "127.0.0.1");
  EXPECT_EQ(direct.GetPort(), listener.Port());
  listener.Accept();

  NetTest::Listener second;
  std::unique_ptr<NetTransport> secondary(direct.OpenSecondary(second.Port()));
  ASSERT_TRUE(secondary);
  EXPECT_EQ(secondary->GetError(), 0);
  EXPECT_STREQ(static_cast<TCPTransport*>(secondary.get())->GetHost(), "127.0.0.1");

  NetTest::TestServer proxy("connect_proxy.py", {});
  ASSERT_TRUE(proxy.Running());
  TCPTransport viaProxy("127.0.0.1", listener.Port(), "localhost", proxy.Port());
  ASSERT_EQ(viaProxy.GetError(), 0);
  EXPECT_STREQ(viaProxy.GetHost(), "localhost");
  EXPECT_EQ(viaProxy.GetPort(), proxy.Port());
}

TEST(Transport, TunnelThroughTheProxy) {
  NetTest::TestServer http("http_server.py", {});
  ASSERT_TRUE(http.Running());
  struct Case {
    const char* mode;
    int32_t error;
  };
  // Only a 2xx answer opens the tunnel: after a refusal the stream is the proxy's own.
  const Case cases[] = {
      {"tunnel", 0}, {"header-line", 0}, {"lf-only", 0}, {"close-early", 1}, {"long", 1}, {"refuse", 1},
  };
  for (const Case& c : cases) {
    NetTest::TempDir dir;
    NetTest::TestServer proxy("connect_proxy.py", {"--mode", c.mode, "--log", dir.File("proxy.log")});
    ASSERT_TRUE(proxy.Running());
    auto* transport = new TCPTransport("127.0.0.1", http.Port(), "127.0.0.1", proxy.Port());
    EXPECT_EQ(transport->GetError(), c.error) << c.mode;
    const std::string connect = "CONNECT 127.0.0.1:" + std::to_string(http.Port()) + " HTTP/1.0\r\n\r\n";
    EXPECT_EQ(NetTest::ReadWholeFile(dir.File("proxy.log")), connect) << c.mode;
    if (c.error != 0) {
      delete transport;
      continue;
    }
    // The tunnelled stream starts right after the proxy's reply.
    HTTPConnection connection(transport);
    connection.SetHost("127.0.0.1");
    ASSERT_TRUE(connection.RequestGET(nullptr, "/counted?n=10")) << c.mode;
    EXPECT_TRUE(connection.ReadHeader()) << c.mode;
    EXPECT_TRUE(connection.ReadBody(dir.File("b").c_str())) << c.mode;
  }
}

// The test proxy reads requests as a real one does: the exact request-line grammar, plain
// header lines, and a capped head; anything else gets 400.
TEST(Transport, TestProxyAnswersMalformedRequestsWith400) {
  NetTest::TestServer http("http_server.py", {});
  ASSERT_TRUE(http.Running());
  NetTest::TestServer proxy("connect_proxy.py", {});
  ASSERT_TRUE(proxy.Running());
  const std::string target = "127.0.0.1:" + std::to_string(http.Port());
  struct Case {
    std::string request;
    const char* status;
  };
  const Case cases[] = {
      {"CONNECT " + target + " HTTP/1.0\r\n\r\n", "HTTP/1.0 200"},
      {"CONNECT " + target + " HTTP/1.0\r\nHost: " + target + "\r\n\r\n", "HTTP/1.0 200"},
      {"CONNECT " + target + " HTTP/1.0 \r\n\r\n", "HTTP/1.1 400"},
      {"CONNECT  " + target + " HTTP/1.0\r\n\r\n", "HTTP/1.1 400"},
      {"CONNECT " + target + " HTTP/1.0\n\n", "HTTP/1.1 400"},
      {"CONNECT 127.0.0.1 HTTP/1.0\r\n\r\n", "HTTP/1.1 400"},
      {"CONNECT 127.0.0.1:99999 HTTP/1.0\r\n\r\n", "HTTP/1.1 400"},
      {"CONNECT " + target + " HTTP/1.0\r\nHost: a\r\n folded\r\n\r\n", "HTTP/1.1 400"},
      {"CONNECT " + target + " HTTP/1.0\r\nNo colon\r\n\r\n", "HTTP/1.1 400"},
      {"GET /relative HTTP/1.1\r\n\r\n", "HTTP/1.1 400"},
      {"CONNECT " + target + " HTTP/1.0\r\nX: " + std::string(9000, 'x') + "\r\n\r\n", "HTTP/1.1 400"},
      {"CONNECT " + target + " HTTP/1.0\r\n" + [] {
         std::string lines;
         for (int i = 0; i < 120; ++i) lines += "X-" + std::to_string(i) + ": y\r\n";
         return lines;
       }() + "\r\n",
       "HTTP/1.1 400"},
  };
  for (const Case& c : cases) {
    int s = -1;
    NameToSocket("127.0.0.1", proxy.Port(), s);
    ASSERT_GE(s, 0);
    ASSERT_EQ(send(s, c.request.data(), c.request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.request.size()));
    std::string reply;
    char byte;
    while (reply.find('\n') == std::string::npos && reply.size() < 200 && recv(s, &byte, 1, 0) == 1) reply += byte;
    close(s);
    EXPECT_EQ(reply.substr(0, 12), c.status) << c.request.substr(0, 60);
  }
}

TEST(Transport, ProxyForwardsAbsoluteFormRequests) {
  NetTest::TestServer http("http_server.py", {});
  ASSERT_TRUE(http.Running());
  NetTest::TestServer proxy("connect_proxy.py", {});
  ASSERT_TRUE(proxy.Running());
  NetTest::TempDir dir;
  HTTPConnection connection(new TCPTransport("127.0.0.1", proxy.Port()));
  connection.SetHost("127.0.0.1");
  ASSERT_TRUE(connection.RequestGET(nullptr, "http://127.0.0.1:%d/counted?n=300", http.Port()));
  ASSERT_TRUE(connection.ReadHeader());
  ASSERT_TRUE(connection.ReadBody(dir.File("b").c_str()));
  EXPECT_EQ(NetTest::ReadWholeFile(dir.File("b")), NetTest::Pattern(300));
}

TEST(Transport, TunnelRefusalFailsTheTransport) {
  NetTest::TestServer proxy("connect_proxy.py", {"--mode", "refuse"});
  ASSERT_TRUE(proxy.Running());
  SettingsScope scope(WithCA());
  SSLTransport tls("localhost", 443, "127.0.0.1", proxy.Port());
  EXPECT_EQ(tls.GetError(), NetTransport::kErrorProxy);
  // A target that would add lines to the tunnel request is refused before it is sent.
  NetTest::TempDir dir;
  NetTest::TestServer logging("connect_proxy.py", {"--log", dir.File("proxy.log")});
  ASSERT_TRUE(logging.Running());
  TCPTransport injected("h:1 HTTP/1.0\r\nX: y", 80, "127.0.0.1", logging.Port());
  EXPECT_NE(injected.GetError(), 0);
  EXPECT_EQ(NetTest::ReadWholeFile(dir.File("proxy.log")), "");
}

TEST(Transport, TlsVerifiesThePeer) {
  const NetTest::Certificates& certs = NetTest::GetCertificates();
  ASSERT_FALSE(certs.caFile.empty());
  SettingsScope scope(WithCA());
  struct Case {
    const char* name;
    std::string cert, key;
    const char* host;
    int32_t error;
  };
  const Case cases[] = {
      {"signed for the name", certs.localCert, certs.localKey, "localhost", 0},
      {"signed for the address", certs.localCert, certs.localKey, "127.0.0.1", 0},
      {"unknown authority", certs.selfCert, certs.selfKey, "localhost", 2},
      {"another name", certs.otherCert, certs.otherKey, "localhost", 2},
  };
  for (const Case& c : cases) {
    NetTest::TestServer server("http_server.py", {"--cert", c.cert, "--key", c.key});
    ASSERT_TRUE(server.Running());
    SSLTransport tls(c.host, server.Port());
    EXPECT_EQ(tls.GetError(), c.error) << c.name;
    EXPECT_EQ(tls.OpenSecondary(21), nullptr);
  }
}

TEST(Transport, ReceiveTimeOut) {
  NetworkSettings settings = WithCA();
  settings.ioTimeoutSeconds = 1;
  SettingsScope scope(settings);
  NetTest::Listener silent;
  TCPTransport plain("127.0.0.1", silent.Port());
  ASSERT_EQ(plain.GetError(), 0);
  silent.Accept();
  char byte;
  EXPECT_LT(plain.Read(&byte, 1), 0);
  EXPECT_EQ(plain.GetError(), NetTransport::kErrorReceive);
  // A TLS server that never answers the handshake fails the set-up.
  NetTest::Listener mute;
  SSLTransport tls("127.0.0.1", mute.Port());
  EXPECT_EQ(tls.GetError(), NetTransport::kErrorServer);
}

TEST(Transport, AbortFromAnotherThreadEndsABlockedRead) {
  const NetTest::Certificates& certs = NetTest::GetCertificates();
  ASSERT_FALSE(certs.caFile.empty());
  SettingsScope scope(WithCA());
  NetTest::TestServer https("http_server.py", {"--cert", certs.localCert, "--key", certs.localKey});
  ASSERT_TRUE(https.Running());
  NetTest::Listener silent;
  // A plain server that never answers, and a TLS server that holds its reply back.
  NetTransport* transports[] = {
      new TCPTransport("127.0.0.1", silent.Port()),
      new SSLTransport("localhost", https.Port()),
  };
  silent.Accept();
  for (NetTransport* transport : transports) {
    ASSERT_EQ(transport->GetError(), 0);
    HTTPConnection connection(transport);
    connection.SetHost("localhost");
    ASSERT_TRUE(connection.RequestGET(nullptr, "/stall"));
    std::atomic<bool> headerRead{true};
    std::thread reader([&] { headerRead = connection.ReadHeader(); });
    // The reader may or may not be blocked yet; either way its read must end.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    connection.Abort();
    reader.join();
    EXPECT_FALSE(headerRead.load());
    EXPECT_EQ(connection.GetStatusClass(), HTTPConnection::kStatusNoData);
    EXPECT_EQ(transport->GetError(), NetTransport::kErrorClosed);
    EXPECT_EQ(transport->GetSocket(), -1);
  }
}

TEST(Transport, SendToAClosedPeerFailsWithoutEndingTheProcess) {
  const NetTest::Certificates& certs = NetTest::GetCertificates();
  ASSERT_FALSE(certs.caFile.empty());
  SettingsScope scope(WithCA());
  NetTest::TestServer https("http_server.py", {"--cert", certs.localCert, "--key", certs.localKey});
  ASSERT_TRUE(https.Running());
  NetTest::Listener plainPeer;
  auto plain = std::make_unique<TCPTransport>("127.0.0.1", plainPeer.Port());
  plainPeer.AcceptAndClose();
  auto tls = std::make_unique<SSLTransport>("localhost", https.Port());
  ASSERT_EQ(tls->GetError(), 0);
  const char drop[] = "GET /drop HTTP/1.1\r\n\r\n";
  ASSERT_GT(tls->NCSend(drop, sizeof drop - 1), 0);
  char byte;
  EXPECT_EQ(tls->Read(&byte, 1), 0);
  const std::string block(64 * 1024, 'x');
  for (NetTransport* transport : {static_cast<NetTransport*>(plain.get()), static_cast<NetTransport*>(tls.get())}) {
    SCOPED_TRACE(transport == plain.get() ? "plain" : "tls");
    ASSERT_TRUE(WaitForReset(*transport));
    EXPECT_LT(transport->NCSend(block.data(), static_cast<int>(block.size())), 0);
    EXPECT_LT(transport->NCSend(block.data(), static_cast<int>(block.size())), 0);
  }
}

TEST(Transport, ListenAcceptsOneConnection) {
  const uint16_t port = ClosedPort();
  TCPTransport server;
  std::thread accepting([&] { server.Listen(port); });
  std::unique_ptr<TCPTransport> client;
  // The server listens once its thread has run: connections are tried until one is taken.
  testsupport::WaitUntil(
      [&] {
        client = std::make_unique<TCPTransport>("127.0.0.1", port);
        return client->GetError() == 0;
      },
      testsupport::kPatience, std::chrono::milliseconds(20));
  accepting.join();
  ASSERT_EQ(client->GetError(), 0);
  ASSERT_EQ(server.GetError(), 0);
  ASSERT_EQ(client->NCSend("ping", 4), 4);
  char text[4];
  int got = 0;
  while (got < 4) {
    const int n = server.Read(text + got, 4 - got);
    ASSERT_GT(n, 0);
    got += n;
  }
  EXPECT_EQ(std::string(text, 4), "ping");
  EXPECT_FALSE(server.IsPending());
  ASSERT_EQ(server.NCSend("pong", 4), 4);
  char peek;
  ASSERT_EQ(client->Peek(&peek, 1), 1);
  EXPECT_TRUE(client->IsPending());
}

TEST(Transport, InitClassOnceAndTheLockTable) {
  const int count = NetTransport::GetLockCount();
  ASSERT_GT(count, 0);
  ssl_locking_function(1, 0, __FILE__, __LINE__);
  EXPECT_TRUE(NetTransport::IsLockHeld(0));
  // A later start (a host started the layer first) is a normal case, not a failed check: it
  // says it made nothing, so its caller leaves the shutdown to the starter.
  EXPECT_FALSE(NetTransport::InitClass());
  // The second start made no new table: the held entry is still held.
  EXPECT_EQ(NetTransport::GetLockCount(), count);
  EXPECT_TRUE(NetTransport::IsLockHeld(0));
  ssl_locking_function(2, 0, __FILE__, __LINE__);
  EXPECT_FALSE(NetTransport::IsLockHeld(0));

  struct Case {
    int mode;
    int index;
  };
  const Case ignored[] = {{2, 0}, {1, -1}, {1, count}, {2, count + 5}};
  for (const Case& c : ignored) {
    CheckCapture checks;
    ssl_locking_function(c.mode, c.index, __FILE__, __LINE__);
    EXPECT_FALSE(NetTransport::IsLockHeld(0));
#ifdef BROV_CHECKING
    EXPECT_EQ(checks.checks.size(), 1u) << c.mode << " " << c.index;
#endif
  }
  // The entry still locks and unlocks after the ignored calls.
  ssl_locking_function(1, 0, __FILE__, __LINE__);
  ssl_locking_function(2, 0, __FILE__, __LINE__);
  EXPECT_FALSE(NetTransport::IsLockHeld(0));
}

// A layer shut down starts again: the next start makes a new client context and lock table.
TEST(Transport, InitClassAfterShutdownStartsTheLayerAgain) {
  NetTransport::ShutdownClass();
  EXPECT_EQ(NetTransport::GetClientContext(), nullptr);
  EXPECT_EQ(NetTransport::GetLockCount(), 0);
  EXPECT_TRUE(NetTransport::InitClass());
  EXPECT_NE(NetTransport::GetClientContext(), nullptr);
  EXPECT_GT(NetTransport::GetLockCount(), 0);
  EXPECT_FALSE(NetTransport::InitClass());
}
