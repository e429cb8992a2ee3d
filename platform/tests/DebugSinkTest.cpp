#include "platform/DebugSink.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

void Collect(const char* text, void* lines) { static_cast<std::vector<std::string>*>(lines)->push_back(text); }

// Lines reach the debug output (standard error) only when forced, as no debugger is
// attached to a test; a capture takes them all.
TEST(PlatformDebugSink, ForcedOrCapturedOnly) {
  const std::string path = std::string(::testing::TempDir()) + "debugsink-" + std::to_string(getpid());
  const int saved = dup(2);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  dup2(fd, 2);
  platform::DebugSinkWrite("quiet\n");
  platform::SetDebugSinkForced(true);
  platform::DebugSinkWrite("forced\n");
  std::vector<std::string> captured;
  platform::SetDebugCapture(&Collect, &captured);
  platform::DebugSinkWrite("captured\n");
  platform::SetDebugCapture(nullptr, nullptr);
  platform::SetDebugSinkForced(false);
  platform::DebugSinkWrite("quiet again\n");
  dup2(saved, 2);
  close(saved);
  close(fd);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  unlink(path.c_str());
  EXPECT_EQ(text.str(), "forced\n");
  EXPECT_EQ(captured, std::vector<std::string>{"captured\n"});
}

}  // namespace
