#pragma once
// A thread that runs the steps a test hands it, one at a time, so that threaded lock tests
// are sequenced by the test and never by timing.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

class LockTestActor {
 public:
  LockTestActor() : thread_([this] { Loop(); }) {}
  ~LockTestActor() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  // Starts a step on the actor's thread; the future tells when it has returned.
  template <class F>
  auto Post(F step) -> std::future<decltype(step())> {
    auto task = std::make_shared<std::packaged_task<decltype(step())()>>(std::move(step));
    auto result = task->get_future();
    {
      std::lock_guard<std::mutex> hold(mutex_);
      steps_.push_back([task] { (*task)(); });
    }
    wake_.notify_one();
    return result;
  }
  // Runs a step on the actor's thread and waits for its answer.
  template <class F>
  auto Run(F step) -> decltype(step()) {
    return Post(std::move(step)).get();
  }

 private:
  void Loop() {
    for (;;) {
      std::function<void()> step;
      {
        std::unique_lock<std::mutex> hold(mutex_);
        wake_.wait(hold, [this] { return stop_ || !steps_.empty(); });
        if (steps_.empty()) return;
        step = std::move(steps_.front());
        steps_.pop_front();
      }
      step();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> steps_;
  bool stop_ = false;
  std::thread thread_;
};
