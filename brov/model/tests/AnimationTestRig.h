// Small animations built in memory for the tests of the animation modifier, the skeleton
// modifier and the animator, and an observer that records what it hears.
#pragma once

#include <string>
#include <vector>

#include "brov/model/AnimationModifier.h"
#include "brov/model/AnimationObserver.h"
#include "brov/model/AnimationTrack.h"

namespace anim_test {

// A template of frameCount frames at rate fps with one track per name, the first the root and
// every other its child; key f of every track sits at (f, 0, 0) with no turn.
inline Brov::AnimationModifier* MakeTemplate(uint32_t frameCount, float rate, const std::vector<const char*>& names,
                                             const char* name = "anim") {
  auto* m = new Brov::AnimationModifier(Brov::PString(name), 0.5f);
  m->SetFrameCount(frameCount);
  m->SetFrameRate(rate);
  m->SetDuration(frameCount > 1 ? static_cast<float>(frameCount - 1) / rate : 0.0f);
  auto* tracks = new Brov::AnimationTrackList;
  for (const char* n : names) {
    auto* t = new Brov::AnimationTrack;
    t->name = Brov::PString(n);
    t->keys.resize(frameCount);
    for (uint32_t f = 0; f < frameCount; ++f) t->keys[f].position = Brov::Vector3(static_cast<float>(f), 0, 0);
    if (!tracks->empty()) {
      t->parent = tracks->front();
      tracks->front()->children.push_back(t);
    }
    tracks->push_back(t);
  }
  m->SetTracks(tracks);
  return m;
}

struct Heard {
  uint32_t type;
  uint32_t frame;
  std::string name;
  Brov::AnimationModifier* modifier;
};

class Recorder : public Brov::AnimationObserver {
 public:
  void OnAnimationEvent(const Brov::AnimationEvent& e) override {
    heard.push_back({e.type, e.frame, e.name.Text() ? e.name.Text() : "", e.modifier});
  }
  // The types heard, as one text ("4@3 10@9" = type 4 at frame 3, then type 10 at frame 9).
  std::string Types() const {
    std::string out;
    for (const Heard& h : heard)
      out += (out.empty() ? "" : " ") + std::to_string(h.type) + "@" + std::to_string(h.frame);
    return out;
  }
  std::vector<Heard> heard;
};

}  // namespace anim_test
