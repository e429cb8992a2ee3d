// One running instance: later starts hand their arguments to the first, with real processes
// (a small probe program plays the program's starts).
#include "GantrelTestEnv.h"
#include "Wait.h"
#include "app/SingleInstance.h"

#include "platform/Sync.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <deque>
#include <thread>

extern char** environ;

using gantrel_test::GantrelEnv;
using gantrel_test::ReadFile;
namespace fs = std::filesystem;

namespace {

// Polls until `done` holds; a guard bounds the wait (a hang fails instead of blocking the run).
template <typename F>
bool Eventually(F done) {
  return testsupport::WaitUntil(done, testsupport::kPatience, std::chrono::milliseconds(10));
}

std::vector<std::string> Lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::stringstream in(ReadFile(file));
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

class GantrelSingleInstance : public GantrelEnv {
 protected:
  struct Probe {
    pid_t pid = -1;
    fs::path record, errors;
  };

  // The probes still running are asked to end, as a program is, and end cleanly.
  void TearDown() override {
    for (Probe& p : probes_) End(p);
    GantrelEnv::TearDown();
  }

  Probe& Start(const std::string& mode, const std::string& arguments, uint32_t waitMs = 5000) {
    Probe p;
    const std::string n = std::to_string(probes_.size());
    p.record = root_ / ("probe" + n + ".txt");
    p.errors = root_ / ("probe" + n + ".err");
    std::vector<std::string> argv = {GANTREL_INSTANCE_PROBE, p.record.string(),
                                     std::to_string(waitMs), mode, arguments};
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, p.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    EXPECT_EQ(posix_spawn(&p.pid, GANTREL_INSTANCE_PROBE, &actions, nullptr, args.data(), environ),
              0);
    posix_spawn_file_actions_destroy(&actions);
    probes_.push_back(p);
    return probes_.back();
  }

  static bool Has(const Probe& p, const std::string& line) {
    const std::vector<std::string> lines = Lines(p.record);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  static std::vector<std::string> Received(const Probe& p) {
    std::vector<std::string> got;
    for (const std::string& line : Lines(p.record))
      if (line.rfind("got:", 0) == 0) got.push_back(line.substr(4));
    return got;
  }
  // Waits for a later start to end; true when it ended by itself with status 0.
  static bool Ended(Probe& p) {
    int status = 0;
    const bool ended = Eventually([&] { return ::waitpid(p.pid, &status, WNOHANG) == p.pid; });
    if (ended) p.pid = -1;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  static void End(Probe& p) {
    if (p.pid <= 0) return;
    ::kill(p.pid, SIGTERM);
    int status = 0;
    const bool ended = Eventually([&] { return ::waitpid(p.pid, &status, WNOHANG) == p.pid; });
    if (!ended) {
      ADD_FAILURE() << "a probe did not end when asked";
      Kill(p);
      return;
    }
    p.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "probe status " << status;
  }
  static void Kill(Probe& p) {
    if (p.pid <= 0) return;
    ::kill(p.pid, SIGKILL);
    ::waitpid(p.pid, nullptr, 0);
    p.pid = -1;
  }
  Probe& StartFirst(const std::string& mode = "now") {
    Probe& first = Start(mode, "");
    EXPECT_TRUE(Eventually([&] { return Has(first, mode == "now" ? "listening" : "first"); }));
    EXPECT_TRUE(Has(first, "first"));
    return first;
  }

  std::deque<Probe> probes_;  // references stay valid as probes are added
};

TEST_F(GantrelSingleInstance, FirstHoldsTheMutexAndLaterStartsHandOver) {
  Probe& first = StartFirst();
  // The name is taken: opening it reports that it exists.
  bool existed = false;
  platform::Handle mutex = platform::CreateNamedMutex(gantrel::kSingleInstanceName, false, &existed);
  ASSERT_NE(mutex, nullptr);
  EXPECT_TRUE(existed);
  platform::CloseHandle(mutex);

  Probe& second = Start("now", "/tmp/a.cdp2");
  EXPECT_TRUE(Ended(second));
  EXPECT_EQ(Lines(second.record), std::vector<std::string>{"second"});
  EXPECT_EQ(Received(first), std::vector<std::string>{"/tmp/a.cdp2"});

  // 259 bytes cross whole; 260 are refused with one line on standard error.
  const std::string fits(259, 'k');
  Probe& third = Start("now", fits);
  EXPECT_TRUE(Ended(third));
  EXPECT_EQ(Received(first), (std::vector<std::string>{"/tmp/a.cdp2", fits}));
  Probe& fourth = Start("now", std::string(260, 'k'));
  EXPECT_TRUE(Ended(fourth));
  EXPECT_EQ(Lines(fourth.record), std::vector<std::string>{"second"});
  EXPECT_EQ(Lines(fourth.errors).size(), 1u);
  EXPECT_EQ(Received(first).size(), 2u);
}

TEST_F(GantrelSingleInstance, LaterStartWaitsUntilTheFirstListens) {
  Probe& first = StartFirst("late:600");
  Probe& second = Start("now", "view big");
  EXPECT_TRUE(Ended(second));
  EXPECT_TRUE(Has(first, "listening"));
  EXPECT_EQ(Received(first), std::vector<std::string>{"view big"});
}

TEST_F(GantrelSingleInstance, HungHandOverMakesOthersGiveUpAndAKilledHolderIsNoFirst) {
  const fs::path gate = root_ / "gate";
  std::ofstream(gate) << "closed";
  Probe& first = StartFirst("gate:" + gate.string());
  Probe& second = Start("now", "two");
  ASSERT_TRUE(Eventually([&] { return Received(first).size() == 1; }));

  // The second holds the mutex while it waits for the answer: a third gives up.
  Probe& third = Start("now", "three", 300);
  EXPECT_TRUE(Ended(third));
  EXPECT_EQ(Lines(third.record), std::vector<std::string>{"second"});

  // The second dies holding the mutex; the next start still hands over to the first.
  Kill(second);
  fs::remove(gate);
  Probe& fourth = Start("now", "four");
  EXPECT_TRUE(Ended(fourth));
  EXPECT_EQ(Lines(fourth.record), std::vector<std::string>{"second"});
  EXPECT_EQ(Received(first), (std::vector<std::string>{"two", "four"}));
}

TEST_F(GantrelSingleInstance, KilledFirstLeavesTheNextStartFirst) {
  Probe& first = StartFirst();
  Kill(first);
  Probe& next = StartFirst();
  Probe& later = Start("now", "x");
  EXPECT_TRUE(Ended(later));
  EXPECT_EQ(Received(next), std::vector<std::string>{"x"});
}

}  // namespace
