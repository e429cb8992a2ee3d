// The HTTP client: request heads byte for byte, reply heads and cookies, every kind of body,
// and whole exchanges with the HTTP server of tests/servers (reused connections, TLS).
#include "HTTPConnection.h"

#include <set>
#include <string>
#include <vector>

#include "FakeTransport.h"
#include "NetTestSupport.h"
#include "NetworkSettings.h"
#include "SSLTransport.h"
#include "TCPTransport.h"
#include "gtest/gtest.h"
#include "tags/TagContainer.h"

using NetTest::FakeTransport;

namespace {

// Expected directly after the request line in both GET and POST heads, so those tests share one
// copy.
const std::string kAgent = "User-Agent: TestProduct/1234 (QRL) TestProduct/1234\r\n";

// Notes what the connection had counted as received at each read.
class ProgressTransport : public FakeTransport {
 public:
  using FakeTransport::FakeTransport;
  int Read(void* buffer, int size) override {
    // Sampled before the base read, so a count shows what earlier reads had delivered. The set
    // folds repeats, such as the many reads of framing bytes during which the count stands still.
    if (connection) counts.insert(connection->GetBytesReceived());
    return FakeTransport::Read(buffer, size);
  }
  // Stays null while the head is read, so that only reads made for the body leave a count.
  const HTTPConnection* connection = nullptr;
  std::set<uint32_t> counts;
};

}  // namespace

TEST(HTTPConnection, GetRequestHead) {
  auto* transport = new FakeTransport;
  HTTPConnection connection(transport);
  connection.SetHost("h");
  connection.SetCookie("a", "1");
  connection.SetCookie("b", "2");
  EXPECT_TRUE(connection.RequestGET("https", "%s", "/p?q=1"));
  EXPECT_EQ(transport->sent, "GET http://h/p?q=1 HTTP/1.1\r\n" + kAgent +
                                 "Host: h\r\n"
                                 "Proxy-Connection: Keep-Alive\r\n"
                                 "Connection: Keep-Alive\r\n"
                                 "Cookie: a=1;b=2\r\n"
                                 "\r\n");
  // The stored target is the path and query as formatted, without the scheme and host that the
  // request line gained.
  EXPECT_STREQ(connection.GetRequestTarget(), "/p?q=1");

  auto* plain = new FakeTransport;
  HTTPConnection noScheme(plain);
  noScheme.SetHost("h");
  // With a null scheme the formatted text goes into the request line as it is, so its own port 81
  // stays while the Host line still comes from SetHost. No cookie is set, and the head then has no
  // Cookie line at all.
  EXPECT_TRUE(noScheme.RequestGET(nullptr, "http://h:81/%s", "x"));
  EXPECT_EQ(plain->sent, "GET http://h:81/x HTTP/1.1\r\n" + kAgent +
                             "Host: h\r\nProxy-Connection: Keep-Alive\r\nConnection: Keep-Alive\r\n\r\n");
}

TEST(HTTPConnection, GetIsRefusedOnAFailedTransportOrATargetWithALineBreak) {
  auto* failed = new FakeTransport;
  failed->Close();
  HTTPConnection closed(failed);
  // FakeTransport records nothing once it is closed, so the false result is what shows the refusal
  // here; the empty sent only confirms it.
  EXPECT_FALSE(closed.RequestGET(nullptr, "/x"));
  EXPECT_EQ(failed->sent, "");

  auto* transport = new FakeTransport;
  HTTPConnection connection(transport);
  connection.SetHost("h");
  // The line break would end the request line early and turn the rest into a header of its own.
  // The request has to be refused as a whole, before the first byte goes out.
  EXPECT_FALSE(connection.RequestGET(nullptr, "/x HTTP/1.1\r\nX-Injected: 1"));
  EXPECT_EQ(transport->sent, "");

  // A host or a restored cookie with a line break refuses the whole request.
  TagContainer empty;
  // Pass 0 breaks the host and pass 1 the cookie value. GET and POST run on the same connection,
  // so one empty sent at the end covers both.
  for (int i = 0; i < 2; ++i) {
    auto* refused = new FakeTransport;
    HTTPConnection other(refused);
    other.SetHost(i == 0 ? "h\r\nX: 1" : "h");
    if (i == 1) other.SetCookie("a", "1\r\nX: 1");
    EXPECT_FALSE(other.RequestGET("http", "/x"));
    EXPECT_FALSE(other.RequestPOST("http", "/x", empty));
    EXPECT_EQ(refused->sent, "");
  }
}

TEST(HTTPConnection, LogLinesLeavePasswordsOut) {
  NetTest::LogWatch watch;
  HTTPConnection connection(new FakeTransport);
  connection.SetHost("h");
  connection.RequestGET(nullptr, "http://user:hidden@h/login?name=u&password=hidden&x=1");
  connection.RequestGET("http", "/login?password=hidden");
  // The password in the user part disappears together with its colon, while the one in the query
  // keeps its name and shows *** as the value. The x=1 behind it must survive, so masking stops at
  // the next ampersand.
  EXPECT_TRUE(watch.Contains("GET http://user@h/login?name=u&password=***&x=1 HTTP/1.1"));
  EXPECT_TRUE(watch.Contains("GET http://h/login?password=*** HTTP/1.1"));
  // Searches all captured lines, so a password that shows up in some other log line fails the test
  // too.
  for (const std::string& line : watch.Lines()) EXPECT_EQ(line.find("hidden"), std::string::npos) << line;
}

TEST(HTTPConnection, PostRequestWithAFieldAndAFile) {
  TagContainer form;
  form.Create();
  form.SetString("title", "My asset");
  // A sub-container with filename and filedata becomes a file part, and its key in the form,
  // "upload", becomes the part's name.
  TagContainer file;
  file.Create();
  file.SetString("filename", "a.cdp");
  // The data itself ends in a line break and its length is passed explicitly, so the body must
  // carry it by count and not as text.
  file.SetRawData("filedata", ACSRawData::GetCopy("\x01\x02\r\n", 4));
  form.SetSubContainer("upload", file);

  auto* transport = new FakeTransport;
  HTTPConnection connection(transport);
  connection.SetHost("h");
  connection.SetCookie("s", "9");
  EXPECT_TRUE(connection.RequestPOST("http", "/up?x=1", form));
  // Two line ends stand before the closing boundary: the first is the last two of the four data
  // bytes, the second ends the part. The part's Content-Length of 4 covers the data alone.
  const std::string body =
      "--1E3N2D4\r\n"
      "content-disposition: form-data; name=\"title\"\r\n"
      "\r\n"
      "My asset\r\n"
      "--1E3N2D4\r\n"
      "content-disposition: form-data; name=\"upload\"; filename=\"a.cdp\"\r\n"
      "Content-type: application/binary\r\n"
      "Content-Transfer-Encoding: binary\r\n"
      "Content-Length: 4\r\n"
      "\r\n"
      "\x01\x02\r\n\r\n"
      "--1E3N2D4--\r\n";
  // Unlike a GET, the POST request line holds only the path and query, and the connection is asked
  // to close. Content-length is taken from the expected body, so a change to the body above needs
  // no second edit here.
  EXPECT_EQ(transport->sent, "POST /up?x=1 HTTP/1.1\r\n" + kAgent +
                                 "Host: h\r\n"
                                 "Connection: Close\r\n"
                                 "Content-type: multipart/form-data, boundary=1E3N2D4\r\n"
                                 "Cookie: s=9\r\n"
                                 "Content-length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body);
}

TEST(HTTPConnection, PostRefusesNamesThatBreakOutOfTheirQuotes) {
  // Field names and file names are written between double quotes in the content-disposition line,
  // so a quote or either line-end character would end the name or the line early.
  const char* badNames[] = {"a\"b", "a\rb", "a\nb"};
  for (const char* bad : badNames) {
    TagContainer field;
    field.Create();
    field.SetString(bad, "v");
    TagContainer withFile;
    withFile.Create();
    TagContainer file;
    file.Create();
    file.SetString("filename", bad);
    file.SetRawData("filedata", ACSRawData::GetCopy("x", 1));
    withFile.SetSubContainer("upload", file);
    // The same bad text is tried in both places: as the key of a plain field and as the filename
    // of an upload whose name and data are otherwise ordinary.
    for (const TagContainer* form : {&field, &withFile}) {
      auto* transport = new FakeTransport;
      HTTPConnection connection(transport);
      connection.SetHost("h");
      EXPECT_FALSE(connection.RequestPOST("http", "/up", *form)) << bad;
      EXPECT_EQ(transport->sent, "") << bad;
    }
  }
}

TEST(HTTPConnection, ReadHeaderStatusClasses) {
  struct Case {
    std::string head;
    int status;
    bool ok;
  };
  // A redirect also returns true, so a caller has to look at the status class to tell it from a
  // success. Input that ends before any line gives kStatusNoData, while a line that is no status
  // line gives kStatusError. The length 99999999999 does not fit in 32 bits (at most 4294967295)
  // and turns a 200 into an error.
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\n\r\n", HTTPConnection::kStatusSuccess, true},
      {"HTTP/1.0 204 No Content\r\n\r\n", HTTPConnection::kStatusSuccess, true},
      {"HTTP/1.1 302 Found\r\nLocation: http://x/y\r\n\r\n", HTTPConnection::kStatusRedirect, true},
      {"HTTP/1.1 404 Not Found\r\n\r\n", HTTPConnection::kStatusError, false},
      {"HTTP/1.1 503 Busy\r\n\r\n", HTTPConnection::kStatusError, false},
      {"garbage\r\n\r\n", HTTPConnection::kStatusError, false},
      {"", HTTPConnection::kStatusNoData, false},
      // Every line is tested: a later status-like line wins.
      {"HTTP/1.1 200 OK\r\nHTTP/1.1 404 Late\r\n\r\n", HTTPConnection::kStatusError, false},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", HTTPConnection::kStatusError, false},
  };
  for (const Case& c : cases) {
    HTTPConnection connection(new FakeTransport(c.head));
    EXPECT_EQ(connection.ReadHeader(), c.ok) << c.head;
    EXPECT_EQ(connection.GetStatusClass(), c.status) << c.head;
  }
}

TEST(HTTPConnection, ReadHeaderCapsTheHead) {
  // Each header line is the 2 bytes of "X-", the filler and the 3 bytes of ": 1". With a filler of
  // 59995 that makes 60000 bytes, so four lines stay below 256 KiB (262144 bytes) and five pass
  // it.
  const auto head = [](int headerLines, size_t lineLength) {
    std::string text = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < headerLines; ++i) text += "X-" + std::string(lineLength, 'f') + ": 1\r\n";
    return text + "\r\nBODY";
  };
  struct Case {
    const char* name;
    std::string reply;
    bool ok;
  };
  // The status line counts as a line; the lines here are 6 bytes plus the line end.
  const Case cases[] = {
      {"200 lines", head(199, 1), true},
      {"201 lines", head(200, 1), false},
      {"240000 bytes", head(4, 59995), true},
      {"300000 bytes", head(5, 59995), false},
  };
  for (const Case& c : cases) {
    auto* transport = new FakeTransport(c.reply);
    HTTPConnection connection(transport);
    EXPECT_EQ(connection.ReadHeader(), c.ok) << c.name;
    EXPECT_EQ(connection.GetStatusClass(), c.ok ? HTTPConnection::kStatusSuccess : HTTPConnection::kStatusError)
        << c.name;
    // Past a cap the rest of the head is still unread and the next reply could not be found, so
    // the transport gets an error and the connection is marked for closing.
    EXPECT_EQ(transport->GetError(), c.ok ? NetTransport::kErrorNone : NetTransport::kErrorReceive) << c.name;
    EXPECT_EQ(connection.GetCloseFlag(), !c.ok) << c.name;
    if (c.ok) {
      // The reader must stop right behind the empty line; a byte taken too many would be missing
      // from the body.
      EXPECT_EQ(transport->Rest(), "BODY") << c.name;
    }
  }
}

TEST(HTTPConnection, ReadHeaderTakesHeadersAndLeavesTheBody) {
  auto* transport = new FakeTransport(
      "HTTP/1.1 302 Found\r\nlocation: /next\r\nContent-Length: 12\r\n"
      "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\nBODY");
  HTTPConnection connection(transport);
  // The lower-case "location" shows that header names match in either case. Length and transfer
  // encoding are both kept when a reply has both, and reading the head already sets the total
  // size.
  EXPECT_TRUE(connection.ReadHeader());
  EXPECT_STREQ(connection.GetLocation(), "/next");
  EXPECT_EQ(connection.GetContentLength(), 12u);
  EXPECT_EQ(connection.GetTotalSize(), 12u);
  EXPECT_STREQ(connection.GetTransferEncoding(), "chunked");
  EXPECT_TRUE(connection.GetCloseFlag());
  EXPECT_EQ(transport->Rest(), "BODY");

  // Lines ending in a bare line feed are accepted, and Proxy-Connection: close sets the close flag
  // just as Connection: close does.
  HTTPConnection proxied(new FakeTransport("HTTP/1.1 200 OK\nProxy-Connection: close\n\n"));
  EXPECT_TRUE(proxied.ReadHeader());
  EXPECT_TRUE(proxied.GetCloseFlag());
  HTTPConnection kept(new FakeTransport("HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n\r\n"));
  EXPECT_TRUE(kept.ReadHeader());
  EXPECT_FALSE(kept.GetCloseFlag());
}

TEST(HTTPConnection, CookiesAreCappedAndReplacedByName) {
  HTTPConnection connection(new FakeTransport(
      "HTTP/1.1 200 OK\r\n"
      "Set-Cookie: a=1; Path=/\r\n"
      "Set-Cookie: b=2\r\n"
      "Set-Cookie: c=3\r\n"
      "Set-Cookie: d=4\r\n"
      "Set-Cookie: e=5\r\n"
      "Set-Cookie: B=22; HttpOnly\r\n"
      "\r\n"));
  // The jar holds four cookies, so e finds it full and is dropped. B matches b regardless of case,
  // and replaces it in slot 1 with the new spelling and value, which works even though the jar is
  // full. Text from the semicolon on is not part of the value.
  EXPECT_TRUE(connection.ReadHeader());
  ASSERT_EQ(connection.GetCookieCount(), 4);
  const char* names[] = {"a", "B", "c", "d"};
  const char* values[] = {"1", "22", "3", "4"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(connection.GetCookieName(i), names[i]);
    EXPECT_STREQ(connection.GetCookieValue(i), values[i]);
  }
  HTTPCookieJar copy;
  copy.Copy(connection);
  EXPECT_EQ(copy.GetCookieCount(), 4);
  EXPECT_STREQ(copy.GetCookieValue(1), "22");

  // With two stored cookies of one name, the last is replaced.
  HTTPCookieJar jar;
  jar.SetCookie("x", "1");
  jar.SetCookie("y", "2");
  // The 40-character name and the 31-character one count as the same name, so the second call
  // replaces the first and the jar ends with three cookies, not four. Long names are therefore not
  // told apart by what follows their first 31 characters.
  jar.SetCookie(std::string(40, 'n').c_str(), "long");
  jar.SetCookie(std::string(31, 'n').c_str(), "cut");
  EXPECT_EQ(jar.GetCookieCount(), 3);
  EXPECT_STREQ(jar.GetCookieValue(2), "cut");
}

TEST(HTTPConnection, ReadBodyOfEveryKind) {
  struct Case {
    const char* name;
    std::string reply;
    bool ok;
    std::string body;
    std::string left;
  };
  // Chunk sizes are hexadecimal: "10" announces 16 bytes, and only 3 follow. Text after a
  // semicolon on a size line is skipped, and trailer lines are consumed up to the empty line, so
  // that NEXT, the start of a following reply, is what remains.
  const Case cases[] = {
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                  "5;name=val\r\nhello\r\n6\r\n world\r\n0;last\r\nX-Trailer: t\r\n\r\nNEXT",
       true, "hello world", "NEXT"},
      {"chunked without trailer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\nNEXT",
       true, "abc", "NEXT"},
      {"chunked cut", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc", false, "abc", ""},
      {"chunked cut before the last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n",
       false, "abc", ""},
      {"chunked with line feeds alone", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3 ;x\nabc\n0\n\nNEXT",
       true, "abc", "NEXT"},
      {"counted", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloNEXT", true, "hello", "NEXT"},
      {"counted cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", false, "hello", ""},
      {"to close", "HTTP/1.1 200 OK\r\n\r\nall of it", true, "all of it", ""},
      // A counted length of 0 is an empty body (an empty download fails), whatever follows.
      {"zero length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\nNEXT", false, "", "NEXT"},
      {"length without a digit reads to close", "HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\nmore", true, "more",
       ""},
      {"empty", "HTTP/1.1 200 OK\r\n\r\n", false, "", ""},
  };
  for (const Case& c : cases) {
    NetTest::TempDir dir;
    // Pieces of 7 bytes make chunks and counted bodies arrive over several reads, so the reader
    // has to cope with short ones.
    auto* transport = new FakeTransport(c.reply, 7);
    HTTPConnection connection(transport);
    // The head must be read first, because it decides whether the body is chunked, counted or runs
    // to the close.
    ASSERT_TRUE(connection.ReadHeader()) << c.name;
    EXPECT_EQ(connection.ReadBody(dir.File("body").c_str()), c.ok) << c.name;
    // Checked for failed bodies too: bytes that arrived before the failure stay in the file.
    EXPECT_EQ(NetTest::ReadWholeFile(dir.File("body")), c.body) << c.name;
    EXPECT_EQ(transport->Rest(), c.left) << c.name;
    if (c.ok) {
      EXPECT_EQ(connection.GetBytesReceived(), c.body.size()) << c.name;
    }
  }
}

// A body that has arrived is taken in large blocks, not in small pieces: 200,000 bytes take
// four block reads (and the chunk framing its bytes), where 512-byte pieces took 391.
TEST(HTTPConnection, ABodyThatHasArrivedIsReadInLargeBlocks) {
  const std::string body = NetTest::Pattern(200000);
  struct Case {
    const char* name;
    std::string reply;
    // An upper limit, so larger blocks still pass. Four reads for 200,000 bytes need blocks of at
    // least 50,000 bytes.
    int mostReads;
  };
  const Case cases[] = {
      {"counted", "HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n" + body, 4},
      // The end of the stream takes one read more.
      {"to close", "HTTP/1.1 200 OK\r\n\r\n" + body, 5},
      // "30d40\r\n", the data's "\r\n", "0\r\n" and the empty trailer line: 14 bytes of framing, one read each.
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n30d40\r\n" + body + "\r\n0\r\n\r\n", 18},
  };
  for (const Case& c : cases) {
    NetTest::TempDir dir;
    // The default piece of 1,048,576 bytes is larger than the body, so only the size the reader
    // asks for limits a read.
    auto* transport = new FakeTransport(c.reply);
    HTTPConnection connection(transport);
    ASSERT_TRUE(connection.ReadHeader()) << c.name;
    // The head came through the same transport, so its reads are taken off the count.
    const int readsBefore = transport->reads;
    EXPECT_TRUE(connection.ReadBody(dir.File("body").c_str())) << c.name;
    EXPECT_LE(transport->reads - readsBefore, c.mostReads) << c.name;
    EXPECT_EQ(NetTest::ReadWholeFile(dir.File("body")), body) << c.name;
    EXPECT_EQ(connection.GetBytesReceived(), 200000u) << c.name;
  }
}

// Progress shows data as it lands, also inside one long chunk: with 1,000 bytes arriving at a
// time, a 3,000-byte chunk is seen at 1,000 and 2,000 bytes before it ends.
TEST(HTTPConnection, ProgressRisesWithinAChunk) {
  NetTest::TempDir dir;
  auto* transport = new ProgressTransport(
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nbb8\r\n" + NetTest::Pattern(3000) + "\r\n0\r\n\r\n",
      1000);
  HTTPConnection connection(transport);
  ASSERT_TRUE(connection.ReadHeader());
  // Attached only now, after the head, so the counts begin with the body.
  transport->connection = &connection;
  EXPECT_TRUE(connection.ReadBody(dir.File("body").c_str()));
  // The chunk size bb8 is 3000. The size line and the first data read see 0, the next two data
  // reads see 1000 and 2000, and the framing behind the chunk sees 3000. Counting only at the end
  // of a chunk would leave just 0 and 3000.
  EXPECT_EQ(transport->counts, (std::set<uint32_t>{0, 1000, 2000, 3000}));
}

// A chunked body ends well only at its zero chunk: a size line without a number, or data
// longer than its size, is broken framing and fails the body with the receive error.
TEST(HTTPConnection, BrokenChunkFramingFailsTheBody) {
  // The number must start the line and may not run into other characters, so " 5" and "5zz" fail
  // as well as "zz". In hexadecimal 100000000 is 4294967296, one more than 32 bits can hold.
  const char* badLines[] = {"zz", ";name=v", "-1", " 5", "5zz", "", "100000000"};
  for (const char* bad : badLines) {
    NetTest::TempDir dir;
    auto* transport = new FakeTransport(std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                                    "5\r\nhello\r\n") +
                                        bad + "\r\nworld\r\n0\r\n\r\n");
    HTTPConnection connection(transport);
    ASSERT_TRUE(connection.ReadHeader()) << bad;
    EXPECT_FALSE(connection.ReadBody(dir.File("body").c_str())) << bad;
    // The good chunk before the bad line stays in the file, and nothing behind the bad line is
    // added.
    EXPECT_EQ(NetTest::ReadWholeFile(dir.File("body")), "hello") << bad;
    EXPECT_EQ(transport->GetError(), NetTransport::kErrorReceive) << bad;
    EXPECT_TRUE(connection.GetCloseFlag()) << bad;
  }
  NetTest::TempDir dir;
  auto* transport =
      new FakeTransport("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcdef\r\n0\r\n\r\n");
  HTTPConnection longer(transport);
  ASSERT_TRUE(longer.ReadHeader());
  EXPECT_FALSE(longer.ReadBody(dir.File("body").c_str()));
  EXPECT_EQ(transport->GetError(), NetTransport::kErrorReceive);

  // A trailer is capped as a head is.
  std::string trailer;
  // 250 lines are well past the 200 a head may have, so the read fails although the trailer does
  // end and the data was complete.
  for (int i = 0; i < 250; ++i) trailer += "X-Trailer: t\r\n";
  auto* endless = new FakeTransport("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n" +
                                    trailer + "\r\n");
  HTTPConnection trailed(endless);
  ASSERT_TRUE(trailed.ReadHeader());
  EXPECT_FALSE(trailed.ReadBody(dir.File("body").c_str()));
  EXPECT_EQ(endless->GetError(), NetTransport::kErrorReceive);
  EXPECT_TRUE(trailed.GetCloseFlag());
}

TEST(HTTPConnection, IsAliveProbesWithEmptyLines) {
  auto* transport = new FakeTransport;
  HTTPConnection connection(transport);
  // The input is empty, so the probe counts as passed once its send succeeds, without any reply.
  EXPECT_TRUE(connection.IsAlive());
  EXPECT_EQ(transport->sent, "\r\n\r\n");
  transport->failSends = true;
  // A failed probe also sets the close flag, so the connection is marked as not to be used again.
  EXPECT_FALSE(connection.IsAlive());
  EXPECT_TRUE(connection.GetCloseFlag());
}

// Against the HTTP server of tests/servers.
class HTTPServerTest : public testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so tests do not see one another's
  // downloads. Within a test the same file name is used again and must be replaced, not appended
  // to.
  NetTest::TempDir dir;
};

TEST_F(HTTPServerTest, OneConnectionCarriesSeveralReplies) {
  NetTest::TestServer server("http_server.py", {});
  ASSERT_TRUE(server.Running());
  HTTPConnection connection(new TCPTransport("127.0.0.1", server.Port()));
  connection.SetHost("127.0.0.1");
  struct Step {
    const char* target;
    size_t size;
  };
  // The sizes run from large to a single byte, so leftovers of an earlier, longer download would
  // show up in the comparison. Counted and chunked replies alternate on the one connection.
  const Step steps[] = {{"/counted?n=70000", 70000}, {"/chunked?n=3000000", 3000000}, {"/counted?n=1", 1}};
  for (const Step& s : steps) {
    ASSERT_TRUE(connection.RequestGET("http", "%s", s.target)) << s.target;
    ASSERT_TRUE(connection.ReadHeader()) << s.target;
    ASSERT_TRUE(connection.ReadBody(dir.File("b").c_str())) << s.target;
    EXPECT_EQ(NetTest::ReadWholeFile(dir.File("b")), NetTest::Pattern(s.size)) << s.target;
    // The probe's empty lines go out between two exchanges, so the next request also shows that
    // they did not disturb the server.
    EXPECT_TRUE(connection.IsAlive());
  }
  ASSERT_TRUE(connection.RequestGET(nullptr, "/cookie?sid=42"));
  ASSERT_TRUE(connection.ReadHeader());
  ASSERT_EQ(connection.GetCookieCount(), 1);
  EXPECT_STREQ(connection.GetCookieValue(0), "42");
}

TEST_F(HTTPServerTest, BodiesThatEndWithTheConnection) {
  NetTest::TestServer server("http_server.py", {});
  ASSERT_TRUE(server.Running());
  struct Case {
    const char* target;
    bool ok;
    size_t size;
  };
  // The second case delivers only half of the announced bytes: the result is false, yet the 50,000
  // that came are kept. A body without any bytes fails as well.
  const Case cases[] = {
      {"/close?n=5000", true, 5000},
      {"/cut?n=100000", false, 50000},
      {"/empty", false, 0},
  };
  for (const Case& c : cases) {
    // These bodies end with the connection, so each case needs one of its own.
    HTTPConnection connection(new TCPTransport("127.0.0.1", server.Port()));
    connection.SetHost("127.0.0.1");
    ASSERT_TRUE(connection.RequestGET(nullptr, "%s", c.target));
    ASSERT_TRUE(connection.ReadHeader()) << c.target;
    EXPECT_EQ(connection.ReadBody(dir.File("b").c_str()), c.ok) << c.target;
    EXPECT_EQ(NetTest::ReadWholeFile(dir.File("b")), NetTest::Pattern(c.size)) << c.target;
  }
}

TEST_F(HTTPServerTest, HttpsDownload) {
  const NetTest::Certificates& certs = NetTest::GetCertificates();
  ASSERT_FALSE(certs.caFile.empty());
  NetworkSettings settings;
  settings.caFile = certs.caFile;
  // The settings must name the test authority before the transport below is created, since that is
  // where its error state is first checked.
  SetNetworkSettings(settings);
  NetTest::TestServer server("http_server.py", {"--cert", certs.localCert, "--key", certs.localKey});
  ASSERT_TRUE(server.Running());
  HTTPConnection connection(new SSLTransport("localhost", server.Port()));
  ASSERT_EQ(connection.GetTransport()->GetError(), 0);
  connection.SetHost("localhost");
  for (const char* target : {"/counted?n=100000", "/chunked?n=20000"}) {
    ASSERT_TRUE(connection.RequestGET("https", "%s", target));
    ASSERT_TRUE(connection.ReadHeader());
    ASSERT_TRUE(connection.ReadBody(dir.File("b").c_str()));
    // A chunked reply has no content length and reports 0, which tells the two targets apart:
    // 100,000 bytes for the counted one and 20,000 for the chunked one.
    EXPECT_EQ(connection.GetBytesReceived(), connection.GetContentLength() ? 100000u : 20000u);
  }
  // The settings outlive this test, so the defaults are put back for the tests that run after it.
  SetNetworkSettings(NetworkSettings());
}

// "Content-Length: 0" on a kept connection: the body is empty at once, and the connection
// carries the next request (a short time-out makes a wait for the close fail fast).
TEST_F(HTTPServerTest, AZeroLengthBodyLeavesTheKeptConnectionReady) {
  NetworkSettings settings;
  settings.ioTimeoutSeconds = 2;
  SetNetworkSettings(settings);
  NetTest::TestServer server("http_server.py", {});
  ASSERT_TRUE(server.Running());
  HTTPConnection connection(new TCPTransport("127.0.0.1", server.Port()));
  connection.SetHost("127.0.0.1");
  ASSERT_TRUE(connection.RequestGET(nullptr, "/zero"));
  ASSERT_TRUE(connection.ReadHeader());
  // A length of 0 and a missing length both read as 0 from GetContentLength; this call tells them
  // apart, and with it an empty body from one that runs to the close.
  EXPECT_TRUE(connection.HasContentLength());
  // False here means only that nothing was downloaded. The transport must still be without an
  // error, or the connection could not go on to the next request.
  EXPECT_FALSE(connection.ReadBody(dir.File("b").c_str()));
  EXPECT_EQ(NetTest::ReadWholeFile(dir.File("b")), "");
  EXPECT_EQ(connection.GetTransport()->GetError(), NetTransport::kErrorNone);
  EXPECT_TRUE(connection.IsAlive());
  ASSERT_TRUE(connection.RequestGET(nullptr, "/counted?n=5"));
  ASSERT_TRUE(connection.ReadHeader());
  ASSERT_TRUE(connection.ReadBody(dir.File("b").c_str()));
  // Five exact bytes show that the second reply was read from its very start, with nothing left
  // over from the first.
  EXPECT_EQ(NetTest::ReadWholeFile(dir.File("b")), NetTest::Pattern(5));
  SetNetworkSettings(NetworkSettings());
}

// Peers that never end what they send: the caps end the read, not a time-out.
TEST_F(HTTPServerTest, HostilePeersAreCutOffByTheCaps) {
  NetTest::TestServer endless("hostile_server.py", {"--mode", "endless-head"});
  ASSERT_TRUE(endless.Running());
  HTTPConnection connection(new TCPTransport("127.0.0.1", endless.Port()));
  connection.SetHost("127.0.0.1");
  ASSERT_TRUE(connection.RequestGET(nullptr, "/x"));
  // The result alone could also come from a lost connection with no data, so the status class, the
  // receive error and the close flag are checked too.
  EXPECT_FALSE(connection.ReadHeader());
  EXPECT_EQ(connection.GetStatusClass(), HTTPConnection::kStatusError);
  EXPECT_EQ(connection.GetTransport()->GetError(), NetTransport::kErrorReceive);
  EXPECT_TRUE(connection.GetCloseFlag());

  NetTest::TestServer badChunk("hostile_server.py", {"--mode", "bad-chunk"});
  ASSERT_TRUE(badChunk.Running());
  HTTPConnection chunked(new TCPTransport("127.0.0.1", badChunk.Port()));
  chunked.SetHost("127.0.0.1");
  ASSERT_TRUE(chunked.RequestGET(nullptr, "/x"));
  // The head of this reply is in order, so the failure has to come from the chunk framing, after a
  // first chunk whose bytes are kept.
  ASSERT_TRUE(chunked.ReadHeader());
  EXPECT_FALSE(chunked.ReadBody(dir.File("b").c_str()));
  EXPECT_EQ(NetTest::ReadWholeFile(dir.File("b")), "hello");
  EXPECT_EQ(chunked.GetTransport()->GetError(), NetTransport::kErrorReceive);
}
