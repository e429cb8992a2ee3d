#pragma once
// Carries messages to the program's windows on the user-interface thread. A window registers
// under its id; any thread may post a message to it (run later, in order of posting) or send
// one (run at once on the user-interface thread itself, else queued and waited for, with the
// handler's answer returned). The windowing layer wakes the user-interface thread through the
// wake function and calls RunPending there.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace gantrel {

inline constexpr uint32_t WM_TIMER = 0x0113;
inline constexpr uint32_t WM_COMMAND = 0x0111;
inline constexpr uint32_t WM_CANCELMODE = 0x001F;
inline constexpr uint32_t WM_USER = 0x0400;

struct Message {
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

// The wParam of WM_COMMAND: notification code in the high word, command id in the low.
inline uintptr_t MakeCommandParam(uint32_t id, uint32_t code = 0) {
  return (static_cast<uintptr_t>(code & 0xFFFF) << 16) | (id & 0xFFFF);
}

class MessageTarget {
 public:
  virtual ~MessageTarget() = default;
  virtual intptr_t HandleMessage(const Message& m) = 0;
  // A message posted to this window that goes unhandled because the window went away (or the
  // dispatcher ended); frees what the message carries.
  virtual void DropMessage(const Message&) {}
};

class Dispatcher {
 public:
  // The calling thread becomes the user-interface thread.
  explicit Dispatcher(std::function<void()> wake = {});
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  void SetWake(std::function<void()> wake);
  bool OnUserInterfaceThread() const { return std::this_thread::get_id() == uiThread_; }

  // Called on the user-interface thread. A window that goes away drops what was posted to it
  // (telling its target of each) and answers 0 to senders still waiting.
  void Register(uint32_t window, MessageTarget* target);
  void Unregister(uint32_t window);

  // False when no window has that id.
  bool Post(uint32_t window, const Message& m);
  bool PostCommand(uint32_t window, uint32_t id, uint32_t code = 0) {
    return Post(window, {WM_COMMAND, MakeCommandParam(id, code), 0});
  }
  // The handler's answer; 0 when no window has that id or it went away before answering.
  intptr_t Send(uint32_t window, const Message& m);

  // Runs what is queued, in order; on the user-interface thread. Answers how many ran.
  size_t RunPending();

 private:
  struct Reply;
  struct Entry {
    uint32_t window;
    Message message;
    std::shared_ptr<Reply> reply;  // set for a send
  };
  void Enqueue(Entry entry);

  std::thread::id uiThread_;
  mutable std::mutex mutex_;
  std::function<void()> wake_;
  std::map<uint32_t, MessageTarget*> targets_;
  std::deque<Entry> queue_;
};

}  // namespace gantrel
