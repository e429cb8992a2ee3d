// The line layer: command lines that refuse line breaks, reading lines of every ending, and
// aborting from another thread.
#include "NetConnection.h"

#include <string>
#include <thread>
#include <vector>

#include "FakeTransport.h"
#include "gtest/gtest.h"

using NetTest::FakeTransport;

// Each case gets its own connection, and the transport is read only while that connection lives;
// the test never deletes it.
TEST(NetConnection, SendPassesOneCommandAndRefusesLineBreaksInside) {
  struct Case {
    const char* argument;
    bool accepted;
  };
  const Case cases[] = {
      {"file.txt", true},
      {"", true},
      {"a\r\nDELE x", false},
      {"a\nb", false},
      {"a\rb", false},
      {"trailing\r", false},
  };
  for (const Case& c : cases) {
    auto* transport = new FakeTransport;
    NetConnection connection(transport);
    EXPECT_EQ(connection.Send("size %s\r\n", c.argument), c.accepted) << c.argument;
    // A refused command must send nothing at all: for "a\r\nDELE x" not even "size a" may go out.
    // The line end closing the format itself is allowed, so "file.txt" arrives as "size
    // file.txt\r\n".
    EXPECT_EQ(transport->sent, c.accepted ? std::string("size ") + c.argument + "\r\n" : "") << c.argument;
  }
  auto* transport = new FakeTransport;
  NetConnection connection(transport);
  EXPECT_TRUE(connection.Send("\r\n"));
  EXPECT_EQ(transport->sent, "\r\n");
  transport->failSends = true;
  EXPECT_FALSE(connection.Send("quit\r\n"));
  NetConnection unattached;
  EXPECT_FALSE(unattached.Send("quit\r\n"));
}

TEST(NetConnection, ReadLineHandlesEveryLineEnd) {
  struct Case {
    std::string input;
    std::vector<std::pair<bool, std::string>> reads;
  };
  const std::string longLine(600, 'x');
  // A false read with an empty line means either a blank line or the end of the input: after the
  // blank line in "a\r\n\r\nb\r\n" the next read still gives "b". Of 600 characters the 512-byte
  // buffer takes 511 and the terminator; the other 89 are dropped, so the next read starts at
  // "next".
  const Case cases[] = {
      {"a\r\nb\r\n", {{true, "a"}, {true, "b"}, {false, ""}}},
      {"a\n\rb\n\r", {{true, "a"}, {true, "b"}, {false, ""}}},
      {"a\nb\n", {{true, "a"}, {true, "b"}, {false, ""}}},
      {"\r\n\r\n", {{false, ""}, {false, ""}}},
      {"a\r\n\r\nb\r\n", {{true, "a"}, {false, ""}, {true, "b"}}},
      {longLine + "\r\nnext\r\n", {{true, std::string(511, 'x')}, {true, "next"}}},
      {"partial", {{true, "partial"}, {false, ""}}},
      {"", {{false, ""}}},
  };
  for (const Case& c : cases) {
    NetConnection connection(new FakeTransport(c.input));
    for (size_t i = 0; i < c.reads.size(); ++i) {
      // The buffer starts uninitialized, so ReadLine has to terminate it even when it returns
      // false.
      char line[512];
      EXPECT_EQ(connection.ReadLine(line, sizeof line), c.reads[i].first) << "read " << i << " of " << c.input;
      EXPECT_EQ(std::string(line), c.reads[i].second) << "read " << i;
    }
  }
}

TEST(NetConnection, ReadLineFailsALineBeyondItsLimit) {
  // Unlike the merely cut line of 600 characters, this one passes kMaxLineLength and counts as a
  // receive error.
  auto* transport = new FakeTransport(std::string(NetConnection::kMaxLineLength + 10, 'y') + "\r\n");
  NetConnection connection(transport);
  char line[512];
  EXPECT_FALSE(connection.ReadLine(line, sizeof line));
  EXPECT_EQ(transport->GetError(), NetTransport::kErrorReceive);
}

TEST(NetConnection, AbortClosesTheTransportAndReadsEnd) {
  auto* transport = new FakeTransport("line\r\n");
  NetConnection connection(transport);
  // Joining first means the abort has finished before the checks, so the unread "line" must no
  // longer be delivered.
  std::thread([&] { connection.Abort(); }).join();
  EXPECT_EQ(transport->GetError(), NetTransport::kErrorClosed);
  char line[512];
  EXPECT_FALSE(connection.ReadLine(line, sizeof line));
}
