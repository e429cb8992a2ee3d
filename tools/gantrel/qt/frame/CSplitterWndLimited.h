#pragma once
// The main frame's splitter: a bar the user cannot drag left of the left limit. The program
// itself may still set any column width (column 0 to 0 hides the panels).
#include "frame/Geometry.h"

#include <QSplitter>

namespace gantrel::qt {

class CSplitterWndLimited : public QSplitter {
 public:
  explicit CSplitterWndLimited(QWidget* parent = nullptr);

  void SetLeftLimit(int x) { leftLimit_ = x; }
  int GetLeftLimit() const { return leftLimit_; }
  int GetRightLimit() const { return rightLimit_; }
  // The allowed positions of the bar `hit` (its index), limits applied.
  void GetHitRect(int hit, Rect& rect) const;

 protected:
  QSplitterHandle* createHandle() override;

 private:
  class Handle;
  int leftLimit_ = -1;
  int rightLimit_ = -1;
};

}  // namespace gantrel::qt
