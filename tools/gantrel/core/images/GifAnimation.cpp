/*
 * Steps a picture's frames against a clock the caller passes in. Start and Poll both work through
 * Dispose, which clears up after the current frame, and Show, which draws a frame and sets due_.
 * An empty due_ means stopped, so Poll does nothing before Start.
 */
#include "GifAnimation.h"

#include <utility>

namespace gantrel {

uint32_t GifAnimation::WaitFor(int32_t delay) {
  return delay >= 5 ? static_cast<uint32_t>(delay) * 10u : 100u;
}

void GifAnimation::SetFrames(std::vector<Frame> frames) {
  Stop();
  frames_ = std::move(frames);
  current_ = 0;
  saved_ = false;
}

void GifAnimation::Start(AnimationCanvas& canvas, uint64_t nowMs) {
  if (frames_.size() < 2) return;
  Dispose(canvas);
  Show(canvas, nowMs);
}

void GifAnimation::Poll(AnimationCanvas& canvas, uint64_t nowMs) {
  // A late timer catches up at most one round of frames, so a long pause costs no long loop.
  for (size_t steps = 0; due_ && *due_ <= nowMs && steps < frames_.size(); ++steps) {
    const uint64_t due = *due_;
    Dispose(canvas);
    if (++current_ >= frames_.size()) {
      current_ = 0;
      canvas.FillAll();
    }
    // Counting from the due time keeps the pace: due at 100 with delay 5, polled at 130, the next
    // step is due at 150.
    Show(canvas, due);
  }
  // Still behind after a full round: the backlog is dropped.
  if (due_ && *due_ <= nowMs) due_ = nowMs + WaitFor(frames_[current_].delay);
}

void GifAnimation::Show(AnimationCanvas& canvas, uint64_t nowMs) {
  const Frame& frame = frames_[current_];
  if (frame.disposal == 3) {
    canvas.SaveArea(frame.area);
    saved_ = true;
  }
  if (canvas.DrawFrame(current_, frame.area)) canvas.Invalidate();
  due_ = nowMs + WaitFor(frame.delay);
}

void GifAnimation::Dispose(AnimationCanvas& canvas) {
  if (current_ >= frames_.size()) return;
  const Frame& frame = frames_[current_];
  if (frame.disposal == 2) {
    canvas.FillBackground(frame.area);
    canvas.Invalidate();
  } else if (frame.disposal == 3 && saved_) {
    canvas.RestoreArea();
    saved_ = false;
    canvas.Invalidate();
  }
}

}  // namespace gantrel
