#pragma once
// The application object of a benchmark that builds windows: one for the process, made on first
// use, drawing offscreen so that no display is needed.
#include <QApplication>

namespace benchsupport {

inline QApplication* OffscreenApp() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return app;
}

}  // namespace benchsupport
