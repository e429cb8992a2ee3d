#include "brov/base/KernelExit.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

int gPipe = -1;

template <char C>
void Report() {
  char c = C;
  if (write(gPipe, &c, 1) != 1) _exit(9);
}

// Registered first, so it runs after the others: the child ends there. A child forked while other
// threads of the test program run holds memory only those threads reach, which the exit's leak
// check would take for leaks.
void EndChild() { _exit(0); }

TEST(BrovKernelExit, RunsLastToFirstAtExit) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    gPipe = fds[1];
    Brov::AtKernelExit(&EndChild);
    Brov::AtKernelExit(&Report<'1'>);
    Brov::AtKernelExit(&Report<'2'>);
    Brov::AtKernelExit(&Report<'3'>);
    std::exit(0);
  }
  close(fds[1]);
  std::string order;
  char c;
  while (read(fds[0], &c, 1) == 1) order += c;
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(order, "321");
}

void Nothing() {}

TEST(BrovKernelExitDeathTest, The1025thEntryEndsTheProcess) {
  EXPECT_DEATH(
      {
        for (int i = 0; i < 1025; ++i) Brov::AtKernelExit(&Nothing);
      },
      "too many kernel exit handlers");
}

}  // namespace
