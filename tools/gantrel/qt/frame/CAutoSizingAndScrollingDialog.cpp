#include "CAutoSizingAndScrollingDialog.h"

#include <QScrollBar>
#include <QStyle>

namespace gantrel::qt {

CAutoSizingAndScrollingDialog::CAutoSizingAndScrollingDialog(int templateId, QWidget* parent)
    : CAutoSizingDialog(templateId, parent) {}

bool CAutoSizingAndScrollingDialog::OnInitDialog() {
  if (initialised_) return true;
  CAutoSizingDialog::OnInitDialog();
  // The content keeps the places it has at the initial height and the bar brings in what a
  // shorter dialog leaves out: the dialog takes whatever height its host gives it (a panel in
  // a small window), only its width stays at least the initial one.
  setMinimumHeight(0);
  bar_ = new QScrollBar(Qt::Vertical, this);
  QObject::connect(bar_, &QAbstractSlider::actionTriggered, bar_, [this](int action) {
    int code = -1;
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: code = sb::LineUp; break;
      case QAbstractSlider::SliderSingleStepAdd: code = sb::LineDown; break;
      case QAbstractSlider::SliderPageStepSub: code = sb::PageUp; break;
      case QAbstractSlider::SliderPageStepAdd: code = sb::PageDown; break;
      case QAbstractSlider::SliderMove: code = sb::ThumbTrack; break;
      case QAbstractSlider::SliderToMinimum: code = sb::Top; break;
      case QAbstractSlider::SliderToMaximum: code = sb::Bottom; break;
      default: return;
    }
    OnVScroll(code, bar_->sliderPosition());
  });
  PlaceBar();
  bar_->show();
  scroll_.Initialise(height());
  UpdateScrollBar();
  initialised_ = true;
  return true;
}

int CAutoSizingAndScrollingDialog::ScrollBarWidth() const {
  return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

void CAutoSizingAndScrollingDialog::PlaceBar() {
  const int extent = ScrollBarWidth();
  bar_->setGeometry(width() - extent, 0, extent, height());
  bar_->raise();
}

void CAutoSizingAndScrollingDialog::MoveContent(int dy) {
  if (dy == 0) return;
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (child != bar_) child->move(child->x(), child->y() + dy);
}

void CAutoSizingAndScrollingDialog::UpdateScrollBar() {
  if (!bar_) return;
  MoveContent(scroll_.UpdateScrollBar(height()));
  const ScrollBarInfo& info = scroll_.Info();
  const QSignalBlocker block(bar_);
  bar_->setRange(info.minimum, info.maximum);
  bar_->setPageStep(info.page);
  bar_->setSingleStep(1);
  bar_->setValue(info.position);
  bar_->setEnabled(info.enabled);
  bar_->show();
  update();
}

void CAutoSizingAndScrollingDialog::OnVScroll(int code, int trackPosition) {
  if (!bar_) return;
  int moved = scroll_.OnVScroll(code, trackPosition);
  bar_->setSliderPosition(scroll_.Info().position);
  if (moved == 0) return;
  MoveContent(moved);
  EmptyVirtual();
}

void CAutoSizingAndScrollingDialog::OnSize() {
  if (!bar_) {
    CAutoSizingDialog::OnSize();
    return;
  }
  // The rules hold the controls' unscrolled places: the content goes back to the top before
  // the layout pass, so that the pass does not place scrolled controls.
  MoveContent(scroll_.ScrolledOffset());
  scroll_.UpdateScrollBar(height());
  CAutoSizingDialog::OnSize();
  PlaceBar();
  UpdateScrollBar();
}

}  // namespace gantrel::qt
