#pragma once
// A thread with a stop event; its procedure runs under the engine's exception handler.
#include <atomic>
#include <cstdint>

#include "brov/base/SyncObject.h"

namespace Brov {

class Thread : public SyncObject {
 public:
  using Procedure = uint32_t (*)(void* argument);

  // Starts procedure(argument) at once, or suspended until Resume when start is false.
  Thread(Procedure procedure, void* argument, bool start = true);
  // Asks the thread to stop and waits for its end. A thread that was never resumed ends
  // without running its procedure.
  ~Thread() override;

  // The stop event: a wait list that holds the thread wakes on a stop request.
  platform::Handle GetHandle() override;
  // Waits for the thread to end.
  bool Lock(uint32_t timeout = 0xFFFFFFFFu) override;
  bool Unlock(int count) override;
  bool Unlock() override;

  bool Resume();
  void SetPriority(int priority);
  // Asks the thread to stop, waits for its end and answers its exit code (0 for a thread
  // never resumed); 0xFFFFFFFF when there is no thread.
  uint32_t Terminate();
  // True from construction until the procedure has returned or the thread has exited.
  bool IsAlive() const { return alive_.load(std::memory_order_acquire); }
  // True, once per request, when a stop was asked for.
  bool CheckStop();

  // Ends the calling thread with that code. Like a thread's end, it leaves the frames of the
  // procedure without running their destructors; the procedure's caller ends normally.
  [[noreturn]] static void Exit(uint32_t code);
  static uint32_t GetCurrentId();
  static uint32_t GetProcessId();
  static bool IsProcessAlive(uint32_t processId);
  // Records the calling thread as the main thread.
  static void InitMainThread();
  static uint32_t GetMainThreadId();

 private:
  static uint32_t Entry(void* self);
  static int Run(void* self);
  uint32_t StopAndWait();

  WEvent stop_;
  bool stopOnDestruction_ = true;
  std::atomic<bool> alive_{true};
  Procedure procedure_;
  void* argument_;
};

}  // namespace Brov
