#pragma once
// The base of the views' worker threads: a thread that pumps no messages but calls one step of
// work in a loop until its stop event or its ending flag ends it. Every end runs ExitInstance
// and then Delete on the worker's own thread; the owner waits for that and deletes the object
// (StopAndDelete).
#include <atomic>
#include <cstdint>

#include "platform/Sync.h"

namespace gantrel {

inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUIT = 0x0012;

class CGDIThread {
 public:
  CGDIThread();
  virtual ~CGDIThread();
  CGDIThread(const CGDIThread&) = delete;
  CGDIThread& operator=(const CGDIThread&) = delete;

  // Starts the thread, held before its loop until ResumeThread when suspended.
  bool CreateThread(bool suspended = true);
  bool ResumeThread();
  // Best effort: lowering always works, raising may need privileges.
  bool SetThreadPriority(int priority);
  platform::Handle GetThreadHandle() const { return thread_; }

  // The loop: clears the ending flag, then steps while the stop event is not set and the step
  // did not end the thread. Answers the exit code.
  virtual int InitInstance();
  virtual int ExitInstance() { return 0; }
  // Runs once when the loop has ended: signals the finished event and sets the ending flag.
  virtual void Delete();
  // One step of work; the base ends the thread when the ending flag is set.
  virtual void SingleStep();

  // A message to the thread: WM_CLOSE, WM_DESTROY and WM_QUIT set the ending flag.
  virtual bool PostThreadMessage(uint32_t message);
  // Ends the loop after the current step (called from SingleStep on the worker's thread).
  void EndThread() { endRequested_.store(true, std::memory_order_release); }

  // Signals the stop event, raises the thread's priority, waits for the finished event and the
  // thread's end, and deletes this object.
  void StopAndDelete();

  bool IsEnding() const { return ending_.load(std::memory_order_acquire); }
  void SetEnding() { ending_.store(true, std::memory_order_release); }
  // Raised around a step by workers whose owner waits while a step runs.
  std::atomic<int32_t>& BusyCounter() { return busy_; }
  platform::Handle StopEvent() const { return stopEvent_; }
  platform::Handle FinishedEvent() const { return finishedEvent_; }

 protected:
  // Sleeps up to ms milliseconds; wakes at once when the stop event is set.
  void SleepStep(uint32_t ms);

 private:
  static uint32_t ThreadMain(void* self);

  platform::Handle stopEvent_;
  platform::Handle finishedEvent_;
  std::atomic<bool> ending_{false};
  std::atomic<int32_t> busy_{0};
  std::atomic<bool> endRequested_{false};
  platform::Handle thread_ = nullptr;
};

}  // namespace gantrel
