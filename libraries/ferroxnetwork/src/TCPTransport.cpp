/*
 * Carries a connection over a plain TCP socket, either by connecting out in the constructor or by
 * accepting one local peer in Listen. Both ways end in AdoptSocket, after which Read, Peek, NCSend
 * and IsPending use the descriptor. Failures are kept in m_error instead of being thrown. Close
 * shuts the connection down but leaves the descriptor to the base class, so its number cannot be
 * reused under a reader that is still blocked.
 */
#include "TCPTransport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "HostRecord.h"
#include "NetworkLog.h"
#include "NetworkSettings.h"
#include "SocketIO.h"
#include "brov/base/Assert.h"

TCPTransport::TCPTransport() { m_host[0] = 0; }

TCPTransport::TCPTransport(const char* host, uint16_t port, const char* proxyHost,
                           uint16_t proxyPort) {
  if (!host) {
    BROV_ASSERT(false, "TCPTransport> NULL host");
    host = "";
  }
  const int32_t refused = RecordConnectTarget(host, port, proxyHost, proxyPort, m_host, m_port);
  if (refused != kErrorNone) {
    m_error.store(refused);
    return;
  }
  int32_t error = kErrorNone;
  AdoptSocket(ConnectToServer(host, port, proxyHost, proxyPort, error));
  m_error.store(error);
}

TCPTransport::~TCPTransport() = default;

int TCPTransport::Read(void* buffer, int size) {
  if (IsClosed()) return -1;
  const int received = ReceiveSome(Descriptor(), buffer, size, 0);
  // A shutdown by Close wakes a blocked recv, and its result must not pass for an ordinary end of
  // stream.
  if (IsClosed()) return -1;
  if (received < 0) {
    NetworkLog("TCPTransport::Read> recv returned error %d", errno);
    SetErrorIfNone(kErrorReceive);
  }
  return received;
}

int TCPTransport::Peek(void* buffer, int size) {
  if (IsClosed()) return -1;
  const int received = ReceiveSome(Descriptor(), buffer, size, MSG_PEEK);
  if (IsClosed()) return -1;
  if (received < 0) SetErrorIfNone(kErrorReceive);
  return received;
}

int TCPTransport::NCSend(const void* data, int length) {
  if (IsClosed() || Descriptor() < 0) return -1;
  return SendAll(Descriptor(), data, length);
}

void TCPTransport::Close() {
  m_error.store(kErrorClosed);
  ShutdownSocket();
}

// The caller owns the new transport. It is returned even when connecting failed, so its error has
// to be looked at.
NetTransport* TCPTransport::OpenSecondary(uint16_t port) { return new TCPTransport(m_host, port); }

// Asks the kernel how many bytes are waiting, without blocking. At the end of the stream the count
// is 0, so this is false there too.
bool TCPTransport::IsPending() {
  if (IsClosed() || Descriptor() < 0) return false;
  int waiting = 0;
  if (ioctl(Descriptor(), FIONREAD, &waiting) < 0) return false;
  return waiting > 0;
}

bool TCPTransport::Listen(uint16_t port) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    m_error.store(kErrorServer);
    return false;
  }
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  // Bound to the loopback address, so only programs on this machine can connect.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int accepted = -1;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      listen(listener, 1) == 0) {
    do {
      // Blocks without a time limit until a peer connects; the time-outs below apply only to the
      // accepted socket.
      accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    } while (accepted < 0 && errno == EINTR);
  }
  // One peer is enough, so the listener is closed on success and failure alike.
  close(listener);
  if (accepted < 0) {
    m_error.store(kErrorServer);
    return false;
  }
  const int seconds = GetNetworkSettings().ioTimeoutSeconds;
  // A zero timeval means no limit, and a negative setting is turned into that. With a limit, an
  // expired recv fails and Read records kErrorReceive.
  timeval value{seconds > 0 ? seconds : 0, 0};
  setsockopt(accepted, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
  setsockopt(accepted, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
  // The former socket is given up only once a new one is accepted; AdoptSocket would otherwise
  // overwrite its descriptor and leak it.
  ReleaseSocket();
  AdoptSocket(accepted);
  std::snprintf(m_host, sizeof m_host, "127.0.0.1");
  m_port = port;
  m_error.store(kErrorNone);
  return true;
}
