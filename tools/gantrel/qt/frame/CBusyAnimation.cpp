/*
 * Paints a fading ring of spokes into the label's pixmap, one frame per timer tick. The running
 * flag decides whether a frame has spokes or is blank, while the timer alone moves the frames on,
 * so a suspended animation keeps its picture.
 */
#include "CBusyAnimation.h"

#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <algorithm>

namespace gantrel::qt {

namespace {
constexpr int kSpokes = 12;
constexpr int kFrameMs = 80;
}  // namespace

CBusyAnimation::CBusyAnimation(int size, QWidget* parent) : QLabel(parent), size_(size), timer_(new QTimer(this)) {
  setFixedSize(size_, size_);
  timer_->setInterval(kFrameMs);
  QObject::connect(timer_, &QTimer::timeout, this, [this] {
    frame_ = (frame_ + 1) % kSpokes;
    DrawFrame();
  });
  DrawFrame();
}

void CBusyAnimation::DrawFrame() {
  QPixmap pixmap(size_, size_);
  pixmap.fill(Qt::transparent);
  if (running_) {
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double outer = size_ * 7.0 / 16.0;
    const double inner = size_ * 3.5 / 16.0;
    const double pen = std::max(1.6, size_ / 10.0);
    for (int i = 0; i < kSpokes; ++i) {
      // Steps since spoke i was the bright one: with frame_ at 2, spoke 2 has age 0 and alpha 255,
      // spoke 3 has age 11 and alpha 57, so the faintest spoke still shows.
      const int age = (frame_ - i + kSpokes) % kSpokes;
      p.save();
      p.translate(size_ / 2.0, size_ / 2.0);
      p.rotate(i * 360.0 / kSpokes);
      p.setPen(QPen(QColor(40, 80, 160, 255 - age * 18), pen, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(0, -inner), QPointF(0, -outer));
      p.restore();
    }
  }
  setPixmap(pixmap);
}

void CBusyAnimation::Start() {
  running_ = true;
  frame_ = 0;
  DrawFrame();
  timer_->start();
}

void CBusyAnimation::Stop() {
  running_ = false;
  timer_->stop();
  DrawFrame();
}

void CBusyAnimation::Suspend() { timer_->stop(); }

void CBusyAnimation::Continue() {
  if (running_) timer_->start();
}

}  // namespace gantrel::qt
