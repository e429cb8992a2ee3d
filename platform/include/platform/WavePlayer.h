#pragma once
// Plays wave files without waiting, through the first player program that is installed
// (/usr/bin/pw-play, /usr/bin/paplay, /usr/bin/aplay). One sound plays at a time: starting a
// new one ends the one before. With no player installed, or a file that cannot be played,
// nothing is heard and nothing is reported.
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class WavePlayer {
 public:
  // The player programs tried in this order (absolute paths); the default list when empty.
  explicit WavePlayer(std::vector<std::string> programs = {});
  ~WavePlayer();
  WavePlayer(const WavePlayer&) = delete;
  WavePlayer& operator=(const WavePlayer&) = delete;

  // Ends the sound that plays and starts `path`. False when no player could be started.
  bool Play(const std::string& path);
  // Ends the sound that plays, if any.
  void Stop();
  // The process id of the player started last (-1 when none).
  int CurrentPlayer() const;

  static const std::vector<std::string>& DefaultPrograms();

 private:
  std::vector<std::string> programs_;
  mutable std::mutex mutex_;
  int player_ = -1;
};

// The process-wide player with the default list.
WavePlayer& DefaultWavePlayer();

}  // namespace platform
