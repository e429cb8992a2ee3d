/*
 * Hands a text from one instance of a program to another over a local stream socket and brings
 * back a 32-bit answer. Both sides derive the same socket path from a name; the sender writes a
 * four-byte length and the text, then waits for a four-byte answer. The listener's thread serves
 * one connection at a time and runs the handler itself, so a slow handler holds up later senders.
 * Each side checks that the other runs under the expected user before any text passes. A byte in
 * the wake pipe ends the thread.
 */
#include "platform/HandOverChannel.h"

#include "platform/Debug.h"
#include "platform/SharedMemory.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// A sender that connects and then says nothing does not hold the listener longer than this.
constexpr int kReceiveTimeoutMs = 5000;

// A send may take only part of the data, so the rest is offered again. MSG_NOSIGNAL makes a closed
// peer an error return here instead of a SIGPIPE that could end the process.
bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads exactly `size` bytes; with a time-out, gives up when nothing arrives for that long.
bool ReadAll(int fd, void* data, size_t size, int timeoutMs) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    if (timeoutMs >= 0) {
      struct pollfd pfd = {fd, POLLIN, 0};
      int r = ::poll(&pfd, 1, timeoutMs);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
    }
    ssize_t n = ::recv(fd, p, size, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the peer closed before all the bytes came, which fails like an error.
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Least significant byte first on any machine: 0x0102 goes out as 02 01 00 00.
void PutLe32(unsigned char* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t GetLe32(const unsigned char* in) {
  return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

// Asks the kernel who is at the other end. A failed query gives -1, which Start never leaves in
// expectedUser_, so it matches nobody.
uid_t PeerUser(int fd) {
  struct ucred cred;
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return static_cast<uid_t>(-1);
  return cred.uid;
}

// The address of a socket path. A path too long for a local socket address (a long run-time
// folder) is reached through the folder opened by itself: "/proc/self/fd/<n>/<leaf>" names the
// same file and keeps the folder's permissions. The folder stays open while the address is used.
class SocketAddress {
 public:
  explicit SocketAddress(const std::string& path) {
    std::memset(&address_, 0, sizeof address_);
    address_.sun_family = AF_UNIX;
    // Strictly less, to leave room for the ending zero: on Linux, with 108 bytes, a path of 107
    // still fits.
    if (path.size() < sizeof address_.sun_path) {
      std::memcpy(address_.sun_path, path.c_str(), path.size() + 1);
      ok_ = true;
      return;
    }
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return;
    folder_ = ::open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) return;
    const int n = std::snprintf(address_.sun_path, sizeof address_.sun_path, "/proc/self/fd/%d/%s", folder_,
                                path.c_str() + slash + 1);
    // snprintf returns the length it needed; a cut leaf would name another file, so it is refused.
    ok_ = n > 0 && static_cast<size_t>(n) < sizeof address_.sun_path;
  }
  ~SocketAddress() {
    if (folder_ >= 0) ::close(folder_);
  }
  // A copy would close the same folder descriptor twice.
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;

  bool Ok() const { return ok_; }
  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&address_); }
  socklen_t Size() const { return sizeof address_; }

 private:
  sockaddr_un address_;
  int folder_ = -1;
  bool ok_ = false;
};

void Log(const char* what, const std::string& path) {
  char line[512];
  std::snprintf(line, sizeof line, "HandOverChannel> %s: %s\n", what, path.c_str());
  DebugOutput(line);
}

}  // namespace

// Builds an address only to test that the path can be used; a long path therefore needs its folder
// to exist already. A path that fails this test is still handed back, so the caller can log it.
bool HandOverSocketPath(const char* name, std::string* path) {
  char buffer[4096];
  if (!name || !*name || !IpcObjectPath("sock.", name, buffer, sizeof buffer)) return false;
  *path = buffer;
  return SocketAddress(*path).Ok();
}

HandOverListener::~HandOverListener() { Stop(); }

bool HandOverListener::Start(const char* name, Handler handler) {
  Stop();
  std::string path;
  if (!HandOverSocketPath(name, &path)) {
    Log("socket path unusable (missing or too long for a local socket)", path);
    return false;
  }
  SocketAddress address(path);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Log("cannot make a socket", path);
    return false;
  }
  // Only the instance that holds the program's name listens; a socket file that is there was
  // left by one that ended.
  struct stat st;
  // bind fails on a name that exists. lstat does not follow links, and anything but a socket is
  // left in place, so bind then fails.
  if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
  // The order matters: bind makes the file that chmod restricts, and nobody can connect before
  // listen. The pipe comes last, so a failure leaves only fd to close.
  if (!address.Ok() || ::bind(fd, address.Get(), address.Size()) != 0 ||
      ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
    Log("cannot listen", path);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  handler_ = std::move(handler);
  // The user, like the other members Run and Serve read, must be set before the thread starts.
  if (expectedUser_ == static_cast<uid_t>(-1)) expectedUser_ = ::geteuid();
  thread_ = std::thread([this] { Run(); });
  return true;
}

// Does nothing when not started. It waits for a connection being served, handler included, so it
// must not be called from the handler: the thread would join itself.
void HandOverListener::Stop() {
  if (fd_ < 0) return;
  char b = 0;
  (void)!::write(wake_[1], &b, 1);
  // The thread must be gone before the descriptors are closed, or it could poll a number already
  // given to another file.
  if (thread_.joinable()) thread_.join();
  ::close(fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
  fd_ = wake_[0] = wake_[1] = -1;
  ::unlink(path_.c_str());
  path_.clear();
}

void HandOverListener::Run() {
  for (;;) {
    struct pollfd pfd[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    int r = ::poll(pfd, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    // The wake pipe is looked at first, so a stop wins over a connection that is waiting.
    if (r < 0 || (pfd[1].revents & POLLIN)) return;
    if (!(pfd[0].revents & POLLIN)) continue;
    int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    Serve(connection);
    ::close(connection);
  }
}

void HandOverListener::Serve(int connection) {
  if (PeerUser(connection) != expectedUser_) {
    Log("sender of another user turned away", path_);
    return;
  }
  unsigned char head[4];
  if (!ReadAll(connection, head, 4, kReceiveTimeoutMs)) return;
  const uint32_t length = GetLe32(head);
  // Checked before the string is made, since the four bytes could ask for almost 4 GB.
  if (length > kHandOverMaxText) {
    Log("text too long, refused", path_);
    return;
  }
  std::string text(length, '\0');
  if (length && !ReadAll(connection, text.data(), length, kReceiveTimeoutMs)) return;
  const int32_t answer = handler_ ? handler_(text) : 0;
  unsigned char reply[4];
  // The cast keeps the bits: an answer of -1 travels as FF FF FF FF and is -1 again at the sender.
  PutLe32(reply, static_cast<uint32_t>(answer));
  WriteAll(connection, reply, 4);
}

// True only when the whole answer came back. False does not prove that the text went unused, as
// the connection may break after the handler ran; the answer is then 0.
bool SendHandOver(const char* name, const std::string& text, int32_t* answer) {
  if (answer) *answer = 0;
  if (text.size() > kHandOverMaxText) return false;
  std::string path;
  if (!HandOverSocketPath(name, &path)) return false;
  SocketAddress address(path);
  if (!address.Ok()) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = false;
  if (::connect(fd, address.Get(), address.Size()) == 0 &&
      PeerUser(fd) == ::geteuid()) {
    unsigned char head[4];
    PutLe32(head, static_cast<uint32_t>(text.size()));
    unsigned char reply[4];
    // The answer comes when the receiving instance has acted on the text; that has no limit.
    if (WriteAll(fd, head, 4) && WriteAll(fd, text.data(), text.size()) &&
        ReadAll(fd, reply, 4, -1)) {
      if (answer) *answer = static_cast<int32_t>(GetLe32(reply));
      ok = true;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace platform
