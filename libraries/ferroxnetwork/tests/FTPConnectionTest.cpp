// The FTP client: replies and their parsing on a scripted control channel, then log-in,
// downloads, a broken data channel and resuming against a real FTP server.
#include "FTPConnection.h"

#include <string>
#include <vector>

#include "FakeTransport.h"
#include "NetTestSupport.h"
#include "TCPTransport.h"
#include "gtest/gtest.h"

using NetTest::FakeTransport;

namespace {

// A control channel that answers a download of a file of size bytes.
std::string DownloadReplies(const std::string& sizeReply) {
  return "200 Type set to I.\r\n"
         "227 Entering passive mode (10,0,0,5,19,137).\r\n" +
         sizeReply;
}

}  // namespace

TEST(FTPConnection, ExpectCodeReadsMultiLineReplies) {
  struct Case {
    const char* input;
    int code;
    bool ok;
  };
  const Case cases[] = {
      {"220 ready\r\n", 220, true},
      {"220-welcome\r\n220-more text\r\n220 ready\r\n", 220, true},
      {"220-welcome\r\n", 220, false},
      {"331 password please\r\n", 220, false},
      {"2200 odd\r\n", 220, false},
      {"", 220, false},
  };
  for (const Case& c : cases) {
    FTPConnection connection(new FakeTransport(c.input));
    EXPECT_EQ(connection.ExpectCode(c.code), c.ok) << c.input;
  }
  FTPConnection connection(new FakeTransport("257 \"/\" is the current directory\r\n"));
  EXPECT_TRUE(connection.Expect("257 \"?\""));
}

// A multi-line reply is capped as a reply head is: 200 lines (or 256 KiB), then the read
// fails with the receive error.
TEST(FTPConnection, MultiLineRepliesAreCapped) {
  const auto reply = [](int continuationLines, size_t lineLength) {
    std::string text;
    for (int i = 0; i < continuationLines; ++i) text += "220-" + std::string(lineLength, 'w') + "\r\n";
    return text + "220 ready\r\n";
  };
  struct Case {
    const char* name;
    std::string input;
    bool ok;
  };
  const Case cases[] = {
      {"200 lines", reply(199, 1), true},
      {"201 lines", reply(200, 1), false},
      {"300000 bytes", reply(5, 59996), false},
  };
  for (const Case& c : cases) {
    auto* transport = new FakeTransport(c.input);
    FTPConnection connection(transport);
    EXPECT_EQ(connection.ExpectCode(220), c.ok) << c.name;
    EXPECT_EQ(transport->GetError(), c.ok ? NetTransport::kErrorNone : NetTransport::kErrorReceive) << c.name;
  }
}

TEST(FTPConnection, ParsesPassiveReplyAndSize) {
  struct PasvCase {
    const char* line;
    bool ok;
    uint16_t port;
  };
  const PasvCase pasv[] = {
      {"227 Entering Passive Mode (10,0,0,5,19,137).", true, 5001},
      {"227 =127,0,0,1,0,21", true, 21},
      {"227 (10,0,0,5,0,0)", false, 0},
      {"227 (10,0,0)", false, 0},
      {"227 no numbers", false, 0},
  };
  for (const PasvCase& c : pasv) {
    FTPConnection connection(new FakeTransport(std::string(c.line) + "\r\n"));
    ASSERT_TRUE(connection.Expect("227"));
    uint16_t port = 1;
    EXPECT_EQ(connection.ParsePasv(port), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(port, c.port) << c.line;
    }
  }
  struct SizeCase {
    const char* line;
    bool ok;
    uint32_t size;
  };
  const SizeCase sizes[] = {
      {"213 1234", true, 1234},
      {"213 \t 7", true, 7},
      {"213 4294967295", true, 4294967295u},
      {"213 4294967296", false, 0},
      {"213 ", false, 0},
      {"213 x1", false, 0},
  };
  for (const SizeCase& c : sizes) {
    FTPConnection connection(new FakeTransport(std::string(c.line) + "\r\n"));
    ASSERT_TRUE(connection.Expect("213"));
    uint32_t size = 0;
    EXPECT_EQ(connection.ParseSize(size), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(size, c.size) << c.line;
    }
  }
}

// A download over a scripted control channel: the three commands go out before any reply is
// read, the data channel is opened at the passive reply's port on the control channel's host,
// and the size reply decides what happens next.
TEST(FTPConnection, GetOverAScriptedControlChannel) {
  struct Case {
    const char* what;
    const char* path;
    const char* before;  // the local file's bytes before, or none
    uint32_t offset;
    std::string replies;
    const char* data;  // the data channel's bytes, or no data channel
    bool ok;
    const char* sent;
    std::vector<uint16_t> ports;
    const char* after;  // the local file's bytes after, or not checked
    uint32_t received, total;
  } cases[] = {
      {"whole file", "/pub/file.bin", nullptr, 0, DownloadReplies("213 5\r\n") + "150 Opening.\r\n226 Done.\r\n", "hello",
       true, "type i\r\npasv\r\nsize /pub/file.bin\r\nretr /pub/file.bin\r\n", {5001}, "hello", 5, 5},
      // Already complete: neither a restart nor a retrieval.
      {"complete", "f", "hello", 5, DownloadReplies("213 5\r\n"), "", true, "type i\r\npasv\r\nsize f\r\n", {5001},
       "hello", 5, 5},
      // A path that would add a command sends nothing and leaves the file alone.
      {"line break in the path", "a\r\nDELE x", "kept", 0, DownloadReplies("213 5\r\n"), nullptr, false, "", {}, "kept",
       0, 0},
      // A size past 32 bits fails before the retrieval.
      {"size beyond 32 bits", "f", nullptr, 0, DownloadReplies("213 99999999999\r\n") + "150 Opening.\r\n226 Done.\r\n",
       "data", false, "type i\r\npasv\r\nsize f\r\n", {5001}, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NetTest::TempDir dir;
    if (c.before) NetTest::WriteWholeFile(dir.File("out"), c.before);
    auto* control = new FakeTransport(c.replies);
    if (c.data) control->secondaries.push_back(new FakeTransport(c.data));
    FTPConnection connection(control);
    EXPECT_EQ(connection.Get(c.path, dir.File("out").c_str(), c.offset), c.ok);
    EXPECT_EQ(control->sent, c.sent);
    if (*c.sent) {
      EXPECT_EQ(control->sentBeforeFirstRead, "type i\r\npasv\r\nsize " + std::string(c.path) + "\r\n");
    }
    EXPECT_EQ(control->secondaryPorts, c.ports);
    if (c.after) {
      EXPECT_EQ(NetTest::ReadWholeFile(dir.File("out")), c.after);
    }
    EXPECT_EQ(connection.GetBytesReceived(), c.received);
    EXPECT_EQ(connection.GetTotalSize(), c.total);
  }
}

TEST(FTPConnection, GetWithoutASizeReadsTheDataChannelToItsEnd) {
  struct Case {
    const char* sizeReply;
    const char* endReply;
    bool ok;
  };
  const Case cases[] = {
      {"213 \r\n", "226 Done.\r\n", true},
      {"550 Not here.\r\n", "226 Done.\r\n", true},
      {"213 \r\n", "426 Broken.\r\n", false},
  };
  for (const Case& c : cases) {
    NetTest::TempDir dir;
    auto* control = new FakeTransport(DownloadReplies(c.sizeReply) + "150 Opening.\r\n" + c.endReply);
    control->secondaries.push_back(new FakeTransport("some bytes"));
    FTPConnection connection(control);
    EXPECT_EQ(connection.Get("f", dir.File("out").c_str(), 0), c.ok) << c.sizeReply << c.endReply;
    EXPECT_EQ(NetTest::ReadWholeFile(dir.File("out")), "some bytes");
    EXPECT_EQ(connection.GetTotalSize(), 0u);
  }
}

// Data that has arrived is taken in large blocks, whether the size is known or the channel is
// read to its end (one read more); every byte lands and is counted.
TEST(FTPConnection, DataThatHasArrivedIsReadInLargeBlocks) {
  // The data channel goes with the download: its reads are counted outside it.
  struct CountedChannel : FakeTransport {
    CountedChannel(std::string input, int* count) : FakeTransport(std::move(input)), count(count) {}
    int Read(void* buffer, int size) override {
      ++*count;
      return FakeTransport::Read(buffer, size);
    }
    int* count;
  };
  const std::string data = NetTest::Pattern(200000);
  for (const bool sized : {true, false}) {
    SCOPED_TRACE(sized ? "sized" : "to the end");
    NetTest::TempDir dir;
    int reads = 0;
    auto* control = new FakeTransport(DownloadReplies(sized ? "213 200000\r\n" : "213 \r\n") + "150 Opening.\r\n226 Done.\r\n");
    control->secondaries.push_back(new CountedChannel(data, &reads));
    FTPConnection connection(control);
    ASSERT_TRUE(connection.Get("f", dir.File("out").c_str(), 0));
    EXPECT_LE(reads, sized ? 4 : 5);
    EXPECT_EQ(NetTest::ReadWholeFile(dir.File("out")), data);
    EXPECT_EQ(connection.GetBytesReceived(), 200000u);
  }
}

TEST(FTPConnection, AbortClosesControlAndDataChannels) {
  auto* control = new FakeTransport;
  FTPConnection connection(control);
  connection.Abort();
  EXPECT_EQ(control->GetError(), NetTransport::kErrorClosed);
}

// Against the FTP server of tests/servers.
class FTPServerTest : public testing::Test {
 protected:
  void SetUp() override {
    remote = Pattern(100000);
    NetTest::WriteWholeFile(files.File("data.bin"), remote);
  }
  std::unique_ptr<NetTest::TestServer> Start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--user", "tester", "--password", "s3cret", "--folder", files.Path()};
    args.insert(args.end(), extra.begin(), extra.end());
    auto server = std::make_unique<NetTest::TestServer>("ftp_server.py", args);
    EXPECT_TRUE(server->Running());
    return server;
  }
  // A logged-in connection whose sent commands are recorded.
  std::unique_ptr<FTPConnection> Connect(const NetTest::TestServer& server, NetTest::RecordingTransport*& record) {
    record = new NetTest::RecordingTransport(new TCPTransport("127.0.0.1", server.Port()));
    auto connection = std::make_unique<FTPConnection>(record);
    EXPECT_TRUE(connection->Login("tester", "s3cret"));
    return connection;
  }
  static std::string Pattern(size_t n) { return NetTest::Pattern(n); }

  NetTest::TempDir files;
  NetTest::TempDir local;
  std::string remote;
};

TEST_F(FTPServerTest, LogsInDownloadsAndStaysAlive) {
  auto server = Start();
  NetTest::RecordingTransport* record = nullptr;
  auto connection = Connect(*server, record);
  EXPECT_TRUE(connection->Get("/data.bin", local.File("a").c_str(), 0));
  EXPECT_EQ(NetTest::ReadWholeFile(local.File("a")), remote);
  EXPECT_TRUE(connection->IsAlive());
  // The same connection carries a second download.
  EXPECT_TRUE(connection->Get("/data.bin", local.File("b").c_str(), 0));
  EXPECT_EQ(NetTest::ReadWholeFile(local.File("b")), remote);
  EXPECT_FALSE(connection->Get("/missing.bin", local.File("c").c_str(), 0));

  FTPConnection refused(new TCPTransport("127.0.0.1", server->Port()));
  EXPECT_FALSE(refused.Login("tester", "wrong"));
}

TEST_F(FTPServerTest, ACutDataChannelKeepsItsBytesAndResumes) {
  auto server = Start({"--cut-after", "30000"});
  NetTest::RecordingTransport* record = nullptr;
  auto first = Connect(*server, record);
  EXPECT_FALSE(first->Get("/data.bin", local.File("a").c_str(), 0));
  const std::string partial = NetTest::ReadWholeFile(local.File("a"));
  ASSERT_GT(partial.size(), 0u);
  ASSERT_LT(partial.size(), remote.size());
  EXPECT_EQ(partial, remote.substr(0, partial.size()));

  auto second = Connect(*server, record);
  EXPECT_TRUE(second->Get("/data.bin", local.File("a").c_str(), static_cast<uint32_t>(partial.size())));
  EXPECT_NE(record->sent.find("rest " + std::to_string(partial.size()) + "\r\n"), std::string::npos);
  EXPECT_EQ(NetTest::ReadWholeFile(local.File("a")), remote);
  EXPECT_EQ(second->GetBytesReceived(), remote.size());
}

TEST_F(FTPServerTest, WithoutSizeReadsTheDataChannelToItsEnd) {
  auto server = Start({"--no-size"});
  NetTest::RecordingTransport* record = nullptr;
  auto connection = Connect(*server, record);
  EXPECT_TRUE(connection->Get("/data.bin", local.File("a").c_str(), 0));
  EXPECT_EQ(NetTest::ReadWholeFile(local.File("a")), remote);
  EXPECT_EQ(connection->GetTotalSize(), 0u);
}

TEST_F(FTPServerTest, AGreetingThatNeverEndsFailsTheLogInAtTheCap) {
  NetTest::TestServer endless("hostile_server.py", {"--mode", "endless-greeting"});
  ASSERT_TRUE(endless.Running());
  FTPConnection connection(new TCPTransport("127.0.0.1", endless.Port()));
  EXPECT_FALSE(connection.Login("tester", "s3cret"));
  EXPECT_EQ(connection.GetTransport()->GetError(), NetTransport::kErrorReceive);
}
