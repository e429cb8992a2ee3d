/*
 * Plays a sound file by starting an external player program, one at a time for each WavePlayer.
 * player_ holds the child's process id, or -1 when there is none, and is read and changed under
 * mutex_ only. Play ends the previous child before it starts the next.
 */
#include "platform/WavePlayer.h"

#include "platform/Process.h"

#include <unistd.h>

namespace platform {

WavePlayer::WavePlayer(std::vector<std::string> programs)
    : programs_(programs.empty() ? DefaultPrograms() : std::move(programs)) {}

WavePlayer::~WavePlayer() { Stop(); }

const std::vector<std::string>& WavePlayer::DefaultPrograms() {
  static const std::vector<std::string> programs = {"/usr/bin/pw-play", "/usr/bin/paplay",
                                                    "/usr/bin/aplay"};
  return programs;
}

bool WavePlayer::Play(const std::string& path) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (player_ > 0) EndChildProcess(player_);
  // Cleared before the early returns, so that a Play that fails leaves no ended child's id for
  // Stop to end again.
  player_ = -1;
  if (path.empty()) return false;
  for (const std::string& program : programs_) {
    if (::access(program.c_str(), X_OK) != 0) continue;
    std::vector<std::string> argv = {program};
    // aplay prints a line per file unless told to be quiet.
    if (program.size() >= 6 && program.compare(program.size() - 6, 6, "/aplay") == 0)
      argv.push_back("-q");
    // Ends the options, so that a path starting with '-' is still taken as a file.
    argv.push_back("--");
    argv.push_back(path);
    player_ = StartChildProcess(program.c_str(), argv);
    // The first executable program decides: when it fails to start, the later ones are not tried.
    return player_ > 0;
  }
  return false;
}

void WavePlayer::Stop() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (player_ > 0) EndChildProcess(player_);
  player_ = -1;
}

int WavePlayer::CurrentPlayer() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return player_;
}

WavePlayer& DefaultWavePlayer() {
  static WavePlayer player;
  return player;
}

}  // namespace platform
