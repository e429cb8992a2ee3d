#include "CAutoSizingDialog.h"

#include "QtAdapters.h"

#include <QResizeEvent>
#include <QSizeGrip>

namespace gantrel::qt {

CAutoSizingDialog::CAutoSizingDialog(int templateId, QWidget* parent) : QDialog(parent), templateId_(templateId) {}

CAutoSizingDialog::~CAutoSizingDialog() = default;

bool CAutoSizingDialog::OnInitDialog() {
  if (initCalled_) return true;
  initCalled_ = true;
  layout_.Initialise({0, 0, width(), height()});
  grip_ = new QSizeGrip(this);
  SetControlId(grip_, AnchorLayout::kSizeGripId);
  QSize size = grip_->sizeHint();
  grip_->setGeometry(width() - size.width(), height() - size.height(), size.width(), size.height());
  // A dialog inside another window (a panel's dialog, a search row) is sized by its host: a
  // grip there would lie over the controls in its corner and drag the main window's size.
  grip_->setVisible(isWindow());
  AnchoredControl rule;
  rule.controlId = AnchorLayout::kSizeGripId;
  rule.horizontalMode = anchor::Move;
  rule.verticalMode = anchor::Move;
  rule.rect = FromQRect(grip_->geometry());
  layout_.AddRule(rule);
  SizeLimits limits = layout_.GetSizeLimits();
  setMinimumSize(limits.minWidth, limits.minHeight);
  if (limits.maxWidth >= 0) setMaximumWidth(limits.maxWidth);
  if (limits.maxHeight >= 0) setMaximumHeight(limits.maxHeight);
  return true;
}

void CAutoSizingDialog::AnchorControl(int controlId, int horizontalMode, int verticalMode, uint8_t flag) {
  QWidget* control = FindControl(this, controlId);
  if (control) layout_.AnchorControl(controlId, horizontalMode, verticalMode, FromQRect(control->geometry()), flag);
}

void CAutoSizingDialog::UpdateControlRect(int controlId) {
  if (QWidget* control = FindControl(this, controlId)) layout_.UpdateControlRect(controlId, FromQRect(control->geometry()));
}

void CAutoSizingDialog::HideSizeGrip() {
  if (grip_) grip_->hide();
}

void CAutoSizingDialog::showEvent(QShowEvent* event) {
  // A dialog sized while hidden (a panel's dialog, placed by the panel before the window
  // shows) got its resizes before the layout existed, so nothing followed them: the show
  // that initialises the layout also runs one pass for the size the dialog has now.
  const bool initialising = !layout_.IsInitialised();
  OnInitDialog();
  if (initialising && layout_.IsInitialised()) OnSize();
  QDialog::showEvent(event);
}

void CAutoSizingDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (layout_.IsInitialised()) OnSize();
}

void CAutoSizingDialog::OnSize() { LayoutPass(); }

void CAutoSizingDialog::LayoutPass() {
  if (layout_.Rules().empty()) return;
  // Every control moves after the whole pass, as one deferred positioning.
  for (const ControlMove& move : layout_.OnSize({0, 0, width(), height()}, *this))
    if (QWidget* control = FindControl(this, move.controlId)) control->setGeometry(ToQRect(move.rect));
}

Rect CAutoSizingDialog::ControlRect(int controlId) {
  QWidget* control = FindControl(this, controlId);
  return control ? FromQRect(control->geometry()) : Rect{};
}

}  // namespace gantrel::qt
