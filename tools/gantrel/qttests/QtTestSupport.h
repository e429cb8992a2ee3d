#pragma once
// Helpers of the window tests: pumping the event loop until something holds, synthetic mouse
// events, where pictures of windows go (build/<preset>/test-pictures), the checks that a
// dialog's controls show whole where its panel puts it, and message-box presenters that answer
// every question alike.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "platform/Debug.h"

namespace gantrel_qt_test {

// The path of a picture in the build tree's one folder for pictures of windows.
inline QString PicturePath(const std::string& name) {
  return QString::fromStdString(testsupport::PictureFolder() + "/" + name);
}

// Runs the event loop until `done` holds or the limit (30 s by default) passed; answers `done`.
inline bool PumpUntil(const std::function<bool()>& done, qint64 limitMs = 30000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < limitMs) QApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// Runs `then` from the window's events once a modal box or a popup menu is up (a command's
// question, chooser or wait box); the poll goes once it has run, or with the answer's pointer.
inline QPointer<QTimer> WhenModalUp(std::function<void()> then) {
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, then = std::move(then)] {
    if (!QApplication::activeModalWidget() && !QApplication::activePopupWidget()) return;
    poll->stop();
    poll->deleteLater();
    then();
  });
  poll->start(5);
  return poll;
}

inline void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

inline void Click(QWidget* w, QPoint at) {
  Mouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
  Mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  Mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// The panel column's width at its default and at its least, and the width a panel gives its
// dialog in it (the panel spans one pixel left of the column; the dialog runs from x = 1 to
// the panel's right edge less 1).
inline constexpr int kColumnWidth = 295;
inline constexpr int kColumnDialogWidth = kColumnWidth - 1;

// The shown direct children of `dialog` that stick out of `room` (the dialog's own rectangle
// when empty), each as "name x,y wxh"; `skip` is left out (a scroll bar, a size grip).
inline std::vector<std::string> ControlsOutside(QWidget& dialog, QRect room = {},
                                                const std::vector<const QWidget*>& skip = {}) {
  if (room.isEmpty()) room = dialog.rect();
  std::vector<std::string> outside;
  for (QWidget* child : dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (child->isHidden() || child->isWindow()) continue;
    bool skipped = false;
    for (const QWidget* s : skip) skipped = skipped || s == child;
    if (skipped || room.contains(child->geometry())) continue;
    const QRect g = child->geometry();
    outside.push_back(child->objectName().toStdString() + " " + std::to_string(g.x()) + "," + std::to_string(g.y()) +
                      " " + std::to_string(g.width()) + "x" + std::to_string(g.height()));
  }
  return outside;
}

// The shown labels and buttons of `dialog` (at any depth) whose text is wider than they are.
inline std::vector<std::string> CutTexts(QWidget& dialog) {
  std::vector<std::string> cut;
  for (QWidget* w : dialog.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&dialog)) continue;
    QString text;
    int room = 0;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (label->wordWrap() || label->text().isEmpty()) continue;
      text = label->text();
      room = label->contentsRect().width();
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      if (button->text().isEmpty()) continue;
      text = QString(button->text()).remove('&');
      room = button->width() - 8 - (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
    } else {
      continue;
    }
    const int needed = QFontMetrics(w->font()).horizontalAdvance(text);
    if (needed > room)
      cut.push_back(text.toStdString() + " (" + std::to_string(needed) + " in " + std::to_string(room) + ")");
  }
  return cut;
}

// What keeps a report list's texts from showing whole: a column that does not hold `text` in
// the list's font (cells keep 3 pixels each side), or columns running past the list's viewport.
inline std::vector<std::string> CutColumns(QTableView& report, int column, const QString& text) {
  std::vector<std::string> cut;
  const int needed = QFontMetrics(report.font()).horizontalAdvance(text) + 6;
  if (report.columnWidth(column) < needed)
    cut.push_back(text.toStdString() + " in column " + std::to_string(column) + " (" +
                  std::to_string(needed) + " in " + std::to_string(report.columnWidth(column)) + ")");
  const int total = report.horizontalHeader()->length();
  if (total > report.viewport()->width())
    cut.push_back("columns " + std::to_string(total) + " wide in " + std::to_string(report.viewport()->width()));
  return cut;
}

// Message-box presenters (platform::SetMessageBoxPresenter) that answer Yes, or No.
inline int AnswerYes(const char*, const char*, uint32_t) { return platform::mb::IdYes; }
inline int AnswerNo(const char*, const char*, uint32_t) { return platform::mb::IdNo; }

// What the user does while a question is open: the presenter RunAndAnswerYes runs it, then
// answers Yes. A test that sets it empties it again.
inline std::function<void()>& WhileAsked() {
  static std::function<void()> run;
  return run;
}
inline int RunAndAnswerYes(const char*, const char*, uint32_t) {
  if (WhileAsked()) WhileAsked()();
  return platform::mb::IdYes;
}

}  // namespace gantrel_qt_test
