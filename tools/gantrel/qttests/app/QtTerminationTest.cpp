// The session's end signals: each becomes one close on the user-interface thread, one that
// comes before there is anything to close waits for it, and the former handlers come back.
#include "QtTestSupport.h"
#include "app/TerminationSignals.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using gantrel::qt::TerminationSignals;
using gantrel_qt_test::PumpUntil;

int gFormerCalls = 0;
void FormerHandler(int) { ++gFormerCalls; }

TEST(GantrelQtTermination, EachEndSignalClosesOnTheEventLoopAndTheFormerHandlersReturn) {
  struct sigaction former {}, saved[3];
  former.sa_handler = FormerHandler;
  sigemptyset(&former.sa_mask);
  const int signals[] = {SIGTERM, SIGHUP, SIGINT};
  for (int i = 0; i < 3; ++i) ::sigaction(signals[i], &former, &saved[i]);
  {
    int closes = 0;
    bool frame = false;
    TerminationSignals termination([&] {
      ++closes;
      return frame;
    });
    // Still starting: nothing to close, so the request waits for the frame.
    ::raise(SIGTERM);
    EXPECT_EQ(closes, 0);  // the handler itself closes nothing
    ASSERT_TRUE(PumpUntil([&] { return closes == 1; }));
    EXPECT_TRUE(termination.Pending());
    frame = true;
    EXPECT_TRUE(termination.ClosePending());
    EXPECT_FALSE(termination.Pending());
    EXPECT_EQ(closes, 2);
    for (const int signal : signals) {
      ::raise(signal);
      EXPECT_TRUE(PumpUntil([&] { return closes == 3; })) << signal;
      closes = 2;
    }
    EXPECT_FALSE(termination.Pending());
    EXPECT_EQ(gFormerCalls, 0);
  }
  for (const int signal : signals) ::raise(signal);
  EXPECT_EQ(gFormerCalls, 3);
  for (int i = 0; i < 3; ++i) ::sigaction(signals[i], &saved[i], nullptr);
}

}  // namespace
