/*
 * Plays one animation on the bones of a model. Update moves a normalized position from 0 to 1, or
 * back when reversed, and derives from it the blend influence, a pair of frames with a fraction
 * between them, and the events passed on the way. UpdateBone then mixes the two keys of a bone's
 * track and writes the result to its particle, so it shows the state left by the latest Update or
 * StartAt. Instances made from a resource share the tracks of its template and keep that resource
 * locked until they are destroyed.
 */
#include "brov/model/AnimationModifier.h"

#include <algorithm>
#include <cmath>

#include "brov/base/Profiler.h"
#include "brov/load/ResourceDatabase.h"
#include "brov/model/AnimationObserver.h"
#include "brov/model/AnimationResource.h"
#include "brov/model/Animator.h"
#include "brov/model/ParticleBone.h"
#include "brov/scene/Particle.h"

namespace Brov {

const ResultEntry AnimationModifier::observerResults[3] = {
    {"RES_UNKNOWN", "Unknown animator error"},
    {"RES_ANIM_OBSERVER_NOT_FOUND", "Animation observer not found"},
    {nullptr, nullptr},
};

AnimationModifier::AnimationModifier(const PString& name, float priority) : BoneModifier(name, priority, PString(), 0) {}

// Observers are told first, while the name and frames can still be read through the event's
// pointer. The resource goes last because shared tracks belong to its template.
AnimationModifier::~AnimationModifier() {
  if (!(flags_ & kSilent)) FireEvent({GetName(), AnimationEvent::kDestroyed, GetEndFrame(), this});
  if (starter_) starter_->ForgetAnimation(this);
  FreeTracks();
  events_.clear();
  if (resource_) {
    resource_->Unlock();
    resource_->ReleaseReference();
    resource_ = nullptr;
  }
}

// A clone with shared data just forgets the pointer; deleting the tracks would break the template
// and its other clones.
void AnimationModifier::FreeTracks() {
  if (tracks_ && !sharesData_) {
    for (AnimationTrack* t : *tracks_) delete t;
    delete tracks_;
  }
  tracks_ = nullptr;
}

// Takes ownership of the list and its tracks, unless this modifier is marked as sharing data.
void AnimationModifier::SetTracks(AnimationTrackList* tracks) {
  FreeTracks();
  tracks_ = tracks;
}

void AnimationModifier::SetEvents(std::vector<AnimationEvent> events) { events_ = std::move(events); }

// Makes a playable copy of the template in a named animation resource. Returns null if the
// resource is absent, is of another kind, cannot be locked or has no template.
AnimationModifier* AnimationModifier::CreateInstance(const ResourceDatabase* database, const PString& name, uint32_t flags) {
  if (!database) return nullptr;
  Resource* resource = database->Get(name, 0);
  if (!resource) return nullptr;
  auto* animation = dynamic_cast<AnimationResource*>(resource);
  // The lock is not attempted on a resource of the wrong type, so giving back the reference is
  // enough here.
  if (!animation || resource->Lock() != Resource::RES_OK) {
    resource->ReleaseReference();
    return nullptr;
  }
  const AnimationModifier* source = animation->GetTemplate();
  if (!source) {
    resource->Unlock();
    resource->ReleaseReference();
    return nullptr;
  }
  // The copy holds a user of its own, given back when it is destroyed.
  Resource* own = database->Get(name, 0);
  // If both lookups give the same resource, the copy takes over the second reference together with
  // the lock made above, and its destructor undoes both. The first reference is released below in
  // either case.
  AnimationModifier* copy = source->Clone(flags, own == resource ? animation : nullptr);
  if (own && own != resource) {
    own->ReleaseReference();
    resource->Unlock();
  }
  resource->ReleaseReference();
  return copy;
}

// Copies timing and events but shares the tracks, so the source must outlive the copy; the
// resource, when given, ensures that. Weight and fade times are not copied and keep their initial
// values.
AnimationModifier* AnimationModifier::Clone(uint32_t flags, AnimationResource* resource) const {
  auto* copy = new AnimationModifier(GetName(), 0.5f);
  copy->frameRate_ = frameRate_;
  copy->duration_ = duration_;
  copy->travel_ = travel_;
  copy->frameCount_ = frameCount_;
  copy->unitCode_ = unitCode_;
  copy->frameRelative_ = frameRelative_;
  copy->sharesData_ = true;
  copy->tracks_ = tracks_;
  copy->events_ = events_;
  // The copied events still point at the source, and observers must see the modifier that is
  // really playing.
  for (AnimationEvent& e : copy->events_) e.modifier = copy;
  copy->resource_ = resource;
  if (flags & kReverse) copy->SetFlags(kReverse, true);
  if (flags & kLoop) copy->SetFlags(kLoop, true);
  // Overwrites the whole flag word after SetFlags has adjusted the end position for reverse play.
  copy->flags_ = flags;
  // A reversed single play runs from the last frame to the first.
  if ((flags & kReverse) && !(flags & kLoop)) {
    copy->position_ = 1.0f;
    copy->endPosition_ = 0.0f;
  }
  copy->speed_ = (flags & kReverse) ? -1.0f : 1.0f;
  return copy;
}

// Advances the play by the given seconds. The order matters: position first, then influence, then
// frames, and events last, since they need both the previous and the new frame.
Modifier::Result AnimationModifier::Update(float seconds) {
  BROV_PROFILE_ZONE("AnimationModifier::Update", 0);
  // A pause returns before time is added, so fades stand still as well.
  if (flags_ & kPaused) return RES_OK;
  elapsed_ += seconds;
  if (!running_) return RES_OK;
  // A speed of zero still lets this update finish, so the frames are computed once more before the
  // play rests.
  if (speed_ == 0.0f) running_ = false;
  // Completion set during one update takes effect at the start of the next, where the owner is
  // asked to remove and destroy the modifier.
  if (IsComplete() && !(flags_ & kHold)) {
    RaiseAnimComplete();
    return RES_REMOVE_DESTROY;
  }
  // Frames advanced, divided by the number of gaps: 31 frames at rate 30 and speed 1 move by 3 /
  // 30 = 0.1 in 0.1 seconds. A single frame has no gap and would divide by zero.
  if (frameCount_ > 1) position_ += frameRate_ * speed_ * seconds / static_cast<float>(frameCount_ - 1);
  uint32_t wraps = 0;
  if (!(flags_ & kLoop)) {
    // The play stops at the end position, not past it.
    if (flags_ & kReverse) {
      if (position_ < endPosition_) {
        position_ = endPosition_;
        wraps = 1;
      }
    } else if (position_ > endPosition_) {
      position_ = endPosition_;
      wraps = 1;
    }
  } else if (position_ >= 1.0f || position_ < 0.0f) {
    // The floor works in both directions: 2.3 becomes 0.3 with 2 wraps, and -0.2 becomes 0.8 with
    // 1 wrap. At most 10 wraps are reported, which limits the events sent after a very long step.
    const float n = std::floor(position_);
    position_ -= n;
    if (position_ >= 1.0f) position_ = 0.0f;  // rounding of a tiny negative position
    wraps = static_cast<uint32_t>(std::min(std::fabs(n), 10.0f));
  }
  UpdateInfluence();
  ComputeFrames();
  FireEvents(previousFrame_, fromFrame_, wraps);
  previousFrame_ = fromFrame_;
  return RES_OK;
}

// Sets the blend influence from the elapsed time, the fades and the weight, and marks the end of
// plays that do not loop.
void AnimationModifier::UpdateInfluence() {
  BROV_PROFILE_ZONE("AnimationModifier::UpdateInfluence", 0);
  float T;
  // T is the playing time at the current speed: a duration of 2 at speed -2 takes 1 second. At
  // speed 0 it is kept at ten times the elapsed time, so that a stopped play does not run into its
  // end.
  if (speed_ != 0.0f)
    T = duration_ / std::fabs(speed_);
  else
    T = elapsed_ > 0.0f ? elapsed_ * 10.0f : duration_;
  auto fadeIn = [&] {
    if (fadeIn_ != 0.0f && elapsed_ <= fadeIn_)
      influence_ = weight_ * elapsed_ / fadeIn_;
    else
      influence_ = weight_;
  };
  // A loop has no end to fade out to, so just the fade-in applies.
  if (flags_ & kLoop) {
    fadeIn();
    return;
  }
  // Here the fade-out starts at the end of the play instead of finishing there. With T = 2 and a
  // fade of 0.5, an elapsed time of 2.25 gives half the weight.
  if (flags_ & kFadeAfterEnd) {
    const float r = elapsed_ - T;
    if (r > fadeOut_) {
      if (flags_ & kHold) {
        speed_ = 0.0f;
        RaiseAnimComplete();
      } else {
        SetComplete(true);
      }
    } else if (fadeOut_ != 0.0f && r >= 0.0f) {
      influence_ = weight_ - weight_ * r / fadeOut_;
    } else {
      fadeIn();
    }
    return;
  }
  if (elapsed_ > T) {
    if (flags_ & kHold)
      RaiseAnimComplete();
    else
      SetComplete(true);
    return;
  }
  // In the plain case the fade-out finishes exactly at T: 0.1 seconds before the end of a 0.4
  // second fade, the influence is a quarter of the weight. Where the two fades overlap, the
  // fade-out wins.
  const float rest = T - elapsed_;
  if (fadeOut_ != 0.0f && rest <= fadeOut_) {
    if (weight_ == 1.0f && !fullInfluence_) {
      // One update at full influence before the fade-out starts.
      influence_ = weight_;
      fullInfluence_ = true;
    } else {
      influence_ = weight_ * rest / fadeOut_;
    }
  } else if (fadeIn_ != 0.0f && elapsed_ <= fadeIn_) {
    influence_ = weight_ * elapsed_ / fadeIn_;
  } else {
    influence_ = weight_;
    if (weight_ == 1.0f) fullInfluence_ = true;
  }
}

// Turns the position into two frames and a fraction. With 11 frames, position 0.23 is 2.3 frames:
// forward gives 2 to 3 at 0.3, reversed gives 3 to 2 at 0.7.
void AnimationModifier::ComputeFrames() {
  if (frameCount_ <= 1) {
    // A single key: both frames are that key.
    fromFrame_ = toFrame_ = 0;
    fraction_ = 0.0f;
    return;
  }
  const uint32_t last = frameCount_ - 1;
  // The position may lie outside 0 to 1, and a negative value could not be cast to an unsigned
  // frame.
  const float p = std::clamp(position_, 0.0f, 1.0f);
  const float f = static_cast<float>(last) * p;
  const float kf = std::floor(f);
  const uint32_t k = static_cast<uint32_t>(kf);
  uint32_t* upper;
  if (!(flags_ & kReverse)) {
    fromFrame_ = k;
    toFrame_ = k + 1;
    fraction_ = f - kf;
    upper = &toFrame_;
  } else {
    fromFrame_ = k + 1;
    toFrame_ = k;
    fraction_ = 1.0f - (f - kf);
    upper = &fromFrame_;
  }
  // A loop treats its last frame as frame 0 again, so with 11 frames the upper frame 10 becomes 0.
  // A single play stays on the last frame instead of reading past it.
  if (flags_ & kLoop) {
    if (*upper >= last) *upper -= last;
  } else if (*upper >= frameCount_) {
    *upper = last;
  }
  fromFrame_ = std::min(fromFrame_, last);
  toFrame_ = std::min(toFrame_, last);
}

uint32_t AnimationModifier::GetStartFrame() const {
  // Signed 64-bit arithmetic keeps a frame count of 0 or 1 from wrapping around; the result is
  // raised to 0 instead.
  const int64_t last = std::max<int64_t>(0, static_cast<int64_t>(frameCount_) - ((flags_ & kLoop) ? 2 : 1));
  if (!(flags_ & kReverse)) return 0;
  if (endPosition_ == 1.0f) return static_cast<uint32_t>(last);
  return static_cast<uint32_t>(std::max(0.0f, std::floor(static_cast<float>(last) * endPosition_)));
}

// Last frame reached in the playing direction. For 11 frames played forward to position 1 it is
// 10, or 9 in a loop, whose last frame stands for the first; an end position of 0.5 without a loop
// gives 5.
uint32_t AnimationModifier::GetEndFrame() const {
  const int64_t last = std::max<int64_t>(0, static_cast<int64_t>(frameCount_) - ((flags_ & kLoop) ? 2 : 1));
  if (flags_ & kReverse) return 0;
  if (endPosition_ == 1.0f) return static_cast<uint32_t>(last);
  return static_cast<uint32_t>(std::max(0.0f, std::floor(static_cast<float>(last) * endPosition_)));
}

// Codes outside 1 to 4 give 0, which wipes out any position multiplied by it, so the unit code
// must be set first.
float AnimationModifier::GetUnitScale() const {
  switch (unitCode_) {
    case 1: return 0.001f;
    case 2: return 0.01f;
    case 3: return 1.0f;
    case 4: return 1000.0f;
    default: return 0.0f;
  }
}

// The sign is made to follow the reverse flag, so callers may pass the speed either way round. A
// value other than zero also restarts a resting play.
void AnimationModifier::SetSpeed(float v) {
  if ((flags_ & kReverse) ? v > 0.0f : v < 0.0f) v = -v;
  // In this mode v is a distance per second: with a duration of 2 and a travel of 4, v = 2 gives
  // speed 1. An animation that does not travel cannot be scaled this way and plays at normal
  // speed.
  if (flags_ & kDistance) {
    if (travel_ != 0.0f)
      speed_ = duration_ / travel_ * v;
    else
      speed_ = v < 0.0f ? -1.0f : 1.0f;
  } else {
    speed_ = v;
  }
  if (v != 0.0f) running_ = true;
}

// Changing direction also turns the speed and moves the end position. This happens on a real
// change of the flag, so setting it twice does not turn the play round again.
void AnimationModifier::SetFlags(uint32_t mask, bool on) {
  if (mask & kReverse) {
    const bool was = (flags_ & kReverse) != 0;
    if (on && !was) {
      if (speed_ > 0.0f) speed_ = -speed_;
      if (position_ < 0.0f) position_ = 1.0f;
      endPosition_ = 0.0f;
    } else if (!on && was) {
      if (speed_ < 0.0f) speed_ = -speed_;
      // A play standing at its end would finish at once when turned forward, so it goes back to
      // the start.
      if (position_ >= 1.0f) position_ = 0.0f;
      endPosition_ = 1.0f;
    }
  }
  flags_ = on ? (flags_ | mask) : (flags_ & ~mask);
}

// Jumps to a frame, with numbers past the end taken as the last one. Of 11 frames, frame 5 is
// position 0.5.
void AnimationModifier::SetFrame(uint32_t frame) {
  if (frameCount_ == 0) return;
  if (frame >= frameCount_) frame = frameCount_ - 1;
  // A single frame has the one position 0.
  const float position = frameCount_ > 1 ? static_cast<float>(frame) / static_cast<float>(frameCount_ - 1) : 0.0f;
  StartAt(position);
}

// Moves the play and sets it running; a call with the current position changes nothing, not even a
// resting state.
void AnimationModifier::StartAt(float position) {
  if (position == position_) return;
  position_ = position;
  running_ = true;
  ComputeFrames();
  // Aligning the previous frame means the events jumped over are not fired by the next update.
  previousFrame_ = fromFrame_;
}

// The bone name is ignored in these accessors: one value holds for the whole animation.
float AnimationModifier::GetInfluence(const PString&) { return influence_; }
float AnimationModifier::GetWeight(const PString&) { return weight_; }
float AnimationModifier::GetFadeInTime(const PString&) { return fadeIn_; }
float AnimationModifier::GetFadeOutTime(const PString&) { return fadeOut_; }
void AnimationModifier::SetInfluence(const PString&, float value) { influence_ = value; }
void AnimationModifier::SetWeight(const PString&, float value) { weight_ = value; }
void AnimationModifier::SetFadeInTime(const PString&, float value) { fadeIn_ = value; }
void AnimationModifier::SetFadeOutTime(const PString&, float value) { fadeOut_ = value; }

void AnimationModifier::AddObserver(AnimationObserver* observer) { observers_.Add(observer); }

AnimationModifier::ObserverResult AnimationModifier::RemoveObserver(AnimationObserver* observer) {
  return observers_.Remove(observer) ? RES_OBSERVER_OK : RES_ANIM_OBSERVER_NOT_FOUND;
}

void AnimationModifier::FireEvent(const AnimationEvent& event) { observers_.Notify(event); }

// Sent without a look at kSilent, which holds back the timed, loop and destruction events.
void AnimationModifier::RaiseAnimComplete() {
  FireEvent({PString(), AnimationEvent::kAnimComplete, GetEndFrame(), this});
}

// Fires the events between two frames, taking in the ends passed on the way. With one wrap in a
// forward loop, previous 8, current 2 and end 9, it covers 8 to 9, reports the loop, then covers 0
// to 2.
void AnimationModifier::FireEvents(uint32_t previous, uint32_t current, uint32_t wraps) {
  if (wraps == 0) {
    FireEventRange(previous, current);
    return;
  }
  for (uint32_t w = 0; w < wraps; ++w) {
    FireEventRange(previous, GetEndFrame());
    // A single play reports a wrap when it is stopped at its end, and nothing follows that.
    if (!(flags_ & kLoop)) return;
    if (!(flags_ & kSilent)) FireEvent({PString(), AnimationEvent::kLoopComplete, GetEndFrame(), this});
    FireEventRange(GetStartFrame(), current);
    previous = current;
  }
}

// The lower bound is excluded and the upper one included, so neighbouring ranges share no event:
// after 2 to 5 and then 5 to 7, an event on frame 5 has fired once.
void AnimationModifier::FireEventRange(uint32_t from, uint32_t to) {
  if (events_.empty() || (flags_ & kSilent)) return;
  // Reverse play counts down, so the bounds are swapped to keep the test below the same.
  if (flags_ & kReverse) std::swap(from, to);
  if (to < from) return;
  // Copies: an observer may change the list of events by destroying nothing of ours, but it
  // may retire this modifier, which leaves the events intact until destruction.
  for (size_t i = 0; i < events_.size(); ++i) {
    const AnimationEvent e = events_[i];
    if (from < e.frame && e.frame <= to) FireEvent(e);
  }
}

// Spherical blend from a at t = 0 to b at t = 1. The inputs are expected to have unit length,
// since their dot product is used as a cosine.
Quaternion AnimationModifier::Slerp(const Quaternion& a, const Quaternion& b0, float t) {
  Quaternion b = b0;
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // A quaternion and its negative are the same rotation; flipping one makes the blend take the
  // shorter way.
  if (d < 0.0f) {
    d = -d;
    b = Quaternion(-b.x, -b.y, -b.z, -b.w);
  }
  float k0, k1;
  // For nearly equal rotations the sine approaches zero and the division would be unstable, so a
  // linear blend is used. With d = 0.5 the angle is 60 degrees, and t = 0.5 gives both factors sin
  // 30 / sin 60, about 0.577.
  if (1.0f - d > 0.001f) {
    const float theta = std::acos(std::min(d, 1.0f));
    const float s = std::sin(theta);
    k0 = std::sin((1.0f - t) * theta) / s;
    k1 = std::sin(t * theta) / s;
  } else {
    k0 = 1.0f - t;
    k1 = t;
  }
  return Quaternion(a.x * k0 + b.x * k1, a.y * k0 + b.y * k1, a.z * k0 + b.z * k1, a.w * k0 + b.w * k1);
}

// Appends the names of the bone this modifier is bound to and of all bones below it, or of the
// whole skeleton if no bone is set. An unknown bone adds nothing, and out is not cleared.
void AnimationModifier::GetBoneNames(std::vector<PString>& out) {
  if (!tracks_ || tracks_->empty()) return;
  const PString bone = GetBoneName();
  const AnimationTrack* start = nullptr;
  if (bone.Length() == 0) {
    start = tracks_->front();
  } else {
    for (const AnimationTrack* t : *tracks_)
      if (t->name == bone) {
        start = t;
        break;
      }
  }
  if (!start) return;
  std::vector<const AnimationTrack*> stack{start};
  while (!stack.empty()) {
    const AnimationTrack* t = stack.back();
    stack.pop_back();
    out.push_back(t->name);
    // Pushed in reverse so that the first child is popped first and the names come out in
    // pre-order.
    for (size_t i = t->children.size(); i-- > 0;) stack.push_back(t->children[i]);
  }
}

// Applies the current frame pair to one bone. A weight below 1 blends from the particle's present
// state towards the animation; a bone without a track of that name is left untouched.
void AnimationModifier::UpdateBone(const PString& boneName, Particle* particle, float, bool enabled, float weight) {
  BROV_PROFILE_ZONE("AnimationModifier::UpdateBone", 0);
  if (!enabled || !tracks_ || tracks_->empty() || !particle) return;
  const AnimationTrack* track = nullptr;
  for (const AnimationTrack* t : *tracks_)
    if (t->name == boneName) {
      track = t;
      break;
    }
  if (!track || track->keys.empty()) return;
  const size_t n = track->keys.size();
  // The frames come from the modifier's own count, so they are clamped to the keys this track
  // really has.
  const size_t from = std::min<size_t>(fromFrame_, n - 1), to = std::min<size_t>(toFrame_, n - 1);
  const AnimationKey& A = track->keys[from];
  const AnimationKey& B = track->keys[to];
  const float t = fraction_;
  Quaternion q = Slerp(A.orientation, B.orientation, t);
  Vector3 p = A.position * (1.0f - t) + B.position * t;
  const bool isRoot = track == tracks_->front();
  // Scale and frame-relative keys need a ParticleBone; another kind of particle gets just
  // orientation and position, and the null pointer marks that case below.
  ParticleBone* bone = particle->GetID() == ParticleBone::kTypeId ? static_cast<ParticleBone*>(particle) : nullptr;

  if (bone) {
    bool set = true;
    Vector3 target{1, 1, 1};
    if (!track->scales.empty()) {
      const size_t sn = track->scales.size();
      target = track->scales[std::min(from, sn - 1)] * (1.0f - t) + track->scales[std::min(to, sn - 1)] * t;
    } else {
      // Without scale keys the target is (1, 1, 1), which takes back a scale left by another
      // animation; a bone already at 1 is not written.
      const Vector3& s = bone->GetScale();
      set = !(s.x == 1.0f && s.y == 1.0f && s.z == 1.0f);
    }
    if (set) {
      const Vector3 current = bone->GetScale();
      // With a current scale of 1, a target of 2 and a weight of 0.25, the result is 1.25.
      bone->SetScale(weight < 1.0f ? current + (target - current) * weight : target);
    }
  }
  const bool relative = bone && frameRelative_;
  if (!(isRoot && (flags_ & kKeepRootOrientation))) {
    // The frame is applied before the weight blend, so that both orientations being mixed are in
    // the particle's space.
    if (relative) bone->ApplyFrameOrientation(q);
    if (weight < 1.0f) q = Slerp(particle->GetOrientation(), q, weight);
    particle->SetOrientation(q);
  }
  if (relative) {
    // Fits the offset to a bone of another length: a frame length of 3 and an inverse rest length
    // of 0.5 stretch it by 1.5. An inverse length of 0 leaves it unscaled.
    if (track->inverseRestLength > 0.0f) p *= bone->GetFrameLength() * track->inverseRestLength;
    bone->ApplyFramePosition(p);
  }
  const Vector3 current = particle->GetPosition();
  if (weight < 1.0f) p = current + (p - current) * weight;
  // The root locks come after the blend and put back the current coordinates, so the model stays
  // where its owner has placed it.
  if (isRoot) {
    if (flags_ & kKeepRootXY) {
      p.x = current.x;
      p.y = current.y;
    }
    if (flags_ & kKeepRootZ) p.z = current.z;
  }
  if (p.x != current.x || p.y != current.y || p.z != current.z) particle->SetPosition(p);
}

// Estimate of the memory used, in bytes. Shared tracks are counted in full for each clone, and the
// key count is taken from the modifier rather than from each track.
uint32_t AnimationModifier::GetDataSize() const {
  uint64_t size = sizeof(AnimationModifier) + events_.size() * sizeof(AnimationEvent);
  if (tracks_ && !tracks_->empty()) {
    const bool scales = !tracks_->front()->scales.empty();
    for (size_t i = 0; i < tracks_->size(); ++i) {
      size += sizeof(AnimationTrack) + uint64_t{frameCount_} * sizeof(AnimationKey);
      if (scales) size += uint64_t{frameCount_} * sizeof(Vector3);
    }
  }
  // Summed in 64 bits and capped, so a huge animation reports the largest 32-bit value instead of
  // wrapping to a small one.
  return static_cast<uint32_t>(std::min<uint64_t>(size, 0xFFFFFFFFu));
}

}  // namespace Brov
