/*
 * Forwards sound requests to the platform's default wave player through one shared object, created
 * on first use.
 */
#include "SoundPlayer.h"

#include "platform/WavePlayer.h"

namespace gantrel {

namespace {

class WaveFilePlayer : public SoundPlayer {
 public:
  void PlayFileAsync(const std::string& path) override { platform::DefaultWavePlayer().Play(path); }
};

}  // namespace

SoundPlayer& SystemSoundPlayer() {
  static WaveFilePlayer player;
  return player;
}

}  // namespace gantrel
