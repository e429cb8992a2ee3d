#pragma once
// Brov::AnimationModifier: plays one key-frame animation on the bones of a skeleton. A
// skeleton modifier updates it once a frame (play position, influence fades, events, end of
// play); the skeleton's bone blenders then let it set each bone's pose, blended with the
// bone's current pose by the weight they grant.
//
// A template made by a loader owns its tracks and lives with its animation resource; a
// playing copy (CreateInstance) shares the template's tracks, owns its events and keeps the
// resource locked while it lives.
#include <cstdint>
#include <vector>

#include "brov/base/Result.h"
#include "brov/model/AnimationTrack.h"
#include "brov/model/BoneModifier.h"
#include "brov/model/ObserverList.h"

namespace Brov {

class Animator;
class AnimationObserver;
class AnimationResource;
class ResourceDatabase;

class AnimationModifier : public BoneModifier {
 public:
  enum PlayFlags : uint32_t {
    kLoop = 1,
    kReverse = 2,
    kKeepRootXY = 4,
    kKeepRootZ = 8,
    kKeepRootOrientation = 0x10,
    kDistance = 0x20,
    kFadeAfterEnd = 0x40,
    kSilent = 0x80,
    kPaused = 0x100,
    kHold = 0x200,
  };
  enum ObserverResults { RES_OBSERVER_OK = 0, RES_UNKNOWN_OBSERVER = 1, RES_ANIM_OBSERVER_NOT_FOUND = 2 };
  static const ResultEntry observerResults[3];
  using ObserverResult = ResultClass<observerResults, ObserverResults>;

  AnimationModifier(const PString& name, float priority);
  ~AnimationModifier() override;

  // A playing copy of the named animation resource, or null when it is missing, cannot be
  // locked or holds no animation.
  static AnimationModifier* CreateInstance(const ResourceDatabase* database, const PString& name, uint32_t flags);
  // A copy of this template; the resource (locked, with a user for the copy, or null) is
  // unlocked and given back when the copy is destroyed.
  AnimationModifier* Clone(uint32_t flags, AnimationResource* resource) const;

  Result Update(float seconds) override;
  void GetBoneNames(std::vector<PString>& out) override;
  float GetInfluence(const PString& bone) override;
  float GetWeight(const PString& bone) override;
  float GetFadeInTime(const PString& bone) override;
  float GetFadeOutTime(const PString& bone) override;
  void SetInfluence(const PString& bone, float value) override;
  void SetWeight(const PString& bone, float value) override;
  void SetFadeInTime(const PString& bone, float value) override;
  void SetFadeOutTime(const PString& bone, float value) override;
  void UpdateBone(const PString& boneName, Particle* bone, float seconds, bool enabled, float weight) override;
  virtual uint32_t GetDataSize() const;

  uint32_t GetTotalFrames() const { return frameCount_; }
  void SetFlags(uint32_t mask, bool on);
  uint32_t GetFlags() const { return flags_; }
  void SetSpeed(float v);
  void SetFrame(uint32_t frame);
  uint32_t GetStartFrame() const;
  uint32_t GetEndFrame() const;
  void ComputeFrames();
  float GetUnitScale() const;

  void SetEvents(std::vector<AnimationEvent> events);
  const std::vector<AnimationEvent>& GetEvents() const { return events_; }
  // Takes the list; a previous one is freed unless this modifier shares its data.
  void SetTracks(AnimationTrackList* tracks);
  const AnimationTrackList* GetTracks() const { return tracks_; }
  void SetReferenceName(const PString& name) { referenceName_ = name; }
  const PString& GetReferenceName() const { return referenceName_; }

  void AddObserver(AnimationObserver* observer);
  ObserverResult RemoveObserver(AnimationObserver* observer);
  void FireEvent(const AnimationEvent& event);

  // Loader-set data.
  void SetFrameCount(uint32_t count) { frameCount_ = count; }
  void SetFrameRate(float rate) { frameRate_ = rate; }
  float GetFrameRate() const { return frameRate_; }
  void SetDuration(float seconds) { duration_ = seconds; }
  float GetDuration() const { return duration_; }
  void SetTravelDistance(float distance) { travel_ = distance; }
  float GetTravelDistance() const { return travel_; }
  void SetUnitCode(uint32_t code) { unitCode_ = code; }
  uint32_t GetUnitCode() const { return unitCode_; }
  void SetFrameRelative(bool on) { frameRelative_ = on; }
  bool IsFrameRelative() const { return frameRelative_; }
  bool SharesData() const { return sharesData_; }
  bool HasFullInfluence() const { return fullInfluence_; }

  // Play state.
  float GetPosition() const { return position_; }
  void SetPosition(float position) { position_ = position; }
  float GetEndPosition() const { return endPosition_; }
  void SetEndPosition(float position) { endPosition_ = position; }
  bool IsRunning() const { return running_; }
  void SetRunning(bool running) { running_ = running; }
  float GetSpeed() const { return speed_; }
  float GetElapsed() const { return elapsed_; }
  uint32_t GetFromFrame() const { return fromFrame_; }
  uint32_t GetToFrame() const { return toFrame_; }
  float GetFraction() const { return fraction_; }
  // Sets the position and, when it changed, starts the play there.
  void StartAt(float position);

  // The spherical blend of two orientations, not normalised; linear when they are close.
  static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);

  // The animator that started this copy hears of its destruction, silent or not.
  void SetStarter(Animator* animator) { starter_ = animator; }

 private:
  void UpdateInfluence();
  void FireEvents(uint32_t previous, uint32_t current, uint32_t wraps);
  void FireEventRange(uint32_t from, uint32_t to);
  void RaiseAnimComplete();
  void FreeTracks();

  AnimationTrackList* tracks_ = nullptr;
  ObserverList observers_;
  std::vector<AnimationEvent> events_;
  uint32_t flags_ = 0;
  float influence_ = 1.0f;
  float weight_ = 1.0f;
  float fadeIn_ = 1.0f;
  float fadeOut_ = 1.0f;
  float position_ = 0.0f;
  float endPosition_ = 1.0f;
  bool running_ = false;
  float elapsed_ = 0.0f;
  float speed_ = 1.0f;
  uint32_t previousFrame_ = 0;
  uint32_t fromFrame_ = 0;
  uint32_t toFrame_ = 0;
  float fraction_ = 0.0f;
  uint32_t frameCount_ = 0;
  float duration_ = 0.0f;
  float travel_ = 0.0f;
  float frameRate_ = 1.0f;
  uint32_t unitCode_ = 3;
  bool sharesData_ = false;
  bool fullInfluence_ = false;
  bool frameRelative_ = false;
  AnimationResource* resource_ = nullptr;
  PString referenceName_;
  Animator* starter_ = nullptr;
};

}  // namespace Brov
