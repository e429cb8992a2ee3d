#pragma once
// The window system's close request for the main window (its close box, the window manager's
// Close) while a box of the running command keeps the user from the window: a wait box, a
// question, a chooser. Qt drops such a request for a window below a modal one, so the close box
// would do nothing and the close be lost; this filter reads the request as the window system
// sends it (X11: WM_DELETE_WINDOW in a WM_PROTOCOLS message) and hands it to the frame's close,
// which cancels the command (its box answered as Cancel) and closes once it has ended. When no
// box is up the request goes on to Qt, which delivers it as the window's close event.
#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>

class QWidget;

namespace gantrel::qt {

class WindowSystemClose : public QAbstractNativeEventFilter {
 public:
  // Filters the application's native events from now until it goes; `close` is the frame's
  // close box. The request's names are read from the X server when Qt runs on one.
  WindowSystemClose(QWidget& window, std::function<void()> close);
  ~WindowSystemClose() override;
  WindowSystemClose(const WindowSystemClose&) = delete;
  WindowSystemClose& operator=(const WindowSystemClose&) = delete;

  // The X atoms that name the request (a test that sends one sets its own).
  void SetAtoms(uint32_t protocols, uint32_t deleteWindow);

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  QWidget& window_;
  std::function<void()> close_;
  uint32_t protocols_ = 0;
  uint32_t deleteWindow_ = 0;
};

}  // namespace gantrel::qt
