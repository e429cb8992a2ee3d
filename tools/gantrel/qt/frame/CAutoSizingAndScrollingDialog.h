#pragma once
// A resizable dialog whose content scrolls vertically when the dialog is lower than it: the
// content is the initial dialog and 20 pixels more; the bar sits along the right edge.
#include "CAutoSizingDialog.h"
#include "frame/DialogScroll.h"

class QScrollBar;

namespace gantrel::qt {

class CAutoSizingAndScrollingDialog : public CAutoSizingDialog {
 public:
  explicit CAutoSizingAndScrollingDialog(int templateId = 0, QWidget* parent = nullptr);

  bool OnInitDialog() override;
  // New range for the present height; content and bar go back to the top.
  void UpdateScrollBar();
  // A scroll step (sb:: codes); the content moves by what the bar moved.
  void OnVScroll(int code, int trackPosition = 0);
  QScrollBar* ScrollBar() const { return bar_; }
  // How wide the bar is along the right edge, also before the first show has made it.
  int ScrollBarWidth() const;
  const DialogScroll& Scroll() const { return scroll_; }

 protected:
  void OnSize() override;

 private:
  void MoveContent(int dy);
  void PlaceBar();

  DialogScroll scroll_;
  QScrollBar* bar_ = nullptr;
  bool initialised_ = false;
};

}  // namespace gantrel::qt
