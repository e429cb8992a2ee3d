#include "platform/HandOverChannel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "TempFolder.h"

namespace {

// Each test's channels live in a run-time folder of its own, removed with it.
class HandOverChannel : public ::testing::Test {
 protected:
  void SetUp() override {
    Save("ZAL_IPC_NAMESPACE", ("handover-" + std::to_string(::getpid())).c_str());
    Save("XDG_RUNTIME_DIR", runtime_.Path().c_str());
  }
  void TearDown() override {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had) ::setenv(it->name.c_str(), it->value.c_str(), 1);
      else ::unsetenv(it->name.c_str());
    }
  }
  void Save(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? old : "", old != nullptr});
    ::setenv(name, value, 1);
  }
  struct Saved {
    std::string name, value;
    bool had;
  };
  testsupport::TempFolder runtime_{"handover"};
  std::vector<Saved> saved_;
};

TEST_F(HandOverChannel, TextsCrossWholeAndTheHandlersAnswerComesBack) {
  std::vector<std::string> got;
  platform::HandOverListener listener;
  ASSERT_TRUE(listener.Start("chan", [&](const std::string& text) {
    got.push_back(text);
    return static_cast<int32_t>(text.size());
  }));
  const std::string texts[] = {"", "/tmp/a b.cdp2", std::string(259, 'x'),
                               std::string("a\0b", 3)};
  for (const std::string& text : texts) {
    int32_t answer = -5;
    EXPECT_TRUE(platform::SendHandOver("chan", text, &answer));
    EXPECT_EQ(answer, static_cast<int32_t>(text.size()));
  }
  EXPECT_EQ(got, std::vector<std::string>(std::begin(texts), std::end(texts)));

  // Too long: refused by the sender, nothing arrives.
  int32_t answer = -5;
  EXPECT_FALSE(platform::SendHandOver("chan", std::string(260, 'x'), &answer));
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(got.size(), 4u);

  // Another channel has no listener; a stopped one neither.
  EXPECT_FALSE(platform::SendHandOver("other", "x", &answer));
  listener.Stop();
  EXPECT_FALSE(platform::SendHandOver("chan", "x", &answer));
  std::string path;
  ASSERT_TRUE(platform::HandOverSocketPath("chan", &path));
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

TEST_F(HandOverChannel, SendersOfAnotherUserAreTurnedAway) {
  std::atomic<int> calls{0};
  platform::HandOverListener listener;
  listener.SetExpectedUserForTesting(::geteuid() + 1);
  ASSERT_TRUE(listener.Start("guarded", [&](const std::string&) { return ++calls; }));
  int32_t answer = 0;
  EXPECT_FALSE(platform::SendHandOver("guarded", "x", &answer));
  EXPECT_EQ(calls.load(), 0);
}

TEST_F(HandOverChannel, SocketLeftBehindIsReplacedAndLongFoldersWork) {
  {
    platform::HandOverListener first;
    ASSERT_TRUE(first.Start("again", [](const std::string&) { return 1; }));
    // A listener that ends without stopping leaves its socket; simulate by a second start.
    platform::HandOverListener second;
    ASSERT_TRUE(second.Start("again", [](const std::string&) { return 2; }));
    int32_t answer = 0;
    EXPECT_TRUE(platform::SendHandOver("again", "x", &answer));
    EXPECT_EQ(answer, 2);
  }
  // A run-time folder whose path alone is longer than a local socket address still works.
  ::setenv("ZAL_IPC_NAMESPACE", std::string(120, 'n').c_str(), 1);
  std::string path;
  ASSERT_TRUE(platform::HandOverSocketPath("chan", &path));
  ASSERT_GT(path.size(), 108u);
  {
    platform::HandOverListener listener;
    ASSERT_TRUE(listener.Start("chan", [](const std::string& text) { return static_cast<int32_t>(text.size()); }));
    int32_t answer = 0;
    EXPECT_TRUE(platform::SendHandOver("chan", "abc", &answer));
    EXPECT_EQ(answer, 3);
  }
  EXPECT_NE(::access(path.c_str(), F_OK), 0);

  // A channel name whose file name alone does not fit fails cleanly on both sides.
  const std::string longName(150, 'c');
  platform::HandOverListener listener;
  EXPECT_FALSE(listener.Start(longName.c_str(), [](const std::string&) { return 1; }));
  EXPECT_FALSE(listener.Listening());
  int32_t answer = 0;
  EXPECT_FALSE(platform::SendHandOver(longName.c_str(), "x", &answer));
}

}  // namespace
