// Host look-up, connecting a socket with time-outs, and the tunnel through an HTTP proxy; each
// step gives up when the thread's NetCancelScope is raised.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "NetCancelScope.h"
#include "NetTransport.h"
#include "NetworkLog.h"
#include "NetworkSettings.h"
#include "SocketIO.h"
#include "brov/base/AnsiString.h"

namespace {

// Longest proxy reply head read before giving up on the tunnel.
constexpr int kMaxTunnelReply = 8 * 1024;

bool IsDottedText(const char* host) {
  for (const char* p = host; *p; ++p)
    if (!(*p >= '0' && *p <= '9') && *p != '.') return false;
  return true;
}

// Four numbers of one to three digits, each at most 255, joined by dots; else 0.
uint32_t ParseDottedQuad(const char* text) {
  uint8_t bytes[4];
  const char* p = text;
  for (int part = 0; part < 4; ++part) {
    int value = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
      value = value * 10 + (*p - '0');
      if (++digits > 3) return 0;
      ++p;
    }
    if (digits == 0 || value > 255) return 0;
    bytes[part] = static_cast<uint8_t>(value);
    if (part < 3) {
      if (*p != '.') return 0;
      ++p;
    }
  }
  if (*p != 0) return 0;
  uint32_t address;
  std::memcpy(&address, bytes, 4);
  return address;
}

bool ConnectWithin(int socket, const sockaddr_in& address, int timeoutSeconds) {
  const int flags = fcntl(socket, F_GETFL, 0);
  if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0) return false;
  int result = connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (result < 0 && errno == EINPROGRESS) {
    if (WaitForSocket(socket, POLLOUT, timeoutSeconds) != 1) return false;
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) < 0) return false;
    if (error != 0) {
      errno = error;
      return false;
    }
    result = 0;
  }
  if (result < 0) return false;
  return fcntl(socket, F_SETFL, flags) == 0;
}

void SetTimeouts(int socket, int seconds) {
  timeval value{seconds > 0 ? seconds : 0, 0};
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
  setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

bool HostHasLineBreak(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

// Whether a proxy's status line grants the tunnel: "HTTP/" digit "." digit, a blank and a
// 2xx code. Any other answer (a refusal, an error page, something that is not HTTP) means the
// stream that follows is the proxy's, not the server's.
bool TunnelGranted(const std::string& statusLine) {
  const char* p = statusLine.c_str();
  if (std::strncmp(p, "HTTP/", 5) != 0) return false;
  p += 5;
  if (!std::isdigit(static_cast<unsigned char>(p[0])) || p[1] != '.' ||
      !std::isdigit(static_cast<unsigned char>(p[2])) || p[3] != ' ')
    return false;
  p += 4;
  return p[0] == '2' && std::isdigit(static_cast<unsigned char>(p[1])) &&
         std::isdigit(static_cast<unsigned char>(p[2])) && (p[3] == ' ' || p[3] == 0);
}

// Reads the proxy's reply head up to the empty line that ends it; true when the proxy opened
// the tunnel.
bool ReadTunnelReply(int socket, int timeoutSeconds) {
  std::string statusLine;
  bool firstLine = true;
  int lineLength = 0;
  for (int total = 0; total < kMaxTunnelReply; ++total) {
    char c;
    const int received = ReceiveWithin(socket, &c, 1, timeoutSeconds);
    if (received != 1) {
      NetworkLog("ConnectToServer> recv failed with error %d\n", received < 0 ? errno : 0);
      return false;
    }
    if (c == '\n') {
      if (lineLength == 0) {
        if (firstLine) continue;
        if (TunnelGranted(statusLine)) return true;
        NetworkLog("ConnectToServer> the proxy refused the tunnel: '%s'", statusLine.c_str());
        return false;
      }
      firstLine = false;
      lineLength = 0;
    } else if (c != '\r') {
      if (firstLine) statusLine += c;
      ++lineLength;
    }
  }
  NetworkLog("ConnectToServer> the proxy's reply is too long");
  return false;
}

// The first IPv4 address the system's resolver gives for host, or 0.
uint32_t LookUp(const char* host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return 0;
  uint32_t address = 0;
  for (addrinfo* entry = found; entry; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
      address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
      break;
    }
  }
  freeaddrinfo(found);
  return address;
}

// LookUp on a thread of its own, waited for in slices so that the calling thread's cancel
// scope ends the wait. The resolver cannot be interrupted: a look-up given up on finishes on
// its thread, which touches nothing but the state it shares with this wait, and then ends.
uint32_t LookUpUnlessCancelled(const char* host) {
  struct Pending {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    uint32_t address = 0;
  };
  auto pending = std::make_shared<Pending>();
  // A scope raised already starts no look-up.
  if (!NetCancelScope::Cancelled()) {
    try {
      std::thread([pending, name = std::string(host)] {
        const uint32_t address = LookUp(name.c_str());
        std::lock_guard<std::mutex> guard(pending->mutex);
        pending->address = address;
        pending->finished = true;
        pending->done.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      return LookUp(host);
    }
    std::unique_lock<std::mutex> lock(pending->mutex);
    while (!pending->finished && !NetCancelScope::Cancelled())
      pending->done.wait_for(lock, std::chrono::milliseconds(NetCancelScope::kSliceMilliseconds));
    if (pending->finished) return pending->address;
  }
  NetworkLog("NameToIPAddress> the look-up of '%s' was cancelled", host);
  return 0;
}

}  // namespace

uint32_t NameToIPAddress(const char* host) {
  if (!host || !*host) return 0;
  if (IsDottedText(host)) {
    NetworkLog("NameToIPAddress> we're connecting with an ip address");
    return ParseDottedQuad(host);
  }
  const uint32_t address = NetCancelScope::Active() ? LookUpUnlessCancelled(host) : LookUp(host);
  if (address == 0) NetworkLog("NameToIPAddress> gethostbyname failed - '%s'", host);
  return address;
}

void NameToSocket(const char* host, uint16_t port, int& socketOut) {
  socketOut = -1;
  const uint32_t address = NameToIPAddress(host);
  if (address == 0) {
    NetworkLog("NameToSocket> could not put a name ot the ip address");
    return;
  }
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    NetworkLog("NameToSocket> socket returned error %d for addr '%s'", errno, host);
    return;
  }
  const NetworkSettings settings = GetNetworkSettings();
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr.s_addr = address;
  if (!ConnectWithin(s, target, settings.connectTimeoutSeconds)) {
    NetworkLog("NameToSocket> connect returned error %d for addr '%s'", errno, host);
    close(s);
    return;
  }
  SetTimeouts(s, settings.ioTimeoutSeconds);
  // Requests go out as several small sends; waiting for acknowledgements between them would
  // stall every request.
  const int on = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  socketOut = s;
}

int ConnectToServer(const char* host, uint16_t port, const char* proxyHost, uint16_t proxyPort,
                    int32_t& error) {
  error = NetTransport::kErrorNone;
  if (!host) host = "";
  int s = -1;
  if (proxyHost && *proxyHost) {
    if (HostHasLineBreak(host)) {
      NetworkLog("ConnectToServer> refused a tunnel target holding a line break");
      error = NetTransport::kErrorServer;
      return -1;
    }
    NameToSocket(proxyHost, proxyPort, s);
    if (s < 0) {
      NetworkLog("ConnectToServer> could not put a name to the socket, invalid socket");
      error = NetTransport::kErrorProxy;
      return -1;
    }
    Brov::AnsiString request;
    request.Setf("CONNECT %s:%d HTTP/1.0\r\n\r\n", host, port);
    if (SendAll(s, request.Text(), static_cast<int>(request.Length())) < 0 ||
        !ReadTunnelReply(s, GetNetworkSettings().ioTimeoutSeconds)) {
      close(s);
      error = NetTransport::kErrorProxy;
      return -1;
    }
    return s;
  }
  NameToSocket(host, port, s);
  if (s < 0) {
    NetworkLog("ConnectToServer> could not put a name to the socket, invalid socket");
    error = NetTransport::kErrorServer;
  }
  return s;
}
