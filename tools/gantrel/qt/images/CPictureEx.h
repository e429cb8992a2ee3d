#pragma once
// A control that shows a picture (any format Qt's image readers know) and plays animated GIF
// files. What it shows lives in an off-screen image that painting copies to the window. The
// animation runs on a timer of the user-interface thread, so nothing else ever draws into that
// image and stopping is immediate.
#include "images/GifAnimation.h"

#include <QBasicTimer>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QPainter;

namespace gantrel::qt {

class CPictureEx : public QWidget, private AnimationCanvas {
 public:
  explicit CPictureEx(QWidget* parent = nullptr);
  ~CPictureEx() override;

  // Loads a file of at most 64 MiB; a requested size with both numbers non-zero replaces the
  // picture's own. True when the picture was loaded and its off-screen image made.
  bool Load(const std::string& path, int width = 0, int height = 0);
  bool LoadFromMemory(const uint8_t* data, size_t size, int width = 0, int height = 0);
  // Starts an animation (false), or draws a still picture into the off-screen image and
  // repaints (true). False when nothing is loaded or thumbnails are not to be rendered.
  bool Draw();
  // Draws a still picture at (x, y) of painter with the picture's size.
  bool RenderTo(QPainter& painter, int x, int y);
  void StopAnimation();
  // Stops and drops everything; the background is white again.
  void Clear();

  // The sunken frame around the picture; the control grows by twice the edge.
  void SetClientEdge(bool on) { clientEdge_ = on; }
  static constexpr int kEdge = 2;
  // Source rectangle that painting copies; empty means the whole picture.
  void SetPaintRect(const QRect& r) { paintRect_ = r; }

  bool IsPrepared() const { return prepared_; }
  bool IsAnimated() const { return frames_.size() >= 2; }
  bool IsAnimating() const { return animation_.Running(); }
  size_t FrameCount() const { return frames_.size(); }
  size_t CurrentFrame() const { return animation_.CurrentFrame(); }
  QSize PictureSize() const { return size_; }
  QColor Background() const { return background_; }
  const QImage& Picture() const { return picture_; }

  // The animation's clock in milliseconds (a monotonic clock unless tests give their own),
  // and one step at the clock's present time, as the timer does it.
  void SetClock(std::function<uint64_t()> clock) { clock_ = std::move(clock); }
  void Step();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  struct Frame {
    QImage image;
    GifAnimation::Frame record;
  };
  bool LoadGif(const uint8_t* data, size_t size);
  bool LoadStill(const uint8_t* data, size_t size);
  bool Prepare(int width, int height);
  void RenderStill();
  void Schedule();
  uint64_t Now() const;

  bool DrawFrame(size_t index, const Area& area) override;
  void FillBackground(const Area& area) override;
  void SaveArea(const Area& area) override;
  void RestoreArea() override;
  void FillAll() override;
  void Invalidate() override { update(); }

  QRect paintRect_;
  QSize size_;
  QColor background_{255, 255, 255};
  bool prepared_ = false;
  bool clientEdge_ = false;
  QImage picture_;  // what the control shows
  QImage saved_;    // the area under a frame of disposal method 3
  QRect savedRect_;
  QImage still_;
  std::vector<Frame> frames_;
  GifAnimation animation_;
  QBasicTimer timer_;
  std::function<uint64_t()> clock_;
};

}  // namespace gantrel::qt
