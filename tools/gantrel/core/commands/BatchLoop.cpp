#include "BatchLoop.h"

#include "CommandInFlight.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace gantrel {

namespace {
int gBatchDepth = 0;

// A batch is a command in flight: a close that comes between its rows cancels it, and waits for
// it to end.
struct BatchScope {
  BatchScope() { ++gBatchDepth; }
  ~BatchScope() { --gBatchDepth; }
  CommandInFlight::Scope command;
};

bool BatchCancelled(const bool& cancel) { return cancel || CommandInFlight::CancelRequested(); }
}  // namespace

bool BatchRunning() { return gBatchDepth > 0; }

size_t RunBatch(size_t count, const bool& cancel, BatchProgress& progress,
                const std::function<void(size_t index)>& work) {
  BatchScope scope;
  progress.SetRange(0, static_cast<int>(count));
  int position = 0;
  size_t done = 0;
  for (size_t i = 0; i < count; ++i) {
    progress.RunPendingEvents();
    if (BatchCancelled(cancel)) break;
    work(i);
    ++done;
    if (position != static_cast<int>(i)) {
      position = static_cast<int>(i);
      progress.SetPosition(position);
    }
  }
  return done;
}

void RunOffWindowThread(const bool& cancel, BatchProgress& progress,
                        const std::function<void(const std::atomic<bool>& stop)>& work,
                        const std::function<void()>& poll) {
  // How long the window's events wait at most while the work runs.
  constexpr std::chrono::milliseconds kEventStep(20);
  BatchScope scope;
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  std::thread worker([&] {
    work(stop);
    std::lock_guard<std::mutex> hold(lock);
    done = true;
    ended.notify_all();
  });
  // The thread is waited for however this loop is left.
  struct Joined {
    std::thread& thread;
    std::atomic<bool>& stop;
    ~Joined() {
      stop = true;
      thread.join();
    }
  } joined{worker, stop};
  for (;;) {
    progress.RunPendingEvents();
    if (BatchCancelled(cancel)) stop = true;
    if (poll) poll();
    std::unique_lock<std::mutex> hold(lock);
    if (ended.wait_for(hold, kEventStep, [&] { return done; })) break;
  }
  if (poll) poll();
}

}  // namespace gantrel
