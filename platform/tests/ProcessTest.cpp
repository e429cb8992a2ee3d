#include "platform/Process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Polls until the child has been reaped (EndChildProcess then refuses it), at most 20 s.
bool Reaped(int pid) {
  for (int i = 0; i < 2000; ++i) {
    if (!platform::EndChildProcess(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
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

}  // namespace
