#pragma once
// Plays the program's sound events' wave files.
#include <string>

namespace gantrel {

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // Starts playing the wave file and returns at once; a new sound ends the one before.
  virtual void PlayFileAsync(const std::string& path) = 0;
};

// The system's player (the desktop's wave player programs).
SoundPlayer& SystemSoundPlayer();

}  // namespace gantrel
