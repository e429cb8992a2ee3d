#pragma once
// The bar between two open activity panels. Dragging it moves it up and down within the two
// panels' least heights; letting go gives both panels the space on their side (a
// panel left without space collapses) and the column is laid out again.
#include <QWidget>

namespace gantrel::qt {

class CCtrlHomePanel;
class CWndActivity;

class CWndActivitySplitter : public QWidget {
 public:
  CWndActivitySplitter(CCtrlHomePanel& host, QWidget* parent);

  void Attach(CWndActivity* upper, CWndActivity* lower) {
    upper_ = upper;
    lower_ = lower;
  }
  CWndActivity* Upper() const { return upper_; }
  CWndActivity* Lower() const { return lower_; }
  bool IsDragging() const { return dragging_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  CCtrlHomePanel& host_;
  CWndActivity* upper_ = nullptr;
  CWndActivity* lower_ = nullptr;
  bool dragging_ = false;
  int dragStartY_ = 0;  // in the host's coordinates
  int startTop_ = 0;
};

}  // namespace gantrel::qt
