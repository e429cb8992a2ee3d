/*
 * Runs the wave player against a small shell script in a temporary folder, so no sound is needed.
 * The script logs its arguments and then sleeps, which lets the tests see both what was started
 * and whether that process has ended.
 */
#include "platform/Process.h"
#include "platform/WavePlayer.h"
#include "Wait.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Polls until `done` holds; a guard bounds the wait.
bool Eventually(const std::function<bool()>& done) {
  return testsupport::WaitUntil(done, testsupport::kPatience, std::chrono::milliseconds(10));
}

class WavePlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("waveplayer-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // A stand-in player: records its arguments and plays for a long time.
    player_ = dir_ / "player";
    // exec keeps the shell's process id for the sleep, so ending the id the player reports ends
    // the sleep too, with no child left behind.
    std::ofstream(player_) << "#!/bin/sh\necho \"$@\" >> '" << (dir_ / "log").string()
                           << "'\nexec sleep 30\n";
    fs::permissions(player_, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Log() const {
    std::ifstream in(dir_ / "log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir_, player_;
};

TEST_F(WavePlayer, FirstInstalledPlayerPlaysAndANewSoundEndsTheOldOne) {
  // The first candidate does not exist, so Play has to go on to the second.
  platform::WavePlayer player({(dir_ / "missing").string(), player_.string()});
  ASSERT_TRUE(player.Play("/snd/a b.wav"));
  const int first = player.CurrentPlayer();
  ASSERT_GT(first, 0);
  // Waits until the script has logged, since the next Play could otherwise end it before it wrote
  // anything.
  ASSERT_TRUE(Eventually([&] { return Log() == "-- /snd/a b.wav\n"; })) << Log();

  ASSERT_TRUE(player.Play("/snd/c.wav"));
  const int second = player.CurrentPlayer();
  EXPECT_NE(second, first);
  // The first player was ended and reaped.
  EXPECT_TRUE(Eventually([&] { return !platform::EndChildProcess(first); }));
  player.Stop();
  EXPECT_TRUE(Eventually([&] { return !platform::EndChildProcess(second); }));
  EXPECT_EQ(player.CurrentPlayer(), -1);
}

TEST_F(WavePlayer, WithoutAPlayerNothingPlays) {
  platform::WavePlayer player({(dir_ / "missing").string()});
  EXPECT_FALSE(player.Play("/snd/a.wav"));
  EXPECT_EQ(player.CurrentPlayer(), -1);
  platform::WavePlayer defaults;
  // An empty path must be refused whichever players the machine has installed.
  EXPECT_FALSE(defaults.Play(""));
}

}  // namespace
