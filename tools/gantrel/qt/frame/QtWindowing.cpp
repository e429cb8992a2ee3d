#include "QtWindowing.h"

#include "ThreadHandover.h"

#include "platform/Clock.h"
#include "platform/Debug.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

namespace gantrel::qt {

QtWindowing& QtWindowing::Instance() {
  static QtWindowing* instance = new QtWindowing();  // lives as long as the process
  return *instance;
}

QtWindowing::QtWindowing() : timer_(std::make_unique<QTimer>()) {
  dispatcher_.SetWake([this] {
    PostToThreadOf(qApp, [this] {
      GANTREL_CHECK_ON_THREAD_OF(qApp);
      dispatcher_.RunPending();
    });
  });
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer_.get(), &QTimer::timeout, [this] {
    timers_.RunDue();
    Reschedule();
  });
  timers_.SetChanged([this] { Reschedule(); });
}

QtWindowing::~QtWindowing() = default;

void QtWindowing::Reschedule() {
  // The timer is the window thread's: a worker's timer reaches it through the dispatcher.
  GANTREL_CHECK_ON_THREAD_OF(timer_.get());
  std::optional<uint64_t> next = timers_.NextDue();
  if (!next) {
    timer_->stop();
    return;
  }
  uint64_t now = platform::MonotonicNanoseconds();
  uint64_t waitMs = *next > now ? (*next - now + 999999) / 1000000 : 0;
  timer_->start(static_cast<int>(waitMs > 0x7FFFFFFF ? 0x7FFFFFFF : waitMs));
}

namespace {

struct ButtonSet {
  QMessageBox::StandardButton buttons[3];
};

int AnswerOf(QMessageBox::StandardButton b) {
  switch (b) {
    case QMessageBox::Ok: return platform::mb::IdOk;
    case QMessageBox::Cancel: return platform::mb::IdCancel;
    case QMessageBox::Abort: return platform::mb::IdAbort;
    case QMessageBox::Retry: return platform::mb::IdRetry;
    case QMessageBox::Ignore: return platform::mb::IdIgnore;
    case QMessageBox::Yes: return platform::mb::IdYes;
    case QMessageBox::No: return platform::mb::IdNo;
    default: return platform::mb::IdCancel;
  }
}

int Presenter(const char* text, const char* caption, uint32_t style) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return platform::mb::IdCancel;
  if (QThread::currentThread() == app->thread()) return ShowQtMessageBox(text, caption, style);
  int answer = platform::mb::IdCancel;
  RunOnThreadOfAndWait(app, [&] { answer = ShowQtMessageBox(text, caption, style); });
  return answer;
}

}  // namespace

int ShowQtMessageBox(const char* text, const char* caption, uint32_t style) {
  static const ButtonSet kSets[] = {
      {{QMessageBox::Ok, QMessageBox::NoButton, QMessageBox::NoButton}},
      {{QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::NoButton}},
      {{QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore}},
      {{QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}},
      {{QMessageBox::Yes, QMessageBox::No, QMessageBox::NoButton}},
      {{QMessageBox::Retry, QMessageBox::Cancel, QMessageBox::NoButton}},
  };
  uint32_t set = style & 0xF;
  if (set > 5) set = 0;
  QMessageBox box;
  box.setText(QString::fromUtf8(text ? text : ""));
  box.setWindowTitle(QString::fromUtf8(caption ? caption : ""));
  switch (style & 0xF0) {
    case platform::mb::IconStop: box.setIcon(QMessageBox::Critical); break;
    case platform::mb::IconQuestion: box.setIcon(QMessageBox::Question); break;
    case platform::mb::IconExclamation: box.setIcon(QMessageBox::Warning); break;
    case platform::mb::IconInformation: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  QMessageBox::StandardButtons buttons;
  int count = 0;
  for (QMessageBox::StandardButton b : kSets[set].buttons)
    if (b != QMessageBox::NoButton) {
      buttons |= b;
      ++count;
    }
  box.setStandardButtons(buttons);
  int defaultIndex = static_cast<int>((style >> 8) & 0xF);
  if (defaultIndex >= count) defaultIndex = 0;
  box.setDefaultButton(kSets[set].buttons[defaultIndex]);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  if (!clicked) return AnswerOf(box.escapeButton() ? box.standardButton(box.escapeButton()) : QMessageBox::Cancel);
  return AnswerOf(box.standardButton(clicked));
}

void InstallQtMessageBoxPresenter() { platform::SetMessageBoxPresenter(&Presenter); }

namespace {

QString Filters(const FileDialogRequest& request) {
  QStringList out;
  for (const std::string& f : request.filters) {
    QString entry = QString::fromStdString(f);
    int bar = entry.indexOf('|');
    if (bar < 0) {
      out << entry;
      continue;
    }
    QString patterns = entry.mid(bar + 1);
    patterns.replace(';', ' ');
    out << entry.left(bar) + " (" + patterns + ")";
  }
  return out.join(";;");
}

QString StartIn(const FileDialogRequest& request) {
  QString folder = QString::fromStdString(request.folder);
  if (request.fileName.empty()) return folder;
  return folder.isEmpty() ? QString::fromStdString(request.fileName)
                          : folder + "/" + QString::fromStdString(request.fileName);
}

}  // namespace

bool QtFileDialogs::OpenFiles(const FileDialogRequest& request, std::vector<std::string>& chosen) {
  chosen.clear();
  QString title = QString::fromStdString(request.title);
  if (request.multiple) {
    for (const QString& f : QFileDialog::getOpenFileNames(parent_, title, StartIn(request), Filters(request)))
      chosen.push_back(f.toStdString());
  } else {
    QString f = QFileDialog::getOpenFileName(parent_, title, StartIn(request), Filters(request));
    if (!f.isEmpty()) chosen.push_back(f.toStdString());
  }
  return !chosen.empty();
}

bool QtFileDialogs::SaveFile(const FileDialogRequest& request, std::string& chosen) {
  QString f = QFileDialog::getSaveFileName(parent_, QString::fromStdString(request.title), StartIn(request),
                                           Filters(request));
  // A name given without a suffix gets the default one.
  if (!f.isEmpty() && !request.defaultSuffix.empty() && QFileInfo(f).suffix().isEmpty())
    f += "." + QString::fromStdString(request.defaultSuffix);
  chosen = f.toStdString();
  return !f.isEmpty();
}

bool QtFileDialogs::PickFolder(const FileDialogRequest& request, std::string& chosen) {
  QString f = QFileDialog::getExistingDirectory(parent_, QString::fromStdString(request.title),
                                                QString::fromStdString(request.folder));
  chosen = f.toStdString();
  return !f.isEmpty();
}

void QtClipboard::SetText(const std::string& text) { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); }

std::string QtClipboard::GetText() { return QGuiApplication::clipboard()->text().toStdString(); }

}  // namespace gantrel::qt
