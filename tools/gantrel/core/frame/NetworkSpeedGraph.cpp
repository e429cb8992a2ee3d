/*
 * Keeps a sliding window of transfer rates and draws it as a filled curve. New rates are averaged
 * into the last slot until a shift moves it into the past; painting first refits the scale to the
 * past slots, then maps each slot to a point.
 */
#include "NetworkSpeedGraph.h"

#include <algorithm>
#include <cmath>

namespace gantrel {

// Later rates weigh more: from 0, two rates of 100 give 50, then 75.
void NetworkSpeedGraph::AddSample(double rate) {
  double& current = samples_[kSamples - 1];
  current = (rate + std::max(current, 0.0)) / 2;
  counter_ = 0;
}

void NetworkSpeedGraph::Shift() {
  for (int i = 0; i + 1 < kSamples; ++i) samples_[static_cast<size_t>(i)] = std::max(samples_[static_cast<size_t>(i) + 1], 0.0);
  samples_[kSamples - 1] = 0.0;
}

// The band between a third and the whole keeps the scale from jumping at each paint: a peak of 50
// sets 100, which then holds for peaks from about 34 to 100. With only zeros the scale falls to 0.
void NetworkSpeedGraph::UpdateScale() {
  double m = 0.0;
  for (int i = 0; i + 1 < kSamples; ++i) m = std::max(m, samples_[static_cast<size_t>(i)]);
  if (m < scale_ / 3 || m > scale_) scale_ = 2 * m;
}

std::vector<Point> NetworkSpeedGraph::Curve(int graphHeight) const {
  int h = std::max(graphHeight - 3, 0);
  std::vector<Point> points;
  points.reserve(kSamples);
  for (int i = 0; i < kSamples; ++i) {
    double s = samples_[static_cast<size_t>(i)];
    int y = h;
    if (scale_ > 0 && s > 0) {
      // The current sample has no part in the scale and may exceed it; comparing as double before
      // the cast keeps a huge lift out of int. With h 36, scale 100 and sample 50 the lift is 18.
      double lift = std::trunc(h * s / scale_);
      y = lift >= h ? 0 : h - static_cast<int>(lift);
    }
    points.push_back({kStep * i, std::clamp(y, 0, h)});
  }
  return points;
}

void NetworkSpeedGraph::Paint(Painter& p, const Rect& bar, SystemMetrics& system, const SystemColours& colours,
                              const std::string& title) {
  int e = system.Edge();
  int height = bar.Height() - 2 * e;
  if (height <= 0) return;
  int ox = bar.left + 10, oy = bar.top + e;
  auto at = [&](Point q) { return Point{q.x + ox, q.y + oy}; };
  const Colour black{0, 0, 0}, white{255, 255, 255};
  Rect graph = Rect::FromSize(ox, oy, kGraphWidth, height);
  p.FillRect(graph, white);
  p.FrameRect(graph, black);
  FontSpec font{"Arial Black", 17, 700, false};
  p.DrawText(graph, title, font, colours.face, text::Centre | text::VCentre);
  for (int k = 0; k <= 5; ++k) {
    int x = kGraphWidth - 40 * k;
    p.Line(at({x, 1}), at({x, height - 2}), colours.shadow);
  }
  UpdateScale();
  std::vector<Point> curve = Curve(height);
  int h = std::max(height - 3, 0);
  std::vector<Point> area;
  area.reserve(curve.size() + 2);
  for (Point q : curve) area.push_back(at(q));
  // Two corners below the curve's ends close the polygon one pixel under the bottom line.
  area.push_back(at({curve.back().x, h + 1}));
  area.push_back(at({0, h + 1}));
  p.FillPolygon(area, colours.highlight);
  for (size_t i = 1; i < curve.size(); ++i) p.Line(at(curve[i - 1]), at(curve[i]), black);
}

}  // namespace gantrel
