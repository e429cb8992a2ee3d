/*
 * Wraps send, recv and poll so that signals do not surface as failures. Waiting is done in short
 * polls, between which WaitForSocket looks at the cancel scope and the deadline; ReceiveWithin
 * combines those waits with non-blocking reads.
 */
#include "SocketIO.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "NetCancelScope.h"

int SendAll(int socket, const void* data, int length) {
  const char* p = static_cast<const char*>(data);
  int left = length;
  while (left > 0) {
    const ssize_t sent = send(socket, p, static_cast<size_t>(left), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    p += sent;
    left -= static_cast<int>(sent);
  }
  return length;
}

int ReceiveSome(int socket, void* buffer, int size, int flags) {
  for (;;) {
    const ssize_t received = recv(socket, buffer, static_cast<size_t>(size), flags);
    if (received < 0 && errno == EINTR) continue;
    return static_cast<int>(received);
  }
}

int WaitForSocket(int socket, short events, int timeoutSeconds) {
  using Clock = std::chrono::steady_clock;
  const bool limited = timeoutSeconds > 0;
  // A steady clock and a fixed deadline keep interrupted or sliced polls from extending the total
  // wait.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(limited ? timeoutSeconds : 0);
  for (;;) {
    if (NetCancelScope::Cancelled()) {
      errno = ECANCELED;
      return -1;
    }
    int slice = NetCancelScope::kSliceMilliseconds;
    if (limited) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        errno = ETIMEDOUT;
        return 0;
      }
      // The last slice is cut to the time left: with 30 ms to go, poll waits 30 ms at most.
      slice = static_cast<int>(std::min<long long>(slice, left));
    }
    pollfd entry{socket, events, 0};
    const int ready = poll(&entry, 1, slice);
    if (ready > 0) return 1;
    if (ready < 0 && errno != EINTR) return -1;
  }
}

int ReceiveWithin(int socket, void* buffer, int size, int timeoutSeconds) {
  for (;;) {
    // MSG_DONTWAIT leaves all waiting to WaitForSocket, where it can be cancelled. If the socket
    // reports ready but recv still finds nothing, the loop waits again with a fresh time limit.
    const int received = ReceiveSome(socket, buffer, size, MSG_DONTWAIT);
    if (received >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return received;
    if (WaitForSocket(socket, POLLIN, timeoutSeconds) != 1) return -1;
  }
}
