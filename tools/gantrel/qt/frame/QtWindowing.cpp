/*
 * Ties the program's dispatcher, timer service, questions, file choosers and clipboard to Qt's
 * event loop. A wake of the dispatcher becomes a closure posted to the application's thread, and
 * one single-shot QTimer is set again for the earliest due time after each change or timeout.
 * Message boxes and choosers run through ModalLoop::Exec, whose empty result means the loop was
 * ended from outside and is answered as a refusal. A box asked for by a worker is shown on the
 * window thread while the worker blocks for the answer.
 */
#include "QtWindowing.h"

#include "ModalLoop.h"
#include "ThreadHandover.h"

#include "commands/CommandInFlight.h"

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

// The first call decides which thread owns the QTimer, so it must come from the window thread;
// Reschedule checks against that owner.
QtWindowing& QtWindowing::Instance() {
  // Held by a pointer that is not deleted, so the QTimer is not destroyed during static
  // destruction, when the application object may already be gone.
  static QtWindowing* instance = new QtWindowing();  // lives as long as the process
  return *instance;
}

QtWindowing::QtWindowing() : timer_(std::make_unique<QTimer>()) {
  // A wake may come from a worker. The closure is queued, so RunPending runs in a later turn of
  // the event loop on the application's thread and not inside the call that woke it.
  dispatcher_.SetWake([this] {
    PostToThreadOf(qApp, [this] {
      GANTREL_CHECK_ON_THREAD_OF(qApp);
      dispatcher_.RunPending();
    });
  });
  // Single shot, because the wait differs each time: the timeout runs what is due and then
  // Reschedule works out the next wait.
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer_.get(), &QTimer::timeout, [this] {
    timers_.RunDue();
    Reschedule();
  });
  timers_.SetChanged([this] { Reschedule(); });
}

QtWindowing::~QtWindowing() = default;

// Points the one QTimer at the earliest due time; starting it again replaces the wait it had.
void QtWindowing::Reschedule() {
  // The timer is the window thread's: a worker's timer reaches it through the dispatcher.
  GANTREL_CHECK_ON_THREAD_OF(timer_.get());
  std::optional<uint64_t> next = timers_.NextDue();
  // With nothing waiting the timer is stopped, or a wait set for a timer since removed would still
  // fire.
  if (!next) {
    timer_->stop();
    return;
  }
  uint64_t now = platform::MonotonicNanoseconds();
  // Nanoseconds are rounded up to whole milliseconds, so that the timer does not fire before the
  // due time: 1,500,000 ns left gives 2,499,999 / 1,000,000 = 2 ms. A due time already past gives
  // 0, and the test before the subtraction keeps the unsigned difference from wrapping.
  uint64_t waitMs = *next > now ? (*next - now + 999999) / 1000000 : 0;
  // QTimer takes an int, so a longer wait is cut to 0x7FFFFFFF ms; the timeout then calls
  // Reschedule, which waits for the rest.
  timer_->start(static_cast<int>(waitMs > 0x7FFFFFFF ? 0x7FFFFFFF : waitMs));
}

namespace {

// One choice of buttons in display order; unused places hold NoButton and come last, so that a
// count of real buttons also bounds the index of the default one.
struct ButtonSet {
  QMessageBox::StandardButton buttons[3];
};

// Turns Qt's button into the platform's id; a button outside the sets, NoButton included, counts
// as Cancel.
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

// Chooses the thread for a box. On the window thread it is shown directly, since waiting for that
// thread from itself would never end.
int Presenter(const char* text, const char* caption, uint32_t style) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return platform::mb::IdCancel;
  if (QThread::currentThread() == app->thread()) return ShowQtMessageBox(text, caption, style);
  // This stays the answer if the application object goes before the posted closure runs. The
  // closure may capture by reference because this call does not return until the closure is gone.
  int answer = platform::mb::IdCancel;
  // A worker's question is a command of its own on the window thread: a close that comes while
  // it is open answers it as Cancel, and the worker, no longer waiting, can be stopped.
  RunOnThreadOfAndWait(app, [&] {
    CommandInFlight::Scope question;
    answer = ShowQtMessageBox(text, caption, style);
  });
  return answer;
}

}  // namespace

// Reads three fields of style: bits 0 to 3 choose the button set, bits 4 to 7 the icon and bits 8
// to 11 the default button. A style of 0x104 gives set 4, Yes and No, with button 1, No, as the
// default.
int ShowQtMessageBox(const char* text, const char* caption, uint32_t style) {
  // The position in this table is the value of the low four bits of style, so the order must not
  // change.
  static const ButtonSet kSets[] = {
      {{QMessageBox::Ok, QMessageBox::NoButton, QMessageBox::NoButton}},
      {{QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::NoButton}},
      {{QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore}},
      {{QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}},
      {{QMessageBox::Yes, QMessageBox::No, QMessageBox::NoButton}},
      {{QMessageBox::Retry, QMessageBox::Cancel, QMessageBox::NoButton}},
  };
  uint32_t set = style & 0xF;
  // A value beyond the table falls back to the single OK button, which also keeps the index in
  // range.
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
  // A default beyond the set's buttons becomes the first: style 0x204 asks for button 2 of Yes and
  // No, so Yes is the default.
  if (defaultIndex >= count) defaultIndex = 0;
  box.setDefaultButton(kSets[set].buttons[defaultIndex]);
  // A close answers the question as its Cancel: the set's Cancel, else its No, else its first
  // button (Abort, or the OK of a box that only tells).
  const std::optional<int> ended = ModalLoop::Exec(box);
  if (!ended) {
    for (QMessageBox::StandardButton b : {QMessageBox::Cancel, QMessageBox::No})
      if (buttons.testFlag(b)) return AnswerOf(b);
    return AnswerOf(kSets[set].buttons[0]);
  }
  QAbstractButton* clicked = box.clickedButton();
  // When no button was recorded as clicked, the box's escape button gives the answer, or Cancel if
  // it has none.
  if (!clicked) return AnswerOf(box.escapeButton() ? box.standardButton(box.escapeButton()) : QMessageBox::Cancel);
  return AnswerOf(box.standardButton(clicked));
}

void InstallQtMessageBoxPresenter() {
  platform::SetMessageBoxPresenter(&Presenter);
  InstallQuestionCheck();
}

// Questions from a worker, or asked before there is an application object, pass unchecked here.
void InstallQuestionCheck() {
  platform::SetMessageBoxCheck([] {
    // A worker's question is shown as a command of its own on the window thread (Presenter).
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) ModalLoop::CheckInCommand("a question");
  });
}

namespace {

// Builds Qt's filter string from entries of the form name|patterns: "Images|*.bmp;*.png" becomes
// "Images (*.bmp *.png)". An entry without a bar is passed on as it is, and entries are joined by
// the double semicolon Qt splits them at.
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

// QFileDialog takes a start path that may end in a file name, which it then preselects; without a
// folder the name alone is given.
QString StartIn(const FileDialogRequest& request) {
  QString folder = QString::fromStdString(request.folder);
  if (request.fileName.empty()) return folder;
  return folder.isEmpty() ? QString::fromStdString(request.fileName)
                          : folder + "/" + QString::fromStdString(request.fileName);
}

}  // namespace

namespace {

// The chooser's own loop (ModalLoop): a close asked for meanwhile answers it as Cancel, with
// nothing chosen.
QStringList Choose(QWidget* parent, const FileDialogRequest& request, QFileDialog::AcceptMode accept,
                   QFileDialog::FileMode mode, const QString& startIn) {
  QFileDialog chooser(parent, QString::fromStdString(request.title), startIn);
  chooser.setAcceptMode(accept);
  chooser.setFileMode(mode);
  if (mode == QFileDialog::Directory)
    chooser.setOption(QFileDialog::ShowDirsOnly, true);
  else
    chooser.setNameFilter(Filters(request));
  // A loop ended from outside has no dialog result and is treated as Rejected, so the callers see
  // an empty list in both cases.
  if (ModalLoop::Exec(chooser).value_or(QDialog::Rejected) != QDialog::Accepted) return {};
  return chooser.selectedFiles();
}

}  // namespace

// The list is cleared first, so a cancelled dialog leaves it empty and not holding an earlier
// choice.
bool QtFileDialogs::OpenFiles(const FileDialogRequest& request, std::vector<std::string>& chosen) {
  chosen.clear();
  const QStringList files = Choose(parent_, request, QFileDialog::AcceptOpen,
                                   request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile,
                                   StartIn(request));
  for (const QString& f : files)
    if (!f.isEmpty()) chosen.push_back(f.toStdString());
  return !chosen.empty();
}

// On Cancel the result is false and chosen becomes empty. The default suffix is given without its
// dot: with "txt", "report" becomes "report.txt", while "report.v2" already has a suffix and is
// kept.
bool QtFileDialogs::SaveFile(const FileDialogRequest& request, std::string& chosen) {
  const QStringList files = Choose(parent_, request, QFileDialog::AcceptSave, QFileDialog::AnyFile, StartIn(request));
  QString f = files.isEmpty() ? QString() : files.first();
  // A name given without a suffix gets the default one.
  if (!f.isEmpty() && !request.defaultSuffix.empty() && QFileInfo(f).suffix().isEmpty())
    f += "." + QString::fromStdString(request.defaultSuffix);
  chosen = f.toStdString();
  return !f.isEmpty();
}

// Starts in the folder alone; the request's file name and filters play no part.
bool QtFileDialogs::PickFolder(const FileDialogRequest& request, std::string& chosen) {
  const QStringList files = Choose(parent_, request, QFileDialog::AcceptOpen, QFileDialog::Directory,
                                   QString::fromStdString(request.folder));
  const QString f = files.isEmpty() ? QString() : files.first();
  chosen = f.toStdString();
  return !f.isEmpty();
}

void QtClipboard::SetText(const std::string& text) { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); }

// Gives UTF-8, and an empty string when the clipboard holds no text.
std::string QtClipboard::GetText() { return QGuiApplication::clipboard()->text().toStdString(); }

}  // namespace gantrel::qt
