#include "SocketIO.h"

#include <sys/socket.h>

#include <cerrno>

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
