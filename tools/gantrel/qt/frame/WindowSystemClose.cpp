/*
 * Watches the application's native X11 events for a close request aimed at one window while
 * another window is modal. The constructor looks up the two atoms and installs the filter; the
 * destructor removes it. A matching request calls the stored callback and is consumed, and
 * everything else goes on to Qt.
 */
#include "WindowSystemClose.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace gantrel::qt {

namespace {

// Waits for the server's reply, which the caller owns and must free; 0 stands for failure.
uint32_t InternAtom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::char_traits<char>::length(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (!reply) return 0;
  const uint32_t atom = reply->atom;
  std::free(reply);
  return atom;
}

}  // namespace

WindowSystemClose::WindowSystemClose(QWidget& window, std::function<void()> close)
    : window_(window), close_(std::move(close)) {
  // On another platform the atoms stay 0, and the filter then lets every event pass.
  if (auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
    if (xcb_connection_t* connection = x11->connection())
      SetAtoms(InternAtom(connection, "WM_PROTOCOLS"), InternAtom(connection, "WM_DELETE_WINDOW"));
  QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowSystemClose::~WindowSystemClose() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

void WindowSystemClose::SetAtoms(uint32_t protocols, uint32_t deleteWindow) {
  protocols_ = protocols;
  deleteWindow_ = deleteWindow;
}

bool WindowSystemClose::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t" || !message || deleteWindow_ == 0) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks an event sent by another client, so it is masked off before comparing.
  if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
  const auto* request = static_cast<const xcb_client_message_event_t*>(message);
  if (request->format != 32 || request->type != protocols_ || request->data.data32[0] != deleteWindow_) return false;
  // internalWinId does not create a native window, and is 0 until there is one.
  if (window_.internalWinId() == 0 || request->window != static_cast<xcb_window_t>(window_.internalWinId()))
    return false;
  // Not kept from the window: Qt delivers the close event itself.
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || modal->window() == window_.window()) return false;
  if (close_) close_();
  return true;
}

}  // namespace gantrel::qt
