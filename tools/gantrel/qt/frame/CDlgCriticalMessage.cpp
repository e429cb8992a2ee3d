#include "CDlgCriticalMessage.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>

#include "DialogSupport.h"
#include "frame/CriticalMessageThread.h"

namespace gantrel::qt {

CDlgCriticalMessage::CDlgCriticalMessage(const std::string& text)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
  setWindowTitle("Zalvory");
  setModal(false);
  resize(DialogSize(257, 51));
  auto* icon = new QLabel(this);
  icon->setPixmap(ProgramIcon(127).pixmap(32, 32));
  text_ = new QLabel(FromUtf8(text), this);
  NameControl(text_, 1115);
  auto* row = new QHBoxLayout(this);
  row->addWidget(icon);
  row->addWidget(text_, 1);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

QString CDlgCriticalMessage::Text() const { return text_->text(); }

void CDlgCriticalMessage::closeEvent(QCloseEvent* event) { event->ignore(); }

void CDlgCriticalMessage::keyPressEvent(QKeyEvent* event) { event->accept(); }

namespace {

class QtCriticalMessage : public CriticalMessageWindow {
 public:
  explicit QtCriticalMessage(const std::string& text) : dialog_(new CDlgCriticalMessage(text)) {
    dialog_->show();
    dialog_->repaint();
  }
  // Hide runs on the user-interface thread outside the window's own handlers, so the window
  // can go at once.
  ~QtCriticalMessage() override { delete dialog_; }

 private:
  QPointer<CDlgCriticalMessage> dialog_;
};

}  // namespace

void InstallQtCriticalMessages() {
  CriticalMessageThread::SetFactory(
      [](const std::string& text) { return std::make_unique<QtCriticalMessage>(text); });
  // The table is a static of the process: a message still shown when the application goes
  // would otherwise be closed at exit, after the windowing system it belongs to is gone.
  qAddPostRoutine([] { CriticalMessageThread::HideAll(); });
}

}  // namespace gantrel::qt
