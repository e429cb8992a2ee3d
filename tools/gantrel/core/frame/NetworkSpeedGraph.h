#pragma once
// The network speed bar's graph: the last 60 transfer-rate samples (the newest is the one being
// averaged now), the scale they are drawn to and the curve through them.
#include "Geometry.h"
#include "Painter.h"

#include <array>
#include <string>
#include <vector>

namespace gantrel {

class NetworkSpeedGraph {
 public:
  static constexpr int kSamples = 60;
  static constexpr int kGraphWidth = 240;
  static constexpr int kStep = 4;  // pixels per sample
  static constexpr int kBarWidth = 256;
  static constexpr int kBarHeight = 43;

  NetworkSpeedGraph() { samples_.fill(-1.0); }

  // The current sample becomes the mean of itself and `rate` (a slot never filled counts 0).
  void AddSample(double rate);
  // Every sample moves one place towards the oldest (a never-filled one as 0); the current
  // one starts at 0.
  void Shift();
  // The scale follows the samples before the current one: twice their maximum when that is
  // above the scale or below a third of it.
  void UpdateScale();

  double Sample(int i) const { return samples_[static_cast<size_t>(i)]; }
  double Scale() const { return scale_; }
  void SetScale(double scale) { scale_ = scale; }

  // The curve for a graph `graphHeight` high: x = 4i, y = H − trunc(H × sample / scale) with
  // H = graph height − 3; a slot never filled, or any slot while the scale is 0, lies on the
  // bottom line, and every point stays inside 0..H.
  std::vector<Point> Curve(int graphHeight) const;

  // Draws the graph for a bar rectangle `bar` (gripper and items already drawn): frame, title,
  // grid, the area under the curve and the curve. Updates the scale first.
  void Paint(Painter& p, const Rect& bar, SystemMetrics& system, const SystemColours& colours,
             const std::string& title);

 private:
  std::array<double, kSamples> samples_;
  int counter_ = 0;
  double scale_ = 0.0;
};

}  // namespace gantrel
