/*
 * Shows the lines of a fatal error and lets the user continue or exit. Run starts from kEnd and
 * the button handlers or reject set answer_ before ending the modal loop, so without a press of
 * Continue the answer is to exit. The layout is computed by hand in resizeEvent.
 */
#include "CFatalReportDlg.h"

#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QSizeGrip>
#include "commands/CommandInFlight.h"
#include "frame/ModalLoop.h"

namespace gantrel::qt {

namespace {
constexpr int kMargin = 7;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kGrip = 15;
constexpr QSize kFirstSize(480, 300);
}  // namespace

CFatalReportDlg::CFatalReportDlg(const std::vector<std::string>& lines, QWidget* parent)
    : QDialog(parent), first_(kFirstSize) {
  setWindowTitle(QStringLiteral("Fatal Error"));
  list_ = new QListWidget(this);
  list_->setObjectName("1002");
  for (const std::string& line : lines) list_->addItem(QString::fromLocal8Bit(line.c_str()));
  continue_ = new QPushButton(QStringLiteral("Continue"), this);
  continue_->setObjectName("1003");
  end_ = new QPushButton(QStringLiteral("Exit"), this);
  end_->setObjectName("1004");
  end_->setDefault(true);
  grip_ = new QSizeGrip(this);
  QObject::connect(continue_, &QPushButton::clicked, this, [this] {
    answer_ = kContinue;
    done(kContinue);
  });
  QObject::connect(end_, &QPushButton::clicked, this, [this] {
    answer_ = kEnd;
    done(kEnd);
  });
  // The controls have to exist before the window gets a size, because resizeEvent places them
  // through their pointers.
  resize(first_);
  setMinimumSize(first_);
}

int CFatalReportDlg::Run() {
  answer_ = kEnd;
  // The report is a command of its own: a close that comes while it is up answers it as End.
  CommandInFlight::Scope report;
  // A loop that ends with zero counts as kEnd, whatever a handler stored before.
  if (!ModalLoop::Exec(*this)) answer_ = kEnd;
  return answer_;
}

// Escape and closing the window arrive here; the default result of 0 is replaced by kEnd.
void CFatalReportDlg::reject() {
  answer_ = kEnd;
  done(kEnd);
}

void CFatalReportDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int w = width();
  const int h = height();
  const int buttonsTop = h - kMargin - kButtonHeight;
  list_->setGeometry(kMargin, kMargin, w - 2 * kMargin, buttonsTop - 2 * kMargin);
  // The buttons are placed from the right edge, leaving room for the grip. At 480 by 300 their top
  // is 270, Exit starts at 383 and Continue at 301, and the list is 466 by 256.
  end_->setGeometry(w - kMargin - kGrip - kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight);
  continue_->setGeometry(end_->x() - kMargin - kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight);
  grip_->setGeometry(w - kGrip, h - kGrip, kGrip, kGrip);
  grip_->setVisible(!isMaximized() && !isMinimized());
}

}  // namespace gantrel::qt
