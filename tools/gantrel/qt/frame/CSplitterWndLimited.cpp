/*
 * Replaces QSplitter's drag handling so that a bar follows the mouse only within the range
 * GetHitRect returns. createHandle supplies the Handle, which asks its splitter for that range on
 * each move; sizes set by code never pass through it.
 */
#include "CSplitterWndLimited.h"

#include "frame/SplitterLimits.h"

#include <QMouseEvent>
#include <QSplitterHandle>

namespace gantrel::qt {

// A bar whose drags stop at the splitter's limits.
class CSplitterWndLimited::Handle : public QSplitterHandle {
 public:
  Handle(Qt::Orientation orientation, CSplitterWndLimited* splitter)
      : QSplitterHandle(orientation, splitter), owner_(splitter) {}

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) {
      // Remembers where the bar was grabbed: pressed 2 pixels in, with the pointer now at 310, it
      // goes to 308 instead of jumping to the pointer.
      offset_ = Along(e->position().toPoint());
      pressed_ = true;
    }
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!pressed_) return;
    const QPoint inSplitter = owner_->mapFromGlobal(e->globalPosition().toPoint());
    int pos = Along(inSplitter) - offset_;
    Rect allowed;
    owner_->GetHitRect(owner_->indexOf(this), allowed);
    if (pos < allowed.left) pos = allowed.left;
    if (pos > allowed.right) pos = allowed.right;
    moveSplitter(pos);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) pressed_ = false;
  }

 private:
  int Along(QPoint p) const { return orientation() == Qt::Horizontal ? p.x() : p.y(); }
  CSplitterWndLimited* owner_;
  int offset_ = 0;
  bool pressed_ = false;
};

CSplitterWndLimited::CSplitterWndLimited(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
  setChildrenCollapsible(true);
}

void CSplitterWndLimited::GetHitRect(int, Rect& rect) const {
  // The platform's range: anywhere across the splitter's client area.
  const int extent = orientation() == Qt::Horizontal ? width() : height();
  // A position is the bar's near edge, so its own width comes off: 800 less a handle of 5 gives 0
  // to 795 before the limits.
  rect = ApplySplitterLimits(Rect{0, 0, extent - handleWidth(), 0}, leftLimit_, rightLimit_);
}

QSplitterHandle* CSplitterWndLimited::createHandle() { return new Handle(orientation(), this); }

}  // namespace gantrel::qt
