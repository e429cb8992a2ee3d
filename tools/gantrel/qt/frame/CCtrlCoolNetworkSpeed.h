#pragma once
// The network speed bar: a scrolling graph of the recent transfer rate.
#include "CCtrlCoolBar.h"
#include "frame/NetworkSpeedGraph.h"

namespace gantrel::qt {

class CCtrlCoolNetworkSpeed : public CCtrlCoolBar {
 public:
  explicit CCtrlCoolNetworkSpeed(QWidget* parent = nullptr);

  void AddSample(double rate) { graph_.AddSample(rate); }
  void Shift() { graph_.Shift(); }
  // Redraws at once.
  void Refresh() { repaint(); }
  NetworkSpeedGraph& Graph() { return graph_; }

  QSize sizeHint() const override { return {NetworkSpeedGraph::kBarWidth, NetworkSpeedGraph::kBarHeight}; }

 protected:
  void PaintExtra(Painter& p, const Rect& client) override;

 private:
  NetworkSpeedGraph graph_;
  QtSystemMetrics system_;
};

}  // namespace gantrel::qt
