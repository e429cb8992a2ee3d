#include "platform/Process.h"
#include "platform/DesktopOpener.h"
#include "Wait.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Polls until the child has been reaped (EndChildProcess then refuses it); a guard bounds it.
bool Reaped(int pid) {
  return testsupport::WaitUntil([pid] { return !platform::EndChildProcess(pid); }, testsupport::kPatience,
                                std::chrono::milliseconds(10));
}

TEST(Process, ChildrenAreEndedOnlyWhileTheyAreOurs) {
  const int sleeper = platform::StartChildProcess("/bin/sleep", {"sleep", "30"});
  ASSERT_GT(sleeper, 0);
  EXPECT_TRUE(platform::EndChildProcess(sleeper));
  EXPECT_TRUE(Reaped(sleeper));
  EXPECT_FALSE(platform::EndChildProcess(sleeper));

  // A child that ends by itself is reaped; no zombie stays behind.
  const int quick = platform::StartChildProcess("/bin/true", {});
  ASSERT_GT(quick, 0);
  EXPECT_TRUE(Reaped(quick));
  EXPECT_NE(::kill(quick, 0), 0);

  EXPECT_EQ(platform::StartChildProcess("/no/such/program", {}), -1);
  EXPECT_EQ(platform::StartChildProcess("", {}), -1);
  EXPECT_FALSE(platform::EndChildProcess(-1));
  EXPECT_FALSE(platform::EndChildProcess(0));
}

// The program may end after a reaper took its child off the list with nobody asking the list
// since, or while a reaper still waits: its exit never tears down the list a reaper touches. Run
// in a process of its own, whose exit the thread sanitizer checks (a report turns its status).
TEST(Process, TheProgramsExitLeavesTheReapersListAlone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const int quick = platform::StartChildProcess("/bin/true", {});
        // Reaped without a word to the list: the process is gone once kill finds nothing.
        testsupport::WaitUntil([quick] { return ::kill(quick, 0) != 0; }, testsupport::kPatience,
                               std::chrono::milliseconds(5));
        std::exit(quick > 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Process, RunsInTheWorkingFolderGiven) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("process-folder-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "inner");
  // A relative program path is found below the working folder.
  std::ofstream(folder / "inner/where.sh") << "#!/bin/sh\npwd > where.txt\nexit 7\n";
  fs::permissions(folder / "inner/where.sh", fs::perms::owner_all);
  EXPECT_EQ(platform::StartProcess("inner/where.sh", {"where.sh"}, true, folder.c_str()), 7);
  std::ifstream in(folder / "where.txt");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, folder.string());
  EXPECT_EQ(platform::StartProcess("/bin/true", {}, true, (folder / "missing").c_str()), -1);
  fs::remove_all(folder);
}

TEST(Process, WaitedChildRunsInItsFolderUntilItEnds) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("process-child-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  // The child blocks on the pipe until the test writes to it.
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  const int pid = platform::StartChildProcess("/bin/sh", {"sh", "-c", "read x < fifo; pwd > here.txt"},
                                              folder.c_str());
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(platform::ChildRunning(pid));
  std::ofstream(folder / "fifo") << "go\n";
  testsupport::WaitUntil([pid] { return !platform::ChildRunning(pid); }, testsupport::kPatience,
                         std::chrono::milliseconds(10));
  EXPECT_FALSE(platform::ChildRunning(pid));
  std::ifstream here(folder / "here.txt");
  std::string line;
  std::getline(here, line);
  EXPECT_EQ(line, folder.string());
  EXPECT_FALSE(platform::ChildRunning(-1));
  fs::remove_all(folder);
}

TEST(Process, DesktopOpenerGetsTheTargetAsOneArgument) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("process-opener-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path out = folder / "args.txt";
  // The opener stand-in writes each argument on a line of its own.
  const std::string target = "a b\"; rm -rf x; \"c";
  ASSERT_TRUE(platform::OpenWithDesktop(
      {"/bin/sh", "-c", "printf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"", out.string()}, target));
  testsupport::WaitUntil([&] { return fs::exists(out); }, testsupport::kPatience, std::chrono::milliseconds(10));
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, target);
  EXPECT_FALSE(std::getline(in, line));
  EXPECT_FALSE(platform::OpenWithDesktop({}, "x"));
  EXPECT_FALSE(platform::OpenWithDesktop({"/bin/true"}, ""));
  EXPECT_FALSE(platform::OpenWithDesktop({"/no/such/opener"}, "x"));
  fs::remove_all(folder);
}

}  // namespace
