#pragma once
// Helpers of the window tests: pumping the event loop until something holds, synthetic mouse
// events, and where pictures of windows go (build/<preset>/test-pictures).
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <string>

#include "TempFolder.h"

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

inline void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

inline void Click(QWidget* w, QPoint at) {
  Mouse(w, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
  Mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  Mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

}  // namespace gantrel_qt_test
