#pragma once
// A channel through which a later start of a program hands a short text to the instance that
// runs already and waits for its answer. The running instance listens on a local socket
// named after the channel in the private per-user folder of the named objects (IpcFolder,
// separated by ZAL_IPC_NAMESPACE); only processes of the same user are answered, and the
// sender talks only to a listener of its own user.
//
// On the wire: the sender writes a 32-bit little-endian length and that many bytes; the
// listener answers a 32-bit little-endian number once its handler has returned.
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <thread>

namespace platform {

// Longest text a channel carries.
inline constexpr size_t kHandOverMaxText = 259;

class HandOverListener {
 public:
  // Called on the listener's thread for each text; its answer goes back to the sender.
  using Handler = std::function<int32_t(const std::string& text)>;

  HandOverListener() = default;
  ~HandOverListener();
  HandOverListener(const HandOverListener&) = delete;
  HandOverListener& operator=(const HandOverListener&) = delete;

  // Starts listening on the channel `name` (a socket left by an instance that ended is
  // replaced). False, with a line of debug output, when the socket cannot be made, for
  // example when its path is too long for a local socket.
  bool Start(const char* name, Handler handler);
  // Stops listening and removes the socket.
  void Stop();
  bool Listening() const { return fd_ >= 0; }

  // Senders of another user are turned away; tests set the user the listener expects.
  void SetExpectedUserForTesting(uid_t uid) { expectedUser_ = uid; }

 private:
  void Run();
  void Serve(int connection);

  int fd_ = -1;
  int wake_[2] = {-1, -1};
  std::string path_;
  Handler handler_;
  uid_t expectedUser_ = static_cast<uid_t>(-1);
  std::thread thread_;
};

// Hands `text` to the listener of channel `name` and waits for its answer. False when there
// is no listener, it belongs to another user, the text is longer than kHandOverMaxText, or
// the connection broke before the answer came.
bool SendHandOver(const char* name, const std::string& text, int32_t* answer);

// The socket path of a channel; false when it cannot be formed or its file name is too long
// for a local socket address (a long folder is no obstacle).
bool HandOverSocketPath(const char* name, std::string* path);

}  // namespace platform
