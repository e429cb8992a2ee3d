#pragma once
// The animation of a picture with several frames, stepped on the user-interface thread by a
// timer: each frame is drawn at its place, shown for its delay, then disposed of as its
// disposal method says; after the last frame the whole picture is cleared to the background
// before frame 0 comes again. Stopping and starting again continues at the frame where it
// stopped. The drawing itself is done through the canvas.
#include <cstdint>
#include <optional>
#include <vector>

namespace gantrel {

class AnimationCanvas {
 public:
  struct Area {
    int32_t left, top, width, height;
  };
  virtual ~AnimationCanvas() = default;
  // Draws frame `index` at its area; false when it has no picture.
  virtual bool DrawFrame(size_t index, const Area& area) = 0;
  virtual void FillBackground(const Area& area) = 0;
  virtual void SaveArea(const Area& area) = 0;
  // Puts back the area saved last and forgets it; nothing when none was saved.
  virtual void RestoreArea() = 0;
  virtual void FillAll() = 0;
  // The picture changed: the window repaints it.
  virtual void Invalidate() = 0;
};

class GifAnimation {
 public:
  struct Frame {
    AnimationCanvas::Area area;
    int32_t delay;  // hundredths of a second; -1 without a graphic control extension
    int32_t disposal;
  };

  // Milliseconds a frame stays: 10 × delay for delays of 5 and more, else 100 (also for a frame
  // without a delay, which would otherwise rest for ever).
  static uint32_t WaitFor(int32_t delay);

  void SetFrames(std::vector<Frame> frames);
  size_t FrameCount() const { return frames_.size(); }
  size_t CurrentFrame() const { return current_; }
  bool Running() const { return due_.has_value(); }

  // Clears what a stopped run left of the current frame and draws it; the next step is due
  // after its wait. Nothing with fewer than two frames.
  void Start(AnimationCanvas& canvas, uint64_t nowMs);
  // Runs the steps due at nowMs: disposes of the current frame, moves to the next (clearing the
  // whole picture after the last) and draws it.
  void Poll(AnimationCanvas& canvas, uint64_t nowMs);
  void Stop() { due_.reset(); }
  // When the next step is due; none while stopped.
  std::optional<uint64_t> NextDue() const { return due_; }
  void Reset() {
    Stop();
    frames_.clear();
    current_ = 0;
  }

 private:
  void Show(AnimationCanvas& canvas, uint64_t nowMs);
  void Dispose(AnimationCanvas& canvas);

  std::vector<Frame> frames_;
  size_t current_ = 0;
  bool saved_ = false;
  std::optional<uint64_t> due_;
};

}  // namespace gantrel
