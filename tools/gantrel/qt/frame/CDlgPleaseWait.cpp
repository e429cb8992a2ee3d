#include "CDlgPleaseWait.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "DialogSupport.h"
#include "ModalLoop.h"
#include "commands/CommandInFlight.h"

namespace gantrel::qt {

// The program's own waiting animation: a dot running round a ring, frame after frame, looping.
class CDlgPleaseWait::Animation : public QWidget {
 public:
  explicit Animation(QWidget* parent) : QWidget(parent) {
    setFixedSize(48, 48);
    timer_.setInterval(80);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      frame_ = (frame_ + 1) % kFrames;
      update();
    });
  }
  void Play() { timer_.start(); }
  void Stop() { timer_.stop(); }
  bool Playing() const { return timer_.isActive(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(180, 180, 180), 3));
    p.drawEllipse(QRectF(8, 8, 32, 32));
    p.save();
    p.translate(24, 24);
    p.rotate(360.0 * frame_ / kFrames);
    p.setBrush(QColor(30, 90, 160));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(-4, -20, 8, 8));
    p.restore();
  }

 private:
  static constexpr int kFrames = 12;
  QTimer timer_;
  int frame_ = 0;
};

CDlgPleaseWait::CDlgPleaseWait(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      previousFocus_(QApplication::focusWidget()) {
  setWindowTitle("Please Wait...");
  // Shown without a loop of its own, it still keeps the user from the other windows while the
  // caller's work runs between its steps.
  setWindowModality(Qt::ApplicationModal);
  resize(DialogSize(237, 67));
  text_ = new QLabel(this);
  // The line takes the dialog's width, never sets it: a long text is shortened to fit.
  text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  NameControl(text_, 1011);
  progress_ = new QProgressBar(this);
  progress_->setTextVisible(false);
  NameControl(progress_, 1074);
  animation_ = new Animation(this);
  NameControl(animation_, 1089);
  auto* cancel = new QPushButton("Cancel", this);
  NameControl(cancel, 1002);
  QObject::connect(cancel, &QPushButton::clicked, this, [this] {
    if (cancel_) *cancel_ = true;
  });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(animation_, 0, Qt::AlignHCenter);
  layout->addWidget(text_);
  layout->addWidget(progress_);
  layout->addWidget(cancel, 0, Qt::AlignRight);
}

CDlgPleaseWait::~CDlgPleaseWait() {
  // The keys go where they went before the work began, without a click.
  hide();
  if (previousFocus_ && previousFocus_->isVisible()) {
    previousFocus_->activateWindow();
    previousFocus_->setFocus(Qt::OtherFocusReason);
  }
}

void CDlgPleaseWait::SetText(const std::string& text) {
  fullText_ = FromUtf8(text);
  ShowText();
}

void CDlgPleaseWait::ShowText() {
  const QString shown = text_->fontMetrics().elidedText(fullText_, Qt::ElideMiddle, text_->contentsRect().width());
  text_->setText(shown);
  text_->setToolTip(shown == fullText_ ? QString() : fullText_);
}

void CDlgPleaseWait::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ShowText();
}
bool CDlgPleaseWait::Animating() const { return animation_->Playing(); }
void CDlgPleaseWait::SetRange(int low, int high) { progress_->setRange(low, high); }

void CDlgPleaseWait::SetPosition(int position) {
  progress_->setValue(position);
  repaint();
}

void CDlgPleaseWait::RunPendingEvents() {
  ModalLoop::RunPendingEvents();
  // A close that came among the events (the close box, Exit, the session's end) is this box's
  // Cancel: the work stops where its Cancel stops it, and the close comes once it has ended.
  if (cancel_ && CommandInFlight::CancelRequested()) *cancel_ = true;
}

void CDlgPleaseWait::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  animation_->Play();
}

void CDlgPleaseWait::hideEvent(QHideEvent* event) {
  animation_->Stop();
  QDialog::hideEvent(event);
}

}  // namespace gantrel::qt
