/*
 * Queues messages from any thread and runs them on the thread that built the dispatcher. Post and
 * Send add entries and call the wake function; RunPending takes them off in order and hands each
 * to its window's target. One mutex guards the queue, the targets and the wake function, and it is
 * released before any handler, drop or wake call, so those may call back in.
 */
#include "Dispatcher.h"

namespace gantrel {

// Shared by the waiting sender and the queue entry. The flag lets the sender see an answer given
// before it began to wait, and ignore spurious wake-ups.
struct Dispatcher::Reply {
  std::mutex mutex;
  std::condition_variable done;
  bool answered = false;
  intptr_t result = 0;

  void Answer(intptr_t value) {
    std::lock_guard<std::mutex> lock(mutex);
    result = value;
    answered = true;
    done.notify_all();
  }
};

Dispatcher::Dispatcher(std::function<void()> wake) : uiThread_(std::this_thread::get_id()), wake_(std::move(wake)) {}

Dispatcher::~Dispatcher() {
  std::deque<Entry> left;
  std::map<uint32_t, MessageTarget*> targets;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    left.swap(queue_);
    targets.swap(targets_);
  }
  // Waiting senders get 0 so they do not block for good; posted messages go to DropMessage, so the
  // targets still registered must be alive here.
  for (Entry& e : left) {
    if (e.reply) {
      e.reply->Answer(0);
    } else if (auto it = targets.find(e.window); it != targets.end()) {
      it->second->DropMessage(e.message);
    }
  }
}

void Dispatcher::SetWake(std::function<void()> wake) {
  std::lock_guard<std::mutex> lock(mutex_);
  wake_ = std::move(wake);
}

void Dispatcher::Register(uint32_t window, MessageTarget* target) {
  std::lock_guard<std::mutex> lock(mutex_);
  targets_[window] = target;
}

// Entries are moved out under the lock and settled after it, while the target is still alive to
// free what its messages carry.
void Dispatcher::Unregister(uint32_t window) {
  std::deque<Entry> dropped;
  MessageTarget* target = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = targets_.find(window); it != targets_.end()) target = it->second;
    targets_.erase(window);
    for (auto it = queue_.begin(); it != queue_.end();) {
      if (it->window == window) {
        dropped.push_back(std::move(*it));
        it = queue_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (Entry& e : dropped) {
    if (e.reply) {
      e.reply->Answer(0);
    } else if (target) {
      target->DropMessage(e.message);
    }
  }
}

void Dispatcher::Enqueue(Entry entry) {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(entry));
    wake = wake_;
  }
  if (wake) wake();
}

bool Dispatcher::Post(uint32_t window, const Message& m) {
  std::function<void()> wake;
  {
    // Checked and queued under one lock, so a window cannot go away in between and leave the
    // message queued for nobody.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!targets_.count(window)) return false;
    queue_.push_back({window, m, nullptr});
    wake = wake_;
  }
  if (wake) wake();
  return true;
}

intptr_t Dispatcher::Send(uint32_t window, const Message& m) {
  // Waiting here would block the very thread that has to answer, so the handler is called
  // directly, ahead of messages already queued.
  if (OnUserInterfaceThread()) {
    MessageTarget* target = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = targets_.find(window);
      if (it == targets_.end()) return 0;
      target = it->second;
    }
    return target->HandleMessage(m);
  }
  auto reply = std::make_shared<Reply>();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!targets_.count(window)) return 0;
  }
  // If the window goes before this is queued, RunPending finds no target and still answers 0.
  Enqueue({window, m, reply});
  std::unique_lock<std::mutex> lock(reply->mutex);
  reply->done.wait(lock, [&] { return reply->answered; });
  return reply->result;
}

// The lock is taken afresh for each message, so those that handlers post meanwhile run in this
// same call. The target is looked up just before the run, since an earlier handler may have
// unregistered it.
size_t Dispatcher::RunPending() {
  size_t ran = 0;
  for (;;) {
    Entry e;
    MessageTarget* target = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) break;
      e = std::move(queue_.front());
      queue_.pop_front();
      auto it = targets_.find(e.window);
      if (it != targets_.end()) target = it->second;
    }
    intptr_t result = target ? target->HandleMessage(e.message) : 0;
    if (e.reply) e.reply->Answer(result);
    ++ran;
  }
  return ran;
}

}  // namespace gantrel
