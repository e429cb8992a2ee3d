#pragma once
// The notification bar: one line of text on a coloured band; a click sends the notification's
// message to the main window, or hides a notification that has none.
#include "CCtrlCoolBar.h"
#include "frame/UserNotifyBand.h"

namespace gantrel::qt {

class CCtrlCoolUserNotify : public CCtrlCoolBar {
 public:
  explicit CCtrlCoolUserNotify(QWidget* parent = nullptr);

  void SetText(const std::string& text, uint32_t clickMessage);
  void SetColours(Colour top, Colour bottom, Colour textColour);
  UserNotifyBand& Band() { return band_; }

  QSize sizeHint() const override;

 protected:
  void PaintExtra(Painter& p, const Rect& client) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The band's height at a width: tall enough for every line of the text.
  int BandHeight(int width) const;

  UserNotifyBand band_;
  QtSystemMetrics system_;
};

}  // namespace gantrel::qt
