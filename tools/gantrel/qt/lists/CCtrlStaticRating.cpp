/*
 * Shows the rating as one picture and turns the pointer's x position into a new rating. A left
 * press starts tracking, moves rate again while it lasts, and the release rates once more before
 * telling the owner. SetRating changes the picture without telling the owner.
 */
#include "CCtrlStaticRating.h"

#include <QMouseEvent>
#include <QPainter>

#include "lists/StarRating.h"

namespace gantrel::qt {

CCtrlStaticRating::CCtrlStaticRating(QWidget* parent) : QWidget(parent) {
  AddDrawnRatingImages(images_);
  setCursor(Qt::PointingHandCursor);
  setMouseTracking(true);
}

void CCtrlStaticRating::SetRating(int value) {
  const int shown = RatingAfterSet(rating_, value);
  if (shown == rating_) return;
  rating_ = shown;
  update();
}

int CCtrlStaticRating::BitmapId() const { return kRatingBitmapBase + rating_; }

void CCtrlStaticRating::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  images_.Draw(images_.Find("rating" + std::to_string(rating_)), painter, QPoint(0, 0), false, false,
               palette().color(QPalette::Button));
}

void CCtrlStaticRating::RateFrom(int x) {
  const int stars = RatingFromPosition(x, width());
  if (stars == rating_) return;  // the picture changes only with the rating
  rating_ = stars;
  update();
}

void CCtrlStaticRating::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  RateFrom(static_cast<int>(event->position().x()));
  grabMouse();
  tracking_ = true;
}

void CCtrlStaticRating::mouseMoveEvent(QMouseEvent* event) {
  // Mouse tracking sends moves with no button held too; these leave the rating alone.
  if (tracking_ && (event->buttons() & Qt::LeftButton)) RateFrom(static_cast<int>(event->position().x()));
}

void CCtrlStaticRating::mouseReleaseEvent(QMouseEvent* event) {
  if (!tracking_ || event->button() != Qt::LeftButton) return;
  releaseMouse();
  RateFrom(static_cast<int>(event->position().x()));
  tracking_ = false;
  // Runs last, so the owner reads the final rating, and also when the rating is unchanged.
  if (picked_) picked_();
}

}  // namespace gantrel::qt
