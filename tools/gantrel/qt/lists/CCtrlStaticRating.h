#pragma once
// The star rating of an asset as a picture the user sets by clicking or dragging across it.
// Letting go of the button tells the owner (the rating message), which then reads the rating.
#include <QWidget>
#include <functional>

#include "images/CKeywordImageList.h"
#include "panels/AssetDetailsControls.h"

namespace gantrel::qt {

class CCtrlStaticRating : public QWidget, public DetailsRatingControl {
 public:
  explicit CCtrlStaticRating(QWidget* parent = nullptr);

  // Runs once each time the user lets go of the button after a press on the control.
  void SetRatingPicked(std::function<void()> picked) { picked_ = std::move(picked); }

  QWidget* Widget() override { return this; }
  void SetRating(int value) override;
  int GetRating() const override { return rating_; }
  // The bitmap id shown: 148 for no stars up to 153 for five.
  int BitmapId() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void RateFrom(int x);

  int rating_ = 0;
  bool tracking_ = false;
  CKeywordImageList images_{80};
  std::function<void()> picked_;
};

}  // namespace gantrel::qt
