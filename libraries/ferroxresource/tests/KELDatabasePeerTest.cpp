// Two processes on one database root: this test and peers started from the program built with
// the tests, each running the real lock, idle step and writer. The test itself never opens the
// database, so it starts no thread before forking.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "DatabaseTestSupport.h"
#include "Wait.h"
#include "TestSeed.h"
#include "brov/base/Sanitizers.h"

namespace {

using namespace DatabaseTest;
using ResourceTest::TempRoot;

// A peer process driven over its standard input and output.
class Peer {
 public:
  Peer() {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      char* const argv[] = {const_cast<char*>(FERROX_DB_PEER), nullptr};
      ::execv(argv[0], argv);
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    pid_ = pid;
    in_ = in[1];
    out_ = out[0];
  }
  // A peer still running is asked to end: its input ends, it closes the database and exits as a
  // program does, its exit checks (the leak check) included. One that does not is killed.
  ~Peer() {
    if (in_ >= 0) ::close(in_);
    if (pid_ > 0) {
      int status = 0;
      const bool ended = testsupport::WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; },
                                                testsupport::kPatience, std::chrono::milliseconds(5));
      if (!ended) {
        ADD_FAILURE() << "a database peer did not end when its input did";
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "peer status " << status << "\n" << output_;
      }
    }
    if (out_ >= 0) ::close(out_);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  void Send(const std::string& line) {
    const std::string text = line + "\n";
    EXPECT_EQ(::write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // The next reply ("> " dropped); other lines are kept in Output(). Empty after 60 s or at
  // the end of the output.
  std::string Reply() {
    for (;;) {
      const size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        if (line.rfind("> ", 0) == 0) return line.substr(2);
        output_ += line + "\n";
        continue;
      }
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 60000) <= 0) return "";
      char chunk[4096];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  std::string Ask(const std::string& line) {
    Send(line);
    return Reply();
  }
  // Kills the peer and waits for it.
  void Kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // The replies still in the pipe once the peer is gone.
  std::vector<std::string> Drain() {
    std::vector<std::string> replies;
    for (std::string reply = Reply(); !reply.empty(); reply = Reply()) replies.push_back(reply);
    return replies;
  }
  const std::string& Output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
  std::string output_;
};

bool Holds(const std::string& dump, const char* kuid) { return dump.find(kuid) != std::string::npos; }

int Field(const std::string& dump, const char* name) {
  std::istringstream in(dump);
  std::string word;
  while (in >> word)
    if (word == name && in >> word) return std::stoi(word);
  return -1;
}

// Idle steps until the peer sees that another process waits for the lock.
// The other peer's request shows once that process has run; on a loaded machine (sanitized
// builds, parallel tests) that can take seconds, so the wait is bounded by time, not steps,
// and only as a guard against a hang.
bool IdleUntilRequested(Peer& peer, bool orHandedOver = false) {
  bool seen = false;
  bool gone = false;
  testsupport::WaitUntil(
      [&] {
        const std::string reply = peer.Ask("idle");
        seen = reply.find("requested=1") != std::string::npos ||
               (orHandedOver && reply.find("locked=0") != std::string::npos);
        gone = reply.empty();
        return seen || gone;
      },
      testsupport::kPatience, std::chrono::milliseconds(2));
  return seen;
}

// The peer tests start and kill whole processes; two of them running at once (parallel test
// runs start each test in a process of its own) disturb each other's timing, so they take
// turns through a lock file of the build tree.
struct DatabasePeerTest : ::testing::Test {
  TempRoot root;
  int turn = -1;
  void SetUp() override {
    const std::string lock = std::string(BROV_TEST_BINARY_DIR) + "/database-peer-tests.lock";
    turn = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (turn >= 0) ::flock(turn, LOCK_EX);
    UseOwnIPCNamespace("peers");
  }
  void TearDown() override {
    RemoveIPCNamespaces();
    if (turn >= 0) ::close(turn);
  }
};

TEST_F(DatabasePeerTest, TheLockPassesThroughTheIdleStepAndChangesAreSeen) {
  WriteIndexFile(root / "assets.tdx", {KUID(1, 1, 0)});
  Peer a;
  ASSERT_EQ(a.Ask("open " + root.path), "ok");
  ASSERT_EQ(a.Ask("loaded"), "ok");
  ASSERT_EQ(a.Ask("change 2 1"), "ok");

  Peer b;
  ASSERT_EQ(b.Ask("open " + root.path), "ok");  // its loader now waits for the lock
  ASSERT_TRUE(IdleUntilRequested(a));            // that step starts the writer at once
  ASSERT_EQ(a.Ask("wait"), "ok");
  std::vector<KUID> disk;
  ASSERT_TRUE(ReadIndexFile(root / "assets.tdx", disk));
  EXPECT_EQ(disk.size(), 2u);
  EXPECT_NE(a.Ask("idle").find("locked=0"), std::string::npos);  // handed over

  const std::string first = b.Ask("dump");
  EXPECT_TRUE(Holds(first, "<kuid:2:1>")) << first;
  EXPECT_EQ(Field(first, "records"), 2);

  // B's own write does not make B read the index again.
  ASSERT_EQ(b.Ask("change 3 1"), "ok");
  ASSERT_EQ(b.Ask("advance 11"), "ok");
  ASSERT_EQ(b.Ask("idle"), "ok requested=0 locked=1");
  ASSERT_EQ(b.Ask("idle"), "ok requested=0 locked=1");  // this one starts the writer
  ASSERT_EQ(b.Ask("wait"), "ok");
  const std::string second = b.Ask("dump");
  EXPECT_EQ(Field(second, "clears"), Field(first, "clears")) << second;
  EXPECT_NE(second.find(" saved "), std::string::npos) << second;

  // A asks; B hands the lock over; A reads B's change. B's idle step may see the request and
  // hand the lock over in the same step, so the wait ends at whichever answer comes first.
  a.Send("dump");
  ASSERT_TRUE(IdleUntilRequested(b, /*orHandedOver=*/true));
  EXPECT_NE(b.Ask("idle").find("locked=0"), std::string::npos);
  const std::string seen = a.Reply();
  EXPECT_TRUE(Holds(seen, "<kuid:3:1>")) << seen;
  EXPECT_EQ(Field(seen, "records"), 3);
  EXPECT_EQ(a.Ask("exit"), "ok");
  EXPECT_EQ(b.Ask("exit"), "ok");
}

TEST_F(DatabasePeerTest, KillsAtAnyMomentLeaveALoadableGeneration) {
  constexpr int kRecords = 20000;
#if BROV_ADDRESS_SANITIZER || BROV_THREAD_SANITIZER
  // Sanitized peers write several times slower (under the thread sanitizer a run of 32 rounds
  // takes over a minute alone, near the time limit when tests share two cores); half the
  // kills still land in every phase.
  constexpr int kRounds = 16;
#else
  constexpr int kRounds = 32;
#endif
  std::vector<KUID> start;
  for (int i = 0; i < kRecords; ++i) start.emplace_back(8, i, 0);
  WriteIndexFile(root / "assets.tdx", start);
  // ZAL_PEER_SEED=<n> replays a run printed before.
  const unsigned seed = testsupport::TestSeed("ZAL_PEER_SEED", "crash test");
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  int written = kRecords;  // records of the last generation known to be on disk
  int killedInsideWrite = 0, killedBeforeWrite = 0, killedAfterRename = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Peer peer;
    ASSERT_EQ(peer.Ask("open " + root.path), "ok");
    ASSERT_EQ(peer.Ask("loaded"), "ok");
    const std::string dump = peer.Ask("dump");
    const int loaded = Field(dump, "records");
    // The last generation written, or the one in flight when the peer was killed.
    ASSERT_TRUE(loaded == written || loaded == written + 1) << dump << " expected " << written;
    written = loaded;
    peer.Send("generations " + std::to_string(round * 1000));
    // Kill after a random number of complete generations, at a random moment of the next.
    const int generations = static_cast<int>(random() % 3);
    for (int g = 0; g < generations; ++g) {
      const std::string reply = peer.Reply();
      ASSERT_EQ(reply.rfind("written ", 0), 0u) << reply;
      written = std::stoi(reply.substr(8));
    }
    // Every third round aims inside a write: the kill follows the sight of the cache copy being
    // written. The others pause: short pauses land around the rename and the counter bump just
    // reported, long ones anywhere in the next generation.
    if (round % 3 == 1)
      testsupport::WaitUntil([&] { return Exists(root / "cache/assets.tdx"); }, std::chrono::seconds(20),
                             std::chrono::milliseconds(0));
    else
      ::usleep(static_cast<useconds_t>(random() % 2 ? random() % 3000 : random() % 40000));
    peer.Kill();
    for (const std::string& reply : peer.Drain())
      if (reply.rfind("written ", 0) == 0) written = std::stoi(reply.substr(8));
    // Where the kill landed, as the files show it.
    if (Exists(root / "cache/assets.tdx"))
      ++killedInsideWrite;  // writing the cache copy, or before its rename
    else if (!Exists(root / "assets.tdx"))
      ++killedBeforeWrite;  // the change moved the index file aside
    else
      ++killedAfterRename;
  }
  std::printf("kills: %d before a write, %d inside one, %d after a rename\n", killedBeforeWrite, killedInsideWrite,
              killedAfterRename);
  // Of the rounds aimed inside a write, some must have landed there.
  EXPECT_GE(killedInsideWrite, 1);
  Peer last;
  ASSERT_EQ(last.Ask("open " + root.path), "ok");
  ASSERT_EQ(last.Ask("loaded"), "ok");
  const int loaded = Field(last.Ask("dump"), "records");
  EXPECT_TRUE(loaded == written || loaded == written + 1) << loaded << " expected " << written;
  EXPECT_EQ(last.Ask("exit"), "ok");
}

}  // namespace
