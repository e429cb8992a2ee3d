/*
 * Checks that processes using the same name share one memory block. The fixture sets an IPC
 * namespace built from the process id before the fork, so the child inherits it. The child writes
 * a string, and the parent reads it through its own attachment once the child has ended.
 */
#include "brov/base/SharedMemory.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

class BrovSharedMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    space_ = "brovshm-" + std::to_string(getpid());
    setenv("ZAL_IPC_NAMESPACE", space_.c_str(), 1);
  }
  void TearDown() override {
    char dir[512];
    ASSERT_TRUE(platform::IpcFolder(dir, sizeof dir));
    // rmdir succeeds only on an empty folder, so every block must be gone by now, including
    // `other`, which the test leaves to its destructor.
    EXPECT_EQ(rmdir(dir), 0) << "something was left in " << dir;
    unsetenv("ZAL_IPC_NAMESPACE");
  }
  std::string space_;
};

TEST_F(BrovSharedMemory, ProcessesShareTheBlockByName) {
  std::string name = "Lock/-ipc";
  Brov::SharedMemory parent(name.c_str(), 16);
  name = "changed";  // the object keeps its own copy of the name
  EXPECT_TRUE(parent.ProcessDetach());
  EXPECT_EQ(parent.Data(), nullptr);
  ASSERT_TRUE(parent.ProcessAttach());
  ASSERT_NE(parent.Data(), nullptr);
  pid_t child = fork();
  if (child == 0) {
    Brov::SharedMemory mine("Lock/-ipc", 16);
    int code = mine.ProcessAttach() ? 0 : 2;
    if (code == 0) std::strcpy(static_cast<char*>(mine.Data()), "child");
    code = mine.ProcessDetach() ? code : 3;
    // _exit runs no destructors, which is why `mine` is detached by hand first.
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_STREQ(static_cast<char*>(parent.Data()), "child");
  // Differs from the first name only in '_' for '/'. If both led to the same block, the first byte
  // would be 'c', not 0.
  Brov::SharedMemory other("Lock_-ipc", 16);
  ASSERT_TRUE(other.ProcessAttach());
  EXPECT_EQ(static_cast<char*>(other.Data())[0], 0);
  EXPECT_TRUE(parent.ProcessDetach());
}

}  // namespace
